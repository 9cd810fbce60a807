/*
 * Shows the run log as a table with the chosen launch's output below it. Rows pass from the log
 * model through the failed-launch filter to the table, so a row taken from the table has to be
 * mapped back to the model before the model is asked about it. The current row decides which
 * output is shown, while the selection decides what is copied and which data set a resume asks
 * for. Each change of the watched log leads to a reload, which finds the earlier selection again
 * by the text of its lines.
 */
#include "app/runlog/window/run_log_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/help.h"
#include "app/output/kept_output.h"
#include "app/runlog/file_watch.h"
#include "app/runlog/log_model.h"
#include "app/ui/fonts.h"
#include "app/ui/resources.h"
#include "app/ui/window_keys.h"

namespace tav {

RunLogWindow::RunLogWindow(std::string log_path, HelpViewer& help, QWidget* parent)
    : QWidget(parent, Qt::Window), log_path_(std::move(log_path)), help_(help) {
    init_resources();
    setObjectName("runlog_window");
    setWindowTitle(tr("実行ログ"));
    setWindowIcon(QIcon(animation_picture(0)));
    // The log stays open beside the main window; it never keeps the program running alone.
    setAttribute(Qt::WA_QuitOnClose, false);

    model_ = new runlog::LogModel(this);
    filter_ = new runlog::FailedLaunchFilter(this);
    filter_->setSourceModel(model_);

    table_ = new QTableView(this);
    table_->setObjectName("log_table");
    // setModel gives the table a new selection model, so the connections to selectionModel() below
    // have to come after it.
    table_->setModel(filter_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(runlog::LogModel::RunColumn, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideLeft);  // a long path keeps its file name in view
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    // The file takes the room left; the other columns fit their texts (at any scale).
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(runlog::LogModel::FileColumn,
                                                     QHeaderView::Stretch);

    auto* copy_action = new QAction(tr("コピー"), table_);
    copy_action->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table itself has the focus; in the output pane the same
    // keys copy the text marked there.
    copy_action->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copy_action);
    connect(copy_action, &QAction::triggered, this, &RunLogWindow::copy_selected);

    failed_only_ = new QCheckBox(tr("失敗した起動だけを表示する(&F)"), this);
    failed_only_->setObjectName("failed_only");
    // A hint as the other windows have them: pop-up part "|" status-line part.
    const QString hint =
        tr("失敗した起動|起動できなかったもの、終了コードが 0 以外のもの、"
           "シグナルで終了したものだけを表示します");
    failed_only_->setToolTip(hint.section('|', 0, 0));
    failed_only_->setStatusTip(hint.section('|', 1));
    connect(failed_only_, &QCheckBox::toggled, this, &RunLogWindow::set_failed_only);

    summary_ = new QLabel(this);
    summary_->setObjectName("summary");
    summary_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    output_view_ = new QPlainTextEdit(this);
    output_view_->setObjectName("output_view");
    output_view_->setAccessibleName(tr("起動の出力"));
    output_view_->setReadOnly(true);
    output_view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-width face, as a terminal shows the output.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    output_view_->setFont(fixed);
    output_view_->setPlaceholderText(tr("選んだ起動の出力がここに表示されます"));
    open_output_ = button("open_output", tr("出力を開く(&O)"));
    // Stays disabled until show_current_output() has read an output file.
    open_output_->setEnabled(false);
    connect(open_output_, &QPushButton::clicked, this, &RunLogWindow::open_output);
    // This follows the current row, not the selection: with several rows selected the pane still
    // shows one launch.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RunLogWindow::show_current_output);

    resume_button_ = button("resume_failed", tr("失敗分を再実行(&A)"));
    const QString resume_hint =
        tr("失敗分を再実行|選んだ実行のデータセットを、前の実行で正常終了しなかった"
           "ファイルについてだけ実行します");
    resume_button_->setToolTip(resume_hint.section('|', 0, 0));
    resume_button_->setStatusTip(resume_hint.section('|', 1));
    resume_button_->setEnabled(false);
    connect(resume_button_, &QPushButton::clicked, this, &RunLogWindow::request_resume);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { resume_button_->setEnabled(selected_data_set() > 0); });
    QPushButton* reload_button = button("reload", tr("再読込(&R)"));
    QPushButton* copy_button = button("copy", tr("コピー(&C)"));
    QPushButton* close_button = button("close", tr("閉じる(&E)"));
    QPushButton* help_button = button("help", tr("ﾍﾙﾌﾟ(&H)"));
    connect(reload_button, &QPushButton::clicked, this, &RunLogWindow::reload);
    connect(copy_button, &QPushButton::clicked, this, &RunLogWindow::copy_selected);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    connect(help_button, &QPushButton::clicked, this, &RunLogWindow::show_help);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(failed_only_);
    buttons->addStretch();
    for (QPushButton* b :
         {open_output_, resume_button_, reload_button, copy_button, close_button, help_button})
        buttons->addWidget(b);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("log_split");
    split->addWidget(table_);
    split->addWidget(output_view_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(summary_);
    layout->addLayout(buttons);
    // At least 720 by 420, and larger in either direction when the contents ask for more, as with
    // a large font.
    resize(QSize(720, 420).expandedTo(sizeHint()));

    add_help_key(*this, [this] { show_help(); });
    // The first reading fills the summary, the output pane and the state of the resume button, so
    // it has to come after all of them have been created.
    reload();
    // New runs show as they are written.
    watch_ = new runlog::FileWatch({log_path_, log_path_.empty() ? "" : log_path_ + ".1"}, this);
    connect(watch_, &runlog::FileWatch::changed, this, &RunLogWindow::reload);
}

RunLogWindow::~RunLogWindow() = default;

// Row numbers may mean other launches after the reading, so the selection and the current row are
// remembered as line texts and looked up again afterwards. A line that is gone or filtered out is
// simply no longer selected.
void RunLogWindow::reload() {
    // A line is the same launch before and after the reading.
    QStringList selected_lines;
    QString current_line;
    // The index is one of the filter's; the model expects its own row number.
    const auto line_at = [this](const QModelIndex& index) {
        return model_->lines_text({filter_->mapToSource(index).row()});
    };
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        selected_lines << line_at(index);
    if (table_->currentIndex().isValid()) current_line = line_at(table_->currentIndex());

    // Everything to be kept must have been collected before this call.
    model_->load(log_path_);

    if (!selected_lines.isEmpty() || !current_line.isEmpty()) {
        QItemSelection selection;
        QModelIndex current;
        for (int row = 0; row < filter_->rowCount(); ++row) {
            const QModelIndex index = filter_->index(row, 0);
            const QString line = line_at(index);
            // When several rows have the same text, all of them are selected, but only the first
            // becomes the current one.
            if (selected_lines.contains(line)) selection.select(index, index);
            if (!current.isValid() && line == current_line) current = index;
        }
        // NoUpdate moves the current row without touching the selection, which the next call then
        // replaces as a whole. Rows widens the indexes of column 0 to full rows.
        if (current.isValid())
            table_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        table_->selectionModel()->select(
            selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    update_summary();
    // Called even if the current row stayed the same, because its output file may have changed or
    // the row may be gone.
    show_current_output();
}

// Serves both the check box and callers in code. When the box differs, setChecked() emits toggled
// and enters this method once more; the box then agrees, so it goes no deeper, and the outer call
// just sets the same filter value again.
void RunLogWindow::set_failed_only(bool failed_only) {
    if (failed_only_->isChecked() != failed_only) failed_only_->setChecked(failed_only);
    filter_->set_failed_only(failed_only);
    update_summary();
}

void RunLogWindow::copy_selected() {
    std::vector<int> rows;
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are sorted by their place in the table before
    // they are mapped to the model, whose order can differ.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : selected) rows.push_back(filter_->mapToSource(index).row());
    // Without a selection the clipboard keeps what it holds.
    if (rows.empty()) return;
    QApplication::clipboard()->setText(model_->lines_text(rows));
}

void RunLogWindow::show_help() { help_jump(help_, kHelpTopic); }

// Empty means that there is nothing to show or open: no current row, no log path, a row that is
// not a launch, or a launch without an accepted output path.
std::string RunLogWindow::current_output_path() const {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || log_path_.empty()) return {};
    const runlog::LaunchLine* line = model_->launch_at(filter_->mapToSource(current).row());
    if (line == nullptr || line->output.isEmpty()) return {};
    // Relative to the log's folder, and never out of TAV.OUT.
    const QString relative = line->output;
    // Two dots are refused anywhere in the path, even inside a file name such as a..b.
    if (!relative.startsWith(QString::fromLatin1(output::kFolderName) + "/") ||
        relative.contains(".."))
        return {};
    // "/home/u/TAV.LOG" gives the folder "/home/u", and a bare "TAV.LOG" gives ".". For "/TAV.LOG"
    // the folder is empty, and the slash added below still makes the path absolute.
    const std::size_t slash = log_path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : log_path_.substr(0, slash);
    return folder + "/" + relative.toStdString();
}

void RunLogWindow::show_current_output() {
    const std::string path = current_output_path();
    // Disabled first, so that the early returns leave it so; only an output that could be read
    // enables it again.
    open_output_->setEnabled(false);
    if (path.empty()) {
        output_view_->clear();
        return;
    }
    // Reads no more than 256 * 1024 = 262144 bytes for the pane, which the note below gives as 256
    // KB.
    const output::FilePart part = output::read_part(path, kShownOutputBytes);
    if (!part.readable) {
        output_view_->setPlainText(
            tr("出力ファイルを読めません: %1").arg(QString::fromStdString(path)));
        return;
    }
    QString text = part.text;
    if (!part.whole)
        text += "\n" + tr("（先頭の %1 KB だけを表示しています。全体は「出力を開く」で）")
                           .arg(kShownOutputBytes / 1024);
    output_view_->setPlainText(text);
    open_output_->setEnabled(true);
}

// The path is worked out anew at the click, from the row that is current then.
void RunLogWindow::open_output() {
    const std::string path = current_output_path();
    if (!path.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// With rows of several runs selected, the first index in the selection model's list decides, which
// need not be the topmost row.
int RunLogWindow::selected_data_set() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return 0;
    return model_->data_set_of(filter_->mapToSource(selected.front()).row());
}

// Only emits the signal; 0, meaning no selection, asks for nothing.
void RunLogWindow::request_resume() {
    const int data_set = selected_data_set();
    if (data_set > 0) emit resume_requested(data_set);
}

void RunLogWindow::update_summary() {
    // A reload can change the selection, so the button is set here as well as on selectionChanged,
    // and before the early return for an empty log.
    resume_button_->setEnabled(selected_data_set() > 0);
    const std::vector<runlog::LogRun>& runs = model_->runs();
    if (runs.empty()) {
        summary_->setText(tr("記録された実行はありません。"));
        return;
    }
    // The counts in words for one and for many.
    const QString runs_text = tr("実行 %n 回", nullptr, static_cast<int>(runs.size()));
    // Counts the rows that pass the filter, so it changes with the check box while the number of
    // runs does not.
    const QString shown_text = tr("表示 %n 件", nullptr, filter_->rowCount());
    // The three texts go in through one arg() call, which replaces all places in a single pass, so
    // a percent sign inside one of them is not taken for a place. The front run is the newest.
    summary_->setText(
        tr("%1、%2　最新の実行: %3")
            .arg(runs_text, shown_text, runlog::summary_text(runlog::counts_of(runs.front()))));
}

}  // namespace tav
