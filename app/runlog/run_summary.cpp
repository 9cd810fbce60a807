/*
 * Turns a run's counts into one line of text: a run without a single file gets a message instead
 * of counts, and other runs get five counts, then skipped and left-out names only when there are
 * some.
 */
#include "app/runlog/run_summary.h"

#include <QCoreApplication>

namespace tav::runlog {

QString summary_text(const RunCounts& counts) {
    const QString unnameable =
        counts.unnameable > 0
            ? QCoreApplication::translate("RunSummary", "、対象外 %1").arg(counts.unnameable)
            : QString();
    if (counts.no_file_found && counts.unnameable > 0)
        return QCoreApplication::translate("RunSummary",
                                           "対象ファイルが見つかりませんでした。（対象外 %1）")
            .arg(counts.unnameable);
    if (counts.no_file_found)
        return QCoreApplication::translate("RunSummary", "対象ファイルが見つかりませんでした。");
    // With 5 started, 3 ended with status 0 and 1 otherwise, the last number is 5 - 3 - 1 = 1.
    QString text = QCoreApplication::translate(
                       "RunSummary", "起動 %1、起動失敗 %2、正常終了 %3、異常終了 %4、実行中 %5")
                       .arg(counts.started)
                       .arg(counts.refused)
                       .arg(counts.exit_zero)
                       .arg(counts.exit_other)
                       .arg(counts.running());
    if (counts.skipped > 0)
        text += QCoreApplication::translate("RunSummary", "、スキップ %1").arg(counts.skipped);
    return text + unnameable;
}

}  // namespace tav::runlog
