/*
 * Rebuilds the whole table from two files and answers the view from the copy in memory. reload
 * reads the records first and numbers them by their place, then lays the runs of the log over them
 * by that number, and swaps the result in before it emits reloaded. The constructor, a changed
 * count and the file watch all lead to reload, so the rows and the newest run are replaced
 * together. The cell and header functions read no file.
 */
#include "app/datasets/data_set_list.h"

#include <QCoreApplication>
#include <fstream>

#include "app/runlog/log_reader.h"
#include "app/store/dataset.h"
#include "platform/platform.h"

namespace tav {

namespace {

QString from_cp932(const std::string& text) { return QString::fromStdString(platform::utf8(text)); }

// The records that the file holds, up to count; a short or missing file gives fewer.
// Nothing is shown: the list says what is there, the editor reports what cannot be read.
std::vector<DataSetRecord> read_records(const std::string& path, int count) {
    // The file is taken as records one after another with no header, so the n-th record belongs to
    // data set n.
    std::vector<DataSetRecord> records;
    std::ifstream in(path, std::ios::binary);
    for (int n = 1; in && n <= count; ++n) {
        DataSetRecord record;
        // The bytes go straight into the struct, so the file must have its exact layout. A partial
        // record at the end fails the read and is dropped: two and a half records with a count of
        // 5 give 2.
        if (!in.read(reinterpret_cast<char*>(&record), sizeof record)) break;
        terminate_record_texts(record);
        records.push_back(record);
    }
    return records;
}

}  // namespace

// watch_ is declared behind both paths in the class, so they are already set when it is built from
// them. Moving it before them would hand it strings that do not exist yet.
DataSetListModel::DataSetListModel(std::string data_file, std::string log_file, int count,
                                   QObject* parent)
    : QAbstractTableModel(parent),
      data_file_(std::move(data_file)),
      log_file_(std::move(log_file)),
      count_(count),
      watch_({data_file_, log_file_}) {
    connect(&watch_, &runlog::FileWatch::changed, this, &DataSetListModel::reload);
    // Nobody can be connected to reloaded at this point, so the creator takes the first list from
    // entries().
    reload();
}

void DataSetListModel::set_count(int count) {
    // An unchanged count must not reset the model, since a reset costs the view its selection and
    // current cell.
    if (count == count_) return;
    count_ = count;
    reload();
}

void DataSetListModel::reload() {
    std::vector<DataSetEntry> entries;
    for (const DataSetRecord& record : read_records(data_file_, count_)) {
        DataSetEntry entry;
        // Taken from the place in the file and not from the record: the first entry finds an empty
        // list and gets 1. The lookup by run.data_set below depends on this.
        entry.number = static_cast<int>(entries.size()) + 1;
        entry.title = from_cp932(field_text(record.title));
        entry.program = from_cp932(field_text(record.program));
        entry.target_group = from_cp932(field_text(record.target_group));
        entry.max_running = running_limit(record);
        entries.push_back(std::move(entry));
    }
    // Kept apart from the rows because the newest run may belong to a data set that is not listed.
    std::optional<DataSetEntry> newest;
    if (!log_file_.empty()) {
        // Newest first: the first run of a data set is its last one.
        for (const runlog::LogRun& run : runlog::read_runs(log_file_)) {
            const auto fill = [&run](DataSetEntry& entry) {
                entry.has_run = true;
                entry.outcome = run.outcome;
                entry.run_start = run.start;
                entry.counts = runlog::counts_of(run);
            };
            if (!newest) {
                newest.emplace();
                newest->number = run.data_set;
                newest->title = run.title;
                fill(*newest);
            }
            // With 5 entries a run of data set 7 has no row and is passed over, but it can still
            // have become newest above.
            if (run.data_set < 1 || run.data_set > static_cast<int>(entries.size())) continue;
            DataSetEntry& entry = entries[static_cast<std::size_t>(run.data_set - 1)];
            // The runs come newest first, so an entry that is already filled must not be
            // overwritten by an older run.
            if (!entry.has_run) fill(entry);
        }
    }
    // Everything slow is done before the reset begins, and only the two moves happen inside it.
    // Model indexes from before are invalid afterwards; row_of finds a data set again by its
    // number.
    beginResetModel();
    entries_ = std::move(entries);
    newest_run_ = std::move(newest);
    endResetModel();
    emit reloaded();
}

int DataSetListModel::row_of(int number) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].number == number) return static_cast<int>(i);
    return -1;
}

QString DataSetListModel::outcome_text(const std::optional<runlog::Outcome>& outcome) {
    // No outcome means the log has no end line for the run, which is the same for a run in
    // progress and one that was cut off.
    if (!outcome) return QCoreApplication::translate("DataSetList", "実行中または中断");
    switch (*outcome) {
        case runlog::Outcome::Done:
            return QCoreApplication::translate("DataSetList", "終了");
        case runlog::Outcome::Stopped:
            return QCoreApplication::translate("DataSetList", "停止");
        case runlog::Outcome::Failed:
            return QCoreApplication::translate("DataSetList", "失敗");
        case runlog::Outcome::NoFile:
            return QCoreApplication::translate("DataSetList", "対象なし");
    }
    return {};
}

QString DataSetListModel::last_run_text(const DataSetEntry& entry) {
    if (!entry.has_run) return QCoreApplication::translate("DataSetList", "未実行");
    return QStringLiteral("%1 %2").arg(
        outcome_text(entry.outcome), entry.run_start.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

int DataSetListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent must give 0.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int DataSetListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DataSetListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
    const DataSetEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    // Answered before the column is looked at, so a cell in any column leads to its data set.
    if (role == kNumberRole) return entry.number;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case NumberColumn:
                return entry.number;
            case TitleColumn:
                return entry.title;
            case ProgramColumn:
                return entry.program;
            case TargetColumn:
                return entry.target_group;
            case LimitColumn:
                // 0 stands for no limit and is shown as words, since a bare 0 would read as no
                // programs at all.
                return entry.max_running == 0
                           ? QCoreApplication::translate("DataSetList", "制限なし")
                           : QString::number(entry.max_running);
            case LastRunColumn:
                return last_run_text(entry);
        }
    }
    if (role == Qt::ToolTipRole && index.column() == LastRunColumn && entry.has_run)
        return runlog::summary_text(entry.counts);
    // These columns repeat their text as a tooltip, so a long path can be read in full when the
    // cell is too narrow.
    if (role == Qt::ToolTipRole &&
        (index.column() == ProgramColumn || index.column() == TargetColumn))
        return data(index, Qt::DisplayRole);
    if (role == Qt::TextAlignmentRole &&
        (index.column() == NumberColumn || index.column() == LimitColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant DataSetListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers get no text here; the number has a column of its own.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case NumberColumn:
            return QCoreApplication::translate("DataSetList", "番号");
        case TitleColumn:
            return QCoreApplication::translate("DataSetList", "タイトル");
        case ProgramColumn:
            return QCoreApplication::translate("DataSetList", "実行ファイル");
        case TargetColumn:
            return QCoreApplication::translate("DataSetList", "対象ファイル群");
        case LimitColumn:
            return QCoreApplication::translate("DataSetList", "同時実行");
        case LastRunColumn:
            return QCoreApplication::translate("DataSetList", "前回の実行");
    }
    return {};
}

}  // namespace tav
