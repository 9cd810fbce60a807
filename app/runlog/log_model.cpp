/*
 * Shows the launches of several logged runs as one flat table. set_runs() keeps the runs as they
 * are and builds rows_, an index from table row to run and launch, which data() and the row
 * accessors go through. data() gives views their text and, under two roles of its own, gives
 * FailedLaunchFilter a sort key and a failure flag, so sorting and filtering do not depend on
 * translated text. result_of() decides the result that the text, the sort key and the flag share.
 */
#include "app/runlog/log_model.h"

#include <QCoreApplication>

namespace tav::runlog {

LogModel::LogModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogModel::set_runs(std::vector<LogRun> runs) {
    beginResetModel();
    runs_ = std::move(runs);
    rows_.clear();
    // Runs with 2, 0 and 1 launches give the rows {0,0}, {0,1} and {2,0}; a run without launches
    // has no row. The pairs are positions in runs_, so both must change together, inside the model
    // reset.
    for (std::size_t r = 0; r < runs_.size(); ++r)
        for (std::size_t l = 0; l < runs_[r].rows.size(); ++l) rows_.push_back({r, l});
    endResetModel();
}

void LogModel::load(const std::string& path) { set_runs(read_runs(path)); }

// 0 stands for a row outside the table.
int LogModel::data_set_of(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return runs_[rows_[static_cast<std::size_t>(row)].run].data_set;
}

// Joins the stored text of the lines in the order asked for, with a newline after each one, and
// passes over rows outside the table. Rows here are this model's own; a row of FailedLaunchFilter
// has to be mapped to its source first.
QString LogModel::lines_text(const std::vector<int>& rows) const {
    QString text;
    for (int row : rows) {
        if (row < 0 || row >= rowCount()) continue;
        const Row& r = rows_[static_cast<std::size_t>(row)];
        text += QString::fromStdString(runs_[r.run].rows[r.launch].text);
        text += '\n';
    }
    return text;
}

// The pointer leads into runs_, so it holds only until the next set_runs() or load().
const LaunchLine* LogModel::launch_at(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return &runs_[r.run].rows[r.launch].launch;
}

int LogModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString LogModel::run_text(const LogRun& run) {
    return QString("%1  [%2] %3")
        .arg(run.start.toString("yyyy-MM-dd HH:mm:ss"))
        .arg(run.data_set)
        .arg(run.title);
}

QString LogModel::result_text(const LaunchLine& line) {
    switch (result_of(line)) {
        case LaunchResult::Refused:
            return QCoreApplication::translate("RunLogModel", "起動できませんでした");
        case LaunchResult::Unknown:
            return QCoreApplication::translate("RunLogModel", "終了を確認できませんでした");
        case LaunchResult::ExitZero:
            return QCoreApplication::translate("RunLogModel", "正常終了");
        case LaunchResult::ExitOther:
            return QCoreApplication::translate("RunLogModel", "異常終了");
        case LaunchResult::Signalled:
            return QCoreApplication::translate("RunLogModel", "シグナルで終了");
        case LaunchResult::TimedOut:
            return QCoreApplication::translate("RunLogModel", "時間切れ");
    }
    return {};
}

QString LogModel::exit_text(const LaunchLine& line) {
    switch (result_of(line)) {
        case LaunchResult::Refused:
            return QCoreApplication::translate("RunLogModel", "起動結果 %1").arg(line.launch);
        case LaunchResult::Signalled:
        case LaunchResult::TimedOut:
            // A signal of 0 counts as none, and the exit status is shown instead: a timed out
            // launch with status 1 and signal 0 shows 1, with signal 15 it shows the signal.
            if (!line.signal || *line.signal == 0) return QString::number(*line.exit_status);
            return QCoreApplication::translate("RunLogModel", "シグナル %1").arg(*line.signal);
        case LaunchResult::ExitZero:
        case LaunchResult::ExitOther:
            return QString::number(*line.exit_status);
        case LaunchResult::Unknown:
            break;
    }
    return {};
}

QString LogModel::runtime_text(const LaunchLine& line) {
    if (!line.runtime) return {};
    // Fixed to three decimals: 1.5 reads as 1.500.
    return QCoreApplication::translate("RunLogModel", "%1 秒").arg(*line.runtime, 0, 'f', 3);
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    const LogRun& run = runs_[r.run];
    const LaunchLine& line = run.rows[r.launch].launch;
    if (role == kFailureRole) return is_failure(result_of(line));
    if (role == kSortRole) {
        switch (index.column()) {
            case RunColumn:  // newest run first, then by launch
                // The run's position weighs more than the launch number: run 2, launch 7 gives
                // 2000000007. Runs stay apart as long as seq is below 1000000000; the 64-bit type
                // is needed because the product soon outgrows an int.
                return static_cast<qlonglong>(r.run) * 1000000000LL + line.seq;
            case FileColumn:
                return line.file;
            case ResultColumn:
                return static_cast<int>(result_of(line));
            case ExitColumn:
                // An exit status sorts as itself and comes before the signal. Without one, a
                // signal n sorts as 1000 + n, so 9 gives 1009, above the statuses 0 to 255; a
                // launch without a pid goes to 100000, and what is left to -1.
                if (line.exit_status) return *line.exit_status;
                if (line.signal && *line.signal != 0) return 1000 + *line.signal;
                return line.pid == 0 ? 100000 : -1;
            case RuntimeColumn:
                // An unknown run time sorts as -1, apart from a measured 0.
                return line.runtime.value_or(-1.0);
            case OutputColumn:
                return line.output.isEmpty() ? 0 : 1;
        }
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case RunColumn:
                return run_text(run) + QString("  #%1").arg(line.seq);
            case FileColumn:
                return line.file;
            case ResultColumn:
                return result_text(line);
            case ExitColumn:
                return exit_text(line);
            case RuntimeColumn:
                return runtime_text(line);
            case OutputColumn:
                return line.output.isEmpty() ? QString()
                                             : QCoreApplication::translate("RunLogModel", "あり");
        }
        return {};
    }
    if (role == Qt::ToolTipRole && index.column() == FileColumn) return line.command;
    if (role == Qt::ToolTipRole && index.column() == OutputColumn) return line.output;
    if (role == Qt::TextAlignmentRole &&
        (index.column() == ExitColumn || index.column() == RuntimeColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers get no text, where the base class would number the rows.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case RunColumn:
            return QCoreApplication::translate("RunLogModel", "実行");
        case FileColumn:
            return QCoreApplication::translate("RunLogModel", "ファイル");
        case ResultColumn:
            return QCoreApplication::translate("RunLogModel", "結果");
        case ExitColumn:
            return QCoreApplication::translate("RunLogModel", "終了コード");
        case RuntimeColumn:
            return QCoreApplication::translate("RunLogModel", "実行時間");
        case OutputColumn:
            return QCoreApplication::translate("RunLogModel", "出力");
    }
    return {};
}

FailedLaunchFilter::FailedLaunchFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // The sort role compares numbers as numbers; by the displayed text an exit code of 10 would
    // come before 9.
    setSortRole(LogModel::kSortRole);
}

void FailedLaunchFilter::set_failed_only(bool failed_only) {
    if (failed_only == failed_only_) return;
    failed_only_ = failed_only;
    // Filters the rows anew, which is needed because the proxy cannot see that failed_only_
    // changed.
    invalidateRowsFilter();
}

bool FailedLaunchFilter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    if (!failed_only_) return true;
    // Column 0 will do, as data() answers the failure role before it looks at the column.
    const QModelIndex index = sourceModel()->index(source_row, 0, source_parent);
    return sourceModel()->data(index, LogModel::kFailureRole).toBool();
}

}  // namespace tav::runlog
