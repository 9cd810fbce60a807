// The stored data sets as a table for the main window: number, title, program, target files,
// the limit of programs at once, and the last run of each from the run log. It reads TAV.DAT
// and TAV.LOG again whenever either changes (a file system watcher, no polling).
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/runlog/file_watch.h"
#include "app/runlog/run_log.h"
#include "app/runlog/run_summary.h"

namespace tav {

struct DataSetEntry {
    int number = 0;
    QString title;
    QString program;
    QString target_group;
    int max_running = 0;
    // The newest run of the data set in the log, when there is one.
    bool has_run = false;
    std::optional<runlog::Outcome> outcome;  // empty while that run has no end line
    QDateTime run_start;
    runlog::RunCounts counts;
};

class DataSetListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NumberColumn,
        TitleColumn,
        ProgramColumn,
        TargetColumn,
        LimitColumn,
        LastRunColumn,
        ColumnCount
    };
    // The data set's number, for any cell of its row.
    static constexpr int kNumberRole = Qt::UserRole + 1;

    // data_file and log_file are host paths (the log may not exist yet); count is how many
    // data sets the settings allow. Reads both at once and watches them from then on.
    DataSetListModel(std::string data_file, std::string log_file, int count,
                     QObject* parent = nullptr);

    // Reads both files again now.
    void reload();
    void set_count(int count);
    const std::vector<DataSetEntry>& entries() const { return entries_; }
    // The row of data set number, -1 when it is not listed.
    int row_of(int number) const;
    // The newest run in the log of any data set, for a status line when nothing runs.
    const std::optional<DataSetEntry>& newest_run() const { return newest_run_; }

    // "完了 2026-12-20 16:20" and the like, for the last-run column.
    static QString last_run_text(const DataSetEntry& entry);
    static QString outcome_text(const std::optional<runlog::Outcome>& outcome);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The list has been read again.
    void reloaded();

private:
    std::string data_file_;
    std::string log_file_;
    int count_;
    std::vector<DataSetEntry> entries_;
    std::optional<DataSetEntry> newest_run_;
    runlog::FileWatch watch_;
};

}  // namespace tav
