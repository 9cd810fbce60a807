<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CommandLine</name>
    <message>
        <source>TAV.INI は前の版の形式です。一度ＴＡＶを起動すると変換されます</source>
        <translation>TAV.INI has the layout of the previous version. Start TAV once to convert it</translation>
    </message>
    <message>
        <source>余分な引数があります: %1
%2 はそれだけで指定します</source>
        <translation>Extra arguments: %1
%2 is given on its own</translation>
    </message>
    <message>
        <source>%1 にはデータセット番号が必要です</source>
        <translation>%1 needs a data set number</translation>
    </message>
    <message>
        <source>オプションは先頭に一つだけ指定します: %1</source>
        <translation>Give one option only, first: %1</translation>
    </message>
    <message>
        <source>不明なオプションです: %1
使えるオプション: %2</source>
        <translation>Unknown option: %1
Valid options: %2</translation>
    </message>
    <message>
        <source>保存されているデータセットがありません</source>
        <translation>No data set is stored</translation>
    </message>
    <message>
        <source>誤ったデータセット番号です: %1</source>
        <translation>Wrong data set number: %1</translation>
    </message>
    <message>
        <source>有効なデータセット番号は 1 だけです</source>
        <translation>The only valid data set number is 1</translation>
    </message>
    <message>
        <source>有効なデータセット番号は 1 から %1 までです</source>
        <translation>Valid data set numbers are 1 to %1</translation>
    </message>
    <message>
        <source>余分な引数があります: %1</source>
        <translation>Extra argument: %1</translation>
    </message>
    <message>
        <source>詳しくは %1 --help を見てください</source>
        <translation>For more, see %1 --help</translation>
    </message>
    <message>
        <source>余分な引数があります: %1
%2 と一緒に使えるのは %3 だけです</source>
        <translation>Extra argument: %1
With %2 only %3 can be given</translation>
    </message>
    <message>
        <source>使い方: %2 [データセット番号 | オプション]

  （引数なし）          ウィンドウを開きます
  N                     データセット N をウィンドウなしで実行して終了します
  -n N, --dry-run N     データセット N が起動するものを表示します（何も起動しません）
                        一行に一ファイル、シェルの書き方で引用した引数、
                        起動しないものは # の行、最後に件数（sh で実行できます）
  --resume N            データセット N を、TAV.LOG にある最後の実行とその再実行で
                        正常終了しなかったファイルについてだけ実行します
  --resume N -n         その再実行が起動するものを表示します
  --watch N             データセット N を実行し、そのあと対象のフォルダを監視して
                        届いたファイルごとに起動します（Ctrl-C で終わります）
  --watch-new N         今あるファイルは起動せず、これから届くものだけ起動します
  --list                保存されているデータセットの番号とタイトルを表示します
  --version             バージョンを表示します
  -h, --help            この説明を表示します
  --                    オプションの終わり（続くのはデータセット番号）

N は 10 進数、または $ に続く 16 進数です（符号や空白は付けません）。
フォルダのないプログラム名は PATH のフォルダだけで探します（今のフォルダの
プログラムは ./名前 と書きます）。起動したプログラムの標準入力は空です。
標準エラーが端末のときは、メッセージ、結果と「続行しますか？」を端末に出します。
実行ログはデータフォルダの TAV.LOG です（古いものは TAV.LOG.1 から TAV.LOG.5）。

制限: コードページ 932 で書けない名前（〜、−、é、UTF-8 として正しくない名前）や
\ を含む名前のファイルはプログラムに渡せないため起動しません。数は結果の「対象外」に、
名前は実行ログの # excluded の行とドライランの # の行に出ます。
パスは 259 バイトまでです。

終了状態:
  0  実行が正常に終わった（「続行しますか？」に「いいえ」と答えたときも）
  1  実行が拒否されたか失敗した、または出力を書き込めなかった
  2  使い方の誤り（不明なオプション、誤ったデータセット番号）
シグナルで止められた実行は、そのシグナルで終わります（シェルでは 128 + 番号）。

不具合の報告先: %1
</source>
        <translation>Usage: %2 [data set number | option]

  (no argument)         opens the windows
  N                     runs data set N without a window and ends
  -n N, --dry-run N     shows what data set N would start (starts nothing):
                        one file a line, the arguments quoted for a shell,
                        what is not started as # lines, then the count (sh can run it)
  --resume N            runs data set N only for the files that did not end with
                        status 0 in its last run in TAV.LOG and the resumes of that run
  --resume N -n         shows what that resume would start
  --watch N             runs data set N, then watches the folders of its entries and
                        starts it for each file that arrives (Ctrl-C ends it)
  --watch-new N         starts nothing for the files there now, only for those that arrive
  --list                shows the number and title of every stored data set
  --version             shows the version
  -h, --help            shows this text
  --                    ends the options (a data set number follows)

N is a decimal number, or $ followed by a hexadecimal number (no sign, no blanks).
A program named without a folder is looked up in the folders of PATH only (a program
in the current folder is written ./name). Started programs get an empty standard input.
When standard error is a terminal, the messages, the result and &quot;Continue?&quot; go there.
The run log is TAV.LOG in the data folder (older ones TAV.LOG.1 to TAV.LOG.5).

Limits: a file whose name has no code page 932 form (〜, −, é, a name that is not valid
UTF-8) or holds \ cannot be given to a program and is not started. The result counts
them as &quot;excluded&quot;, the run log names them on # excluded lines, the dry run on # lines.
Paths are at most 259 bytes.

Exit status:
  0  the run ended normally (also after answering &quot;No&quot; to &quot;Continue?&quot;)
  1  the run was refused or failed, or the output could not be written
  2  a usage error (an unknown option, a wrong data set number)
A run stopped by a signal ends by that signal (the shell shows 128 + its number).

Report faults to: %1
</translation>
    </message>
</context>
<context>
    <name>DataSetEditor</name>
    <message>
        <source>プレビュー(&amp;P)</source>
        <translation>&amp;Preview</translation>
    </message>
    <message>
        <source>プレビュー|現在表示されている内容で起動されるファイルと引数を、起動せずに表示します</source>
        <translation>Preview|Shows the files and arguments that the data set as shown would start, without starting them</translation>
    </message>
</context>
<context>
    <name>DataSetList</name>
    <message>
        <source>実行中または中断</source>
        <translation>Running or cut short</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>失敗</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>対象なし</source>
        <translation>No file</translation>
    </message>
    <message>
        <source>未実行</source>
        <translation>Never run</translation>
    </message>
    <message>
        <source>制限なし</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>番号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>タイトル</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>実行ファイル</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>対象ファイル群</source>
        <translation>Target files</translation>
    </message>
    <message>
        <source>同時実行</source>
        <translation>At once</translation>
    </message>
    <message>
        <source>前回の実行</source>
        <translation>Last run</translation>
    </message>
</context>
<context>
    <name>Output</name>
    <message>
        <source>TAV: 標準出力に書き込めません: %1</source>
        <translation>TAV: standard output cannot be written: %1</translation>
    </message>
</context>
<context>
    <name>Preview</name>
    <message>
        <source>ファイル数: %1 件以上（時間内に数え終わりませんでした）</source>
        <translation>Files: %1 or more (the count did not finish in time)</translation>
    </message>
    <message>
        <source>ファイル数: %1 件</source>
        <translation>Files: %1</translation>
    </message>
    <message>
        <source>先頭の %1 件を表示しています</source>
        <translation>Showing the first %1</translation>
    </message>
    <message>
        <source>コマンドラインを作れないファイル: %1 件（実行はその最初のファイルで失敗して終わります）</source>
        <translation>Files whose command line cannot be made: %1 (a run fails at the first of them)</translation>
    </message>
    <message>
        <source>何も見つからないエントリ: %1 件</source>
        <translation>Entries that find nothing: %1</translation>
    </message>
    <message>
        <source>該当するファイルがないため、何も起動されません</source>
        <translation>No file matches, so nothing is started</translation>
    </message>
    <message>
        <source>対象ファイル群を最後までたどれません（実行は失敗で終わります）</source>
        <translation>The target files cannot be walked to the end (a run ends in failure)</translation>
    </message>
    <message>
        <source>実行ファイルが見つかりません（実行は始まりません）</source>
        <translation>The program file cannot be found (a run does not start)</translation>
    </message>
    <message>
        <source>コマンドラインがバッファサイズに収まりません（オプションのバッファサイズを大きくしてください）</source>
        <translation>The command line does not fit the buffer size (make the buffer size in the options larger)</translation>
    </message>
    <message>
        <source>対象ファイルか連動ファイルの名前が長すぎます（259 バイトまで）</source>
        <translation>The name of the target file or the linked file is too long (259 bytes at most)</translation>
    </message>
    <message>
        <source>コマンドラインを作れません（コード %1）</source>
        <translation>The command line cannot be made (code %1)</translation>
    </message>
    <message>
        <source>該当するファイルがありません: %1</source>
        <translation>No file matches: %1</translation>
    </message>
    <message>
        <source>失敗します: %1: %2</source>
        <translation>Fails: %1: %2</translation>
    </message>
    <message>
        <source>（空）</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>該当するファイルがありません</source>
        <translation>No file matches</translation>
    </message>
    <message>
        <source>番号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>引数 %1</source>
        <translation>Argument %1</translation>
    </message>
    <message>
        <source>プレビュー - %1</source>
        <translation>Preview - %1</translation>
    </message>
    <message>
        <source>実行ファイル: %1</source>
        <translation>Program: %1</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>選んだ行をクリップボードに写します</source>
        <translation>Copies the selected rows to the clipboard</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>閉じる(&amp;X)</source>
        <translation>Clo&amp;se</translation>
    </message>
    <message>
        <source>実行先: Slurm クラスタ（各行が配列ジョブの 1 タスク）</source>
        <translation>Runs on: the Slurm cluster (each line is one task of a job array)</translation>
    </message>
    <message>
        <source>実行先: Slurm クラスタ（各行が配列ジョブの 1 タスク、sbatch の追加オプション: %1）</source>
        <translation>Runs on: the Slurm cluster (each line is one task of a job array; further sbatch options: %1)</translation>
    </message>
    <message>
        <source>スキップ: %1 件（前の実行で正常終了したファイル）</source>
        <translation>Skipped: %1 (files that ended with status 0 before)</translation>
    </message>
    <message>
        <source>対象外のファイル: %1 件（名前をプログラムに渡せないため起動しません）</source>
        <translation>Files left out: %1 (their names cannot be given to a program, so they are not started)</translation>
    </message>
    <message>
        <source>対象外: 名前に \ があります（区切りと読まれるため、プログラムに渡せません）</source>
        <translation>Left out: the name holds \ (read as a separator, it cannot be given to a program)</translation>
    </message>
    <message>
        <source>対象外: 名前をコードページ 932 で書けません（プログラムに渡せません）</source>
        <translation>Left out: the name has no code page 932 form (it cannot be given to a program)</translation>
    </message>
    <message>
        <source>同時に実行する数: 最大 %1</source>
        <translation>Programs at once: at most %1</translation>
    </message>
    <message>
        <source>時間制限: １つのプログラムにつき %1 秒（超えると終了させます）</source>
        <translation>Time limit: %1 seconds for each program (a program that runs longer is ended)</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>実行中 %1</source>
        <translation>Running %1</translation>
    </message>
    <message>
        <source> - データセット %1</source>
        <translation> - data set %1</translation>
    </message>
    <message>
        <source>データセット %1</source>
        <translation>Data set %1</translation>
    </message>
    <message>
        <source>起動 %1 / %2 ファイル</source>
        <translation>Started %1 of %2 files</translation>
    </message>
    <message>
        <source>起動 %1 ファイル</source>
        <translation>Started %1 files</translation>
    </message>
    <message>
        <source>最後の %1 個の終了を待っています</source>
        <translation>waiting for the last %1 programs to end</translation>
    </message>
    <message>
        <source>監視中 %1</source>
        <translation>Watching %1</translation>
    </message>
    <message>
        <source>監視中</source>
        <translation>Watching</translation>
    </message>
</context>
<context>
    <name>Resume</name>
    <message>
        <source>失敗分の再実行には実行ログが必要です。
オプションの「実行ログを記録しない」を外して実行してから、もう一度試してください。</source>
        <translation>Running the failed files again needs the run log.
Clear &quot;Do not keep a run log&quot; in the options, run the data set, then try again.</translation>
    </message>
    <message>
        <source>実行ログにデータセット %1 の実行の記録がありません。
何も実行しませんでした。</source>
        <translation>The run log holds no run of data set %1.
Nothing was run.</translation>
    </message>
    <message>
        <source>データセット %1 の失敗分を再実行します。
実行するファイル %2 件、スキップ %3 件（前の実行で正常終了したファイル）。
よろしいですか？</source>
        <translation>The failed files of data set %1 run again.
%2 files run, %3 are skipped (they ended with status 0 before).
Go on?</translation>
    </message>
</context>
<context>
    <name>RunLogModel</name>
    <message>
        <source>起動できませんでした</source>
        <translation>Could not be started</translation>
    </message>
    <message>
        <source>終了を確認できませんでした</source>
        <translation>Its end was not seen</translation>
    </message>
    <message>
        <source>正常終了</source>
        <translation>Ended normally</translation>
    </message>
    <message>
        <source>異常終了</source>
        <translation>Ended with an error</translation>
    </message>
    <message>
        <source>シグナルで終了</source>
        <translation>Ended by a signal</translation>
    </message>
    <message>
        <source>起動結果 %1</source>
        <translation>Launch result %1</translation>
    </message>
    <message>
        <source>シグナル %1</source>
        <translation>Signal %1</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>終了コード</source>
        <translation>Exit status</translation>
    </message>
    <message>
        <source>実行時間</source>
        <translation>Run time</translation>
    </message>
    <message>
        <source>時間切れ</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>あり</source>
        <translation>kept</translation>
    </message>
    <message>
        <source>出力</source>
        <translation>Output</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message>
        <source>対象ファイルが見つかりませんでした。</source>
        <translation>No target file was found.</translation>
    </message>
    <message>
        <source>起動 %1、起動失敗 %2、正常終了 %3、異常終了 %4、実行中 %5</source>
        <translation>started %1, refused %2, ended normally %3, ended otherwise %4, still running %5</translation>
    </message>
    <message>
        <source>、スキップ %1</source>
        <translation>, skipped %1</translation>
    </message>
    <message>
        <source>、対象外 %1</source>
        <translation>, excluded %1</translation>
    </message>
    <message>
        <source>対象ファイルが見つかりませんでした。（対象外 %1）</source>
        <translation>No target file was found. (excluded %1)</translation>
    </message>
</context>
<context>
    <name>tav::Application</name>
    <message>
        <source>ＴＡＶのフォルダが見つかりません</source>
        <translation>TAV&apos;s folder cannot be found</translation>
    </message>
    <message>
        <source>このフォルダのＴＡＶは別の画面（%1）で実行中です。そちらで終了してから起動してください。</source>
        <translation>TAV of this folder is running on another display (%1). End it there before starting it here.</translation>
    </message>
</context>
<context>
    <name>tav::DataFile</name>
    <message>
        <source>ファイルのアクセスに失敗しました</source>
        <translation>A file could not be accessed</translation>
    </message>
    <message>
        <source>その番号のデータはありません。</source>
        <translation>There is no data set of that number.</translation>
    </message>
</context>
<context>
    <name>tav::DataSetEditor</name>
    <message>
        <source>このファイル名は使用できません</source>
        <translation>This file name cannot be used</translation>
    </message>
    <message>
        <source>ＮＯ．</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>実行ファイル名</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>コマンドライン前</source>
        <translation>Before the file</translation>
    </message>
    <message>
        <source>対象ファイル群</source>
        <translation>Target files</translation>
    </message>
    <message>
        <source>コマンドライン後</source>
        <translation>After the file</translation>
    </message>
    <message>
        <source>ワイルドカード厳密展開</source>
        <translation>Strict wildcard expansion</translation>
    </message>
    <message>
        <source>しない</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>する</source>
        <translation>On</translation>
    </message>
    <message>
        <source>連動ファル名の使用</source>
        <translation>Use of a linked file name</translation>
    </message>
    <message>
        <source>連動ファイル名の位置</source>
        <translation>Position of the linked file name</translation>
    </message>
    <message>
        <source>コマンドライン前&#x3000;の直前</source>
        <translation>Before &quot;before the file&quot;</translation>
    </message>
    <message>
        <source>コマンドライン前&#x3000;の直後</source>
        <translation>After &quot;before the file&quot;</translation>
    </message>
    <message>
        <source>コマンドライン後&#x3000;の直前</source>
        <translation>Before &quot;after the file&quot;</translation>
    </message>
    <message>
        <source>コマンドライン後&#x3000;の直後</source>
        <translation>After &quot;after the file&quot;</translation>
    </message>
    <message>
        <source>連動ファイル名</source>
        <translation>Linked file name</translation>
    </message>
    <message>
        <source>対象ファイル群属性</source>
        <translation>Target file attributes</translation>
    </message>
    <message>
        <source>使用しない</source>
        <translation>None</translation>
    </message>
    <message>
        <source>ＤＯＳ互換</source>
        <translation>DOS-compatible</translation>
    </message>
    <message>
        <source>ＭＡＴ レベル１</source>
        <translation>MAT level 1</translation>
    </message>
    <message>
        <source>属性指定</source>
        <translation>Attributes</translation>
    </message>
    <message>
        <source>ＭＡＴ指定</source>
        <translation>MAT relations</translation>
    </message>
    <message>
        <source>完全－完全</source>
        <translation>Full - full</translation>
    </message>
    <message>
        <source>完全－一部</source>
        <translation>Full - part</translation>
    </message>
    <message>
        <source>一部－完全</source>
        <translation>Part - full</translation>
    </message>
    <message>
        <source>一部－一部</source>
        <translation>Part - part</translation>
    </message>
    <message>
        <source>ウエイト</source>
        <translation>Wait</translation>
    </message>
    <message>
        <source>ＯＫ待ち</source>
        <translation>Wait for OK</translation>
    </message>
    <message>
        <source>タイムカウント</source>
        <translation>Count seconds</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>実行後のエラーチェックをする</source>
        <translation>Check for errors after each start</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>実行関連</source>
        <translation>Run Details</translation>
    </message>
    <message>
        <source>連動</source>
        <translation>Linked</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Attributes</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>中止(&amp;A)</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>データＮＯ|データのＮＯを示します</source>
        <translation>Data set number|The number of the data set</translation>
    </message>
    <message>
        <source>タイトル|データの表題を設定します</source>
        <translation>Title|The title of the data set</translation>
    </message>
    <message>
        <source>データ実行|現在表示されている内容で実行します</source>
        <translation>Run data|Runs the data set as shown</translation>
    </message>
    <message>
        <source>データセット|現在表示しているデータをライトします</source>
        <translation>Set data|Writes the data set shown</translation>
    </message>
    <message>
        <source>データクリア|現在表示しているデータをクリアします</source>
        <translation>Clear data|Clears the data set shown</translation>
    </message>
    <message>
        <source>処理の中止|処理を中止して戻ります</source>
        <translation>Cancel|Cancels and goes back</translation>
    </message>
    <message>
        <source>実行ファイル名|呼び出すプログラムを指定します</source>
        <translation>Program|The program to start</translation>
    </message>
    <message>
        <source>コマンドライン|対象ファイル名の前に置くコマンドライン引数を指定します</source>
        <translation>Command line|Arguments put before the target file name</translation>
    </message>
    <message>
        <source>ファイル名|ファイル群を指定します（ワイルドカード可）</source>
        <translation>File names|The target files (wildcards allowed)</translation>
    </message>
    <message>
        <source>コマンドライン|対象ファイル名の後に置くコマンドライン引数を指定します</source>
        <translation>Command line|Arguments put after the target file name</translation>
    </message>
    <message>
        <source>参照入力|ファイル名の取得ダイアログを開きます</source>
        <translation>Browse|Opens the file dialog</translation>
    </message>
    <message>
        <source>参照追加入力|ファイル名の取得ダイアログを開きます</source>
        <translation>Browse and add|Opens the file dialog</translation>
    </message>
    <message>
        <source>展開|ワイルドカードの展開方法をＤＯＳ互換／厳密から選択します</source>
        <translation>Expansion|Expands wildcards DOS-compatibly or strictly</translation>
    </message>
    <message>
        <source>使用の有無|連動ファイル名の使用を指定します</source>
        <translation>Use|Whether a linked file name is used</translation>
    </message>
    <message>
        <source>位置|連動ファイル名の位置を指定します</source>
        <translation>Position|Where the linked file name goes</translation>
    </message>
    <message>
        <source>連動ファイル名|連動ファイル名を指定します</source>
        <translation>Linked file name|The linked file name</translation>
    </message>
    <message>
        <source>属性の使用|属性の使用の有無を指定します</source>
        <translation>Use of attributes|Whether attributes filter the files</translation>
    </message>
    <message>
        <source>ＭＡＴ lv1|属性の照合方法を指定します</source>
        <translation>MAT lv1|How the attributes are compared</translation>
    </message>
    <message>
        <source>属性|対象ファイルの属性を指定できます</source>
        <translation>Attributes|The attributes of the target files</translation>
    </message>
    <message>
        <source>ウエイト|次のプログラムを実行するまでのウエイト方法を指定します</source>
        <translation>Wait|How to wait before the next program is started</translation>
    </message>
    <message>
        <source>タイムウエイト|ウエイト時間を指定します（秒単位）</source>
        <translation>Timed wait|The time to wait, in seconds</translation>
    </message>
    <message>
        <source>エラーチェック|実行ファイルの実行後情報でエラーチェックします</source>
        <translation>Error check|Checks for errors after each program is started</translation>
    </message>
    <message>
        <source>同時実行</source>
        <translation>Running at once</translation>
    </message>
    <message>
        <source>同時に実行する数</source>
        <translation>Programs at once</translation>
    </message>
    <message>
        <source>（０は制限なし）</source>
        <translation>(0: no limit)</translation>
    </message>
    <message>
        <source>同時実行数|同時に実行しておくプログラムの最大数を指定します（０は制限なし）</source>
        <translation>Programs at once|The most programs of the run that run at the same time (0: no limit)</translation>
    </message>
    <message>
        <source>時間制限</source>
        <translation>Time limit</translation>
    </message>
    <message>
        <source>１つのプログラムの実行時間</source>
        <translation>Each program may run</translation>
    </message>
    <message>
        <source>秒まで（０は制限なし）</source>
        <translation>seconds (0 no limit)</translation>
    </message>
    <message>
        <source>プログラムの出力を残す（TAV.OUT）</source>
        <translation>Keep the programs&apos; output (TAV.OUT)</translation>
    </message>
    <message>
        <source>時間制限|これより長く実行しているプログラムを終了させます（秒単位、０は制限なし）</source>
        <translation>Time limit|Ends a program that runs longer than this (seconds, 0 no limit)</translation>
    </message>
    <message>
        <source>出力を残す|プログラムの標準出力と標準エラーを、TAV.LOG と同じフォルダの TAV.OUT に起動ごとに残します</source>
        <translation>Keep output|Keeps each launch&apos;s standard output and error in TAV.OUT beside TAV.LOG</translation>
    </message>
    <message>
        <source>タイトル</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>参照(&amp;B)</source>
        <translation>&amp;Browse</translation>
    </message>
    <message>
        <source>追加(&amp;D)</source>
        <translation>A&amp;dd</translation>
    </message>
    <message>
        <source>実行(&amp;R)</source>
        <translation>&amp;Run</translation>
    </message>
    <message>
        <source>セット(&amp;S)</source>
        <translation>&amp;Set</translation>
    </message>
    <message>
        <source>クリア(&amp;L)</source>
        <translation>C&amp;lear</translation>
    </message>
    <message>
        <source>実行先</source>
        <translation>Runs on</translation>
    </message>
    <message>
        <source>このコンピュータ</source>
        <translation>This computer</translation>
    </message>
    <message>
        <source>Slurm クラスタ</source>
        <translation>Slurm cluster</translation>
    </message>
    <message>
        <source>sbatch の追加オプション</source>
        <translation>Further sbatch options</translation>
    </message>
    <message>
        <source>実行先|このコンピュータで実行するか、Slurm クラスタに配列ジョブとして投入するかを指定します</source>
        <translation>Runs on|Whether the data set runs on this computer or goes to a Slurm cluster as a job array</translation>
    </message>
    <message>
        <source>sbatch の追加オプション|Slurm クラスタで実行するとき sbatch に渡すオプションです（例: --partition=gpu --mem=4G）</source>
        <translation>Further sbatch options|The options given to sbatch for a run on a Slurm cluster (for example --partition=gpu --mem=4G)</translation>
    </message>
</context>
<context>
    <name>tav::Editor</name>
    <message>
        <source>データセット</source>
        <translation>Data Set</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>中止(&amp;A)</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>終了(&amp;E)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>このデータを書込みますか？</source>
        <translation>Write this data set?</translation>
    </message>
    <message>
        <source>データリードできません</source>
        <translation>The data set cannot be read</translation>
    </message>
    <message>
        <source>このデータを書込まずに終了しますか？</source>
        <translation>Close without writing this data set?</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>すべてのファイル|*.*</source>
        <translation>All files|*.*</translation>
    </message>
    <message>
        <source>データライトできません</source>
        <translation>The data set cannot be written</translation>
    </message>
    <message>
        <source>&#x3000;書込みました。&#x3000;</source>
        <translation>Written.</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;ＭＡＴ指定がされていません。<byte value="xd"/>
自動的に「完全－完全」を設定します。</source>
        <translation>No MAT relation is chosen.<byte value="xd"/>
&quot;Full - full&quot; is set.</translation>
    </message>
    <message>
        <source>ファイルタイプ属性が指定されていません。<byte value="xd"/>
&#x3000;&#x3000;自動的に「ファイル」を設定します。</source>
        <translation>No file type attribute is chosen.<byte value="xd"/>
&quot;File&quot; is set.</translation>
    </message>
    <message>
        <source>ファイル属性が指定されていません。<byte value="xd"/>
&#x3000;自動的に「通常」を設定します。</source>
        <translation>No file attribute is chosen.<byte value="xd"/>
&quot;Normal&quot; is set.</translation>
    </message>
</context>
<context>
    <name>tav::HelpWindow</name>
    <message>
        <source>qrc:/tav/help/</source>
        <comment>folder of the help pages in this language</comment>
        <translation>qrc:/tav/help/en/</translation>
    </message>
    <message>
        <source>ＴＡＶ ヘルプ</source>
        <translation>TAV Help</translation>
    </message>
    <message>
        <source>目次(&amp;C)</source>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <source>戻る(&amp;B)</source>
        <translation>&amp;Back</translation>
    </message>
    <message>
        <source>進む(&amp;F)</source>
        <translation>&amp;Forward</translation>
    </message>
    <message>
        <source>キーワード(&amp;K)</source>
        <translation>&amp;Keyword</translation>
    </message>
    <message>
        <source>&lt;h3&gt;トピックが見つかりません&lt;/h3&gt;&lt;p&gt;%1&lt;/p&gt;</source>
        <translation>&lt;h3&gt;The topic cannot be found&lt;/h3&gt;&lt;p&gt;%1&lt;/p&gt;</translation>
    </message>
    <message>
        <source>ヘルプの使い方(&amp;U)</source>
        <translation>How to &amp;Use Help</translation>
    </message>
</context>
<context>
    <name>tav::MainWindow</name>
    <message>
        <source>ＴＡＶ for WIN</source>
        <translation>TAV for WIN</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>ファイル関連</source>
        <translation>File commands</translation>
    </message>
    <message>
        <source>実行停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>強制停止</source>
        <translation>Force Stop</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>実行(&amp;R)</source>
        <translation>&amp;Run</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>通常実行</source>
        <translation>Run a data set</translation>
    </message>
    <message>
        <source>データ(&amp;D)</source>
        <translation>&amp;Data</translation>
    </message>
    <message>
        <source>データ</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>通常セット(&amp;S)</source>
        <translation>Edit Data &amp;Sets</translation>
    </message>
    <message>
        <source>通常セット</source>
        <translation>Edit data sets</translation>
    </message>
    <message>
        <source>設定(&amp;O)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>ヘルプ関連</source>
        <translation>Help commands</translation>
    </message>
    <message>
        <source>目次(&amp;C)</source>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <source>目次</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Ｑ＆Ａ集</source>
        <translation>Q &amp;&amp; A</translation>
    </message>
    <message>
        <source>キーワードで検索(&amp;S)...</source>
        <translation>&amp;Search by Keyword...</translation>
    </message>
    <message>
        <source>キーワードで検索</source>
        <translation>Search by keyword</translation>
    </message>
    <message>
        <source>ヘルプの使い方(&amp;H)</source>
        <translation>&amp;How to Use Help</translation>
    </message>
    <message>
        <source>ヘルプの使い方</source>
        <translation>How to use help</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)...</source>
        <translation>&amp;About TAV...</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About TAV</translation>
    </message>
    <message>
        <source>現在実行中ですので、停止までしばらくお待ちください。</source>
        <translation>A run is in progress; please wait until it stops.</translation>
    </message>
    <message>
        <source>このエラーは通常でません</source>
        <translation>This error should not occur</translation>
    </message>
    <message>
        <source>実行ログ|実行したプログラムの記録を表示します</source>
        <translation>Run log|Shows the record of the programs started</translation>
    </message>
    <message>
        <source>実行停止(&amp;S)</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>強制停止(&amp;F)</source>
        <translation>&amp;Force Stop</translation>
    </message>
    <message>
        <source>通常実行(&amp;N)</source>
        <translation>&amp;Run a Data Set</translation>
    </message>
    <message>
        <source>実行ログ(&amp;L)</source>
        <translation>Run &amp;Log</translation>
    </message>
    <message>
        <source>オプション(&amp;O)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>Ｑ＆Ａ集(&amp;Q)</source>
        <translation>&amp;Q &amp;&amp; A</translation>
    </message>
    <message>
        <source>データセット</source>
        <translation>Data sets</translation>
    </message>
    <message>
        <source>選んだデータセットを実行します</source>
        <translation>Runs the chosen data set</translation>
    </message>
    <message>
        <source>編集</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>選んだデータセットをエディタで開きます</source>
        <translation>Opens the chosen data set in the editor</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>選んだデータセットが起動するものを表示します</source>
        <translation>Shows what the chosen data set would start</translation>
    </message>
    <message>
        <source>実行ログ</source>
        <translation>Run Log</translation>
    </message>
    <message>
        <source>実行したプログラムの記録を表示します</source>
        <translation>Shows the record of the programs started</translation>
    </message>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>%1 %2 を実行中: 起動 %3</source>
        <translation>Running %1 %2: started %3</translation>
    </message>
    <message>
        <source>前回の実行: %1 %2  %3</source>
        <translation>Last run: %1 %2  %3</translation>
    </message>
    <message>
        <source>前回の実行: %1 %2  %3 (%4)</source>
        <translation>Last run: %1 %2  %3 (%4)</translation>
    </message>
    <message>
        <source>実行の記録はありません。</source>
        <translation>No run has been recorded.</translation>
    </message>
    <message>
        <source>監視実行(&amp;W)</source>
        <translation>&amp;Watch a Data Set</translation>
    </message>
    <message>
        <source>監視実行|実行したあと対象のフォルダを監視し、届いたファイルごとに起動します</source>
        <translation>Watch a data set|Runs it, then watches the folders of its target files and starts it for each file that arrives</translation>
    </message>
    <message>
        <source>今あるファイルにも実行してから監視しますか？
「いいえ」ではこれから届くファイルだけに実行します。</source>
        <translation>Run it for the files that are there now before watching?
&quot;No&quot; runs it only for the files that arrive from now on.</translation>
    </message>
</context>
<context>
    <name>tav::MessageBoxes</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>情報</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>tav::Migration</name>
    <message>
        <source>旧バージョンからの移行処理を行います。</source>
        <translation>The settings of the old version are converted now.</translation>
    </message>
    <message>
        <source>必要ファイルがありません</source>
        <translation>A required file is missing</translation>
    </message>
    <message>
        <source>移行処理中にエラーが発生しました</source>
        <translation>An error occurred during the conversion</translation>
    </message>
    <message>
        <source>データファイルの作成ができません</source>
        <translation>The data file cannot be created</translation>
    </message>
    <message>
        <source>移行処理が完了しました。</source>
        <translation>The conversion is complete.</translation>
    </message>
</context>
<context>
    <name>tav::OptionsDialog</name>
    <message>
        <source>タイムウエイト時、制御調整しない</source>
        <translation>Do not yield control during a timed wait</translation>
    </message>
    <message>
        <source>ファイル実行エラーを検出する</source>
        <translation>Detect errors of started programs</translation>
    </message>
    <message>
        <source>ファイル名の有効性をチェックしない</source>
        <translation>Do not check file names</translation>
    </message>
    <message>
        <source>対象ファイル群の属性の変更を許可する</source>
        <translation>Allow changing the attributes of target files</translation>
    </message>
    <message>
        <source>実行後に確認音を鳴らさない</source>
        <translation>No beep after a run</translation>
    </message>
    <message>
        <source>終了時に確認メッセージを表示しない</source>
        <translation>No message at the end of a run</translation>
    </message>
    <message>
        <source>実行時にＴＡＶをアイコン化しない</source>
        <translation>Do not minimize TAV during a run</translation>
    </message>
    <message>
        <source>実行時でもデータセット等を許可する</source>
        <translation>Allow data sets and other menus during a run</translation>
    </message>
    <message>
        <source>強制停止の使用を許可する</source>
        <translation>Allow force stop</translation>
    </message>
    <message>
        <source>自動補完モードを使用する</source>
        <translation>Use automatic completion</translation>
    </message>
    <message>
        <source>実行前に確認をしない</source>
        <translation>No confirmation before a run</translation>
    </message>
    <message>
        <source>アイコンのアニメをしない</source>
        <translation>No icon animation</translation>
    </message>
    <message>
        <source>フォームサイズの自動調整をしない</source>
        <translation>Do not rescale windows automatically</translation>
    </message>
    <message>
        <source>ステータスラインにヒントを表示する</source>
        <translation>Show hints on the status line</translation>
    </message>
    <message>
        <source>サムネイル形式のヒントを使用する</source>
        <translation>Show hints beside the pointer</translation>
    </message>
    <message>
        <source>ファイルのアクセスを高速化する</source>
        <translation>Faster file access</translation>
    </message>
    <message>
        <source>サブアイコンを使用する</source>
        <translation>Use the sub icon</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>実行関連</source>
        <translation>Run Details</translation>
    </message>
    <message>
        <source>システム</source>
        <translation>System</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>バッファサイズ</source>
        <translation>Buffer size</translation>
    </message>
    <message>
        <source>Ｋバイト</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>デスクトップに合わせる</source>
        <translation>As the desktop</translation>
    </message>
    <message>
        <source>日本語</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>次回の起動から有効です</source>
        <translation>Takes effect at the next start</translation>
    </message>
    <message>
        <source>バッファのサイズが範囲外です</source>
        <translation>The buffer size is out of range</translation>
    </message>
    <message>
        <source>実行ログを記録しない</source>
        <translation>Do not keep a run log</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>エラーで監視を終了する</source>
        <translation>End a watch at an error</translation>
    </message>
</context>
<context>
    <name>tav::QtBoxes</name>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>tav::Run</name>
    <message>
        <source>続行しますか？</source>
        <translation>Continue?</translation>
    </message>
    <message>
        <source>実行ファイルが見つかりません。</source>
        <translation>The program file cannot be found.</translation>
    </message>
    <message>
        <source>実行に失敗しました。</source>
        <translation>The run has failed.</translation>
    </message>
    <message>
        <source>実行が終了しました。</source>
        <translation>The run has finished.</translation>
    </message>
    <message>
        <source>現在実行中につき、実行できません</source>
        <translation>A run is in progress; another cannot start</translation>
    </message>
    <message>
        <source>現在実行中につき、終了できません</source>
        <translation>A run is in progress; TAV cannot be closed</translation>
    </message>
    <message>
        <source>Slurm のジョブも取り消しますか？</source>
        <translation>Cancel the Slurm jobs as well?</translation>
    </message>
    <message>
        <source>フォルダのない名前は PATH のフォルダだけで探します（今のフォルダのプログラムは ./名前 と書きます）</source>
        <translation>A name without a folder is looked up in the folders of PATH only (a program in the current folder is written ./name)</translation>
    </message>
    <message>
        <source>実行ログに書き込めません。記録しないで続けました。</source>
        <translation>The run log cannot be written. The run went on without it.</translation>
    </message>
    <message>
        <source>データセット %1 の同時に実行する数 %2 は範囲外のため、%3 として実行しました。</source>
        <translation>The number of programs at once %2 of data set %1 is out of range; the run used %3.</translation>
    </message>
    <message>
        <source>データセット %1 の時間制限 %2 は範囲外のため、%3 秒として実行しました。</source>
        <translation>The time limit %2 of data set %1 is out of range; the run used %3 seconds.</translation>
    </message>
    <message>
        <source>データセット %1 の「出力を残す」の値 %2 は 0 でも 1 でもないため、残すとして実行しました。</source>
        <translation>The value %2 of &quot;Keep output&quot; of data set %1 is neither 0 nor 1; the run kept the output.</translation>
    </message>
    <message>
        <source>プログラムの出力を残せません（%1）。残さないで続けました。</source>
        <translation>The programs&apos; output cannot be kept (%1). The run went on without keeping it.</translation>
    </message>
</context>
<context>
    <name>tav::RunController</name>
    <message>
        <source>実行する内容を決められません。</source>
        <translation>What to run cannot be determined.</translation>
    </message>
    <message>
        <source>Slurm のコマンドが見つかりません（PATH）: %1</source>
        <translation>Slurm&apos;s commands are not on the PATH: %1</translation>
    </message>
    <message>
        <source>Slurm が %1 秒以上応答しないため、タスクを追うのをやめました（ジョブは取り消していません）: %2</source>
        <translation>Slurm has not answered for %1 s or more, so TAV stopped following the tasks (the jobs were not cancelled): %2</translation>
    </message>
</context>
<context>
    <name>tav::RunLogWindow</name>
    <message>
        <source>実行ログ</source>
        <translation>Run Log</translation>
    </message>
    <message>
        <source>コピー</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>失敗した起動|起動できなかったもの、終了コードが 0 以外のもの、シグナルで終了したものだけを表示します</source>
        <translation>Failed launches|Shows only the launches that were refused, ended with another status than 0 or by a signal</translation>
    </message>
    <message>
        <source>再読込(&amp;R)</source>
        <translation>&amp;Reload</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>閉じる(&amp;E)</source>
        <translation>Clos&amp;e</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>記録された実行はありません。</source>
        <translation>No run has been recorded.</translation>
    </message>
    <message>
        <source>失敗した起動だけを表示する(&amp;F)</source>
        <translation>Show only the &amp;failed launches</translation>
    </message>
    <message>
        <source>失敗分を再実行(&amp;A)</source>
        <translation>Run the f&amp;ailed again</translation>
    </message>
    <message>
        <source>失敗分を再実行|選んだ実行のデータセットを、前の実行で正常終了しなかったファイルについてだけ実行します</source>
        <translation>Run the failed again|Runs the data set of the chosen run for the files that did not end with status 0 before, and for those never started</translation>
    </message>
    <message numerus="yes">
        <source>実行 %n 回</source>
        <translation>
            <numerusform>%n run</numerusform>
            <numerusform>%n runs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>表示 %n 件</source>
        <translation>
            <numerusform>%n shown</numerusform>
            <numerusform>%n shown</numerusform>
        </translation>
    </message>
    <message>
        <source>%1、%2&#x3000;最新の実行: %3</source>
        <translation>%1, %2. Newest run: %3</translation>
    </message>
    <message>
        <source>選んだ起動の出力がここに表示されます</source>
        <translation>The output of the chosen launch appears here</translation>
    </message>
    <message>
        <source>出力を開く(&amp;O)</source>
        <translation>&amp;Open Output</translation>
    </message>
    <message>
        <source>出力ファイルを読めません: %1</source>
        <translation>The output file cannot be read: %1</translation>
    </message>
    <message>
        <source>（先頭の %1 KB だけを表示しています。全体は「出力を開く」で）</source>
        <translation>(Only the first %1 KB are shown; &quot;Open Output&quot; shows it all.)</translation>
    </message>
    <message>
        <source>起動の出力</source>
        <translation>Output of the launch</translation>
    </message>
</context>
<context>
    <name>tav::Settings</name>
    <message>
        <source>%s に書き込めません</source>
        <translation>Cannot write to %s</translation>
    </message>
</context>
<context>
    <name>tav::Startup</name>
    <message>
        <source>データフォルダが見つかりません</source>
        <translation>The data folder cannot be found</translation>
    </message>
    <message>
        <source>データフォルダを作成できません<byte value="xd"/>
%s</source>
        <translation>The data folder cannot be created<byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>必要ファイルがありません</source>
        <translation>A required file is missing</translation>
    </message>
    <message>
        <source>初期化中にエラーが発生しました</source>
        <translation>An error occurred while setting up</translation>
    </message>
    <message>
        <source>データファイルの作成ができません</source>
        <translation>The data file cannot be created</translation>
    </message>
    <message>
        <source>このバージョンのデータファイルでは、<byte value="xd"/>
新バージョンへの移行処理は行えません</source>
        <translation>Files of this version cannot<byte value="xd"/>
be converted to the new version</translation>
    </message>
    <message>
        <source>ＩＮＩファイルが見つかりません</source>
        <translation>The INI file cannot be found</translation>
    </message>
    <message>
        <source>データファイルが見つかりません</source>
        <translation>The data file cannot be found</translation>
    </message>
    <message>
        <source>ＩＮＩのバージョンが異なります</source>
        <translation>The version of the INI file is different</translation>
    </message>
    <message>
        <source>コマンドライン引数が不正です</source>
        <translation>The command-line argument is not valid</translation>
    </message>
    <message>
        <source>データリードできません</source>
        <translation>The data set cannot be read</translation>
    </message>
    <message>
        <source>データフォルダがシンボリックリンクのため使用できません<byte value="xd"/>
%s</source>
        <translation>The data folder is a symbolic link and cannot be used<byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>データフォルダがほかのユーザーのものであるため使用できません<byte value="xd"/>
%s</source>
        <translation>The data folder belongs to another user and cannot be used<byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>データフォルダにほかのユーザーが書き込めるため使用できません<byte value="xd"/>
%s</source>
        <translation>Other users can write to the data folder, so it cannot be used<byte value="xd"/>
%s</translation>
    </message>
</context>
<context>
    <name>tav::VersionBox</name>
    <message>
        <source>ＴＡＶ for WIN  Ver </source>
        <translation>TAV for WIN  Ver </translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About TAV</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>tav::Watch</name>
    <message>
        <source>監視するフォルダが見つかりません: %1</source>
        <translation>The folder to watch is not found: %1</translation>
    </message>
    <message>
        <source>監視するフォルダがありません</source>
        <translation>There is no folder to watch</translation>
    </message>
    <message>
        <source>監視するフォルダを読めません: %1</source>
        <translation>The folder to watch cannot be read: %1</translation>
    </message>
    <message>
        <source>監視できるフォルダの数の上限に達しました: %1
上限は fs.inotify.max_user_watches（と max_user_instances）です。例: sudo sysctl fs.inotify.max_user_watches=524288</source>
        <translation>The limit of watched folders is reached: %1
The limit is fs.inotify.max_user_watches (and max_user_instances). For example: sudo sysctl fs.inotify.max_user_watches=524288</translation>
    </message>
    <message>
        <source>フォルダを監視できません: %1</source>
        <translation>The folder cannot be watched: %1</translation>
    </message>
    <message>
        <source>監視していたフォルダがなくなりました。このフォルダの監視を終えます: %1</source>
        <translation>A watched folder has gone; its watch ends: %1</translation>
    </message>
</context>
</TS>
