// The run log as a table for the log window: one row per launch, newest run first; a filter
// for failed launches and sorting by every column. Qt Core only, so it is tested without a
// window.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <vector>

#include "app/runlog/log_reader.h"

namespace tav::runlog {

class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        RunColumn,
        FileColumn,
        ResultColumn,
        ExitColumn,
        RuntimeColumn,
        OutputColumn,  // a mark for launches that kept their output
        ColumnCount
    };
    // What the columns sort by (numbers compare as numbers).
    static constexpr int kSortRole = Qt::UserRole + 1;
    // True for a failed launch: refused, another status than 0, or a signal.
    static constexpr int kFailureRole = Qt::UserRole + 2;

    explicit LogModel(QObject* parent = nullptr);

    void set_runs(std::vector<LogRun> runs);
    // Reads the log at path (and its older file) again.
    void load(const std::string& path);
    const std::vector<LogRun>& runs() const { return runs_; }

    // The launch of a row, or nullptr.
    const LaunchLine* launch_at(int row) const;
    // The data set of the run that row belongs to; 0 for no such row.
    int data_set_of(int row) const;
    // The log lines of the rows, in the order given, one per line.
    QString lines_text(const std::vector<int>& rows) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The texts of the cells (also for tests).
    static QString run_text(const LogRun& run);
    static QString result_text(const LaunchLine& line);
    static QString exit_text(const LaunchLine& line);
    static QString runtime_text(const LaunchLine& line);

private:
    struct Row {
        std::size_t run;  // index into runs_ (0 the newest)
        std::size_t launch;
    };
    std::vector<LogRun> runs_;
    std::vector<Row> rows_;
};

class FailedLaunchFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FailedLaunchFilter(QObject* parent = nullptr);
    void set_failed_only(bool failed_only);
    bool failed_only() const { return failed_only_; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    bool failed_only_ = false;
};

}  // namespace tav::runlog
