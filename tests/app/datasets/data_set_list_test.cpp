// The list of data sets on real files: what each row shows, and that it follows TAV.DAT and
// TAV.LOG when they are written, appended, replaced or made.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/datasets/data_set_list.h"
#include "app/store/dataset.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using tav::DataSetListModel;

tav::DataSetRecord record(int number, const char* title, const char* program, int limit) {
    tav::DataSetRecord r{};
    r.number = static_cast<int16_t>(number);
    tav::init_data_set(r);
    tav::set_field_text(r.title, platform::cp932(title));
    tav::set_field_text(r.program, program);
    tav::set_field_text(r.target_group, "/data/*.txt");
    r.max_running = static_cast<int16_t>(limit);
    return r;
}

std::string records(std::initializer_list<tav::DataSetRecord> list) {
    std::string bytes;
    for (const tav::DataSetRecord& r : list)
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    return bytes;
}

QDateTime at(int hour, int minute) { return QDateTime(QDate(2026, 12, 20), QTime(hour, minute)); }

std::string run_lines(int data_set, const char* title, const QDateTime& start, const char* end) {
    tav::runlog::LaunchLine l;
    l.seq = 1;
    l.data_set = data_set;
    l.start = start;
    l.pid = 4242;
    l.launch = 4242;
    l.exit_status = std::string(end).starts_with("failed") ? 3 : 0;
    l.signal = 0;
    l.runtime = 0.5;
    l.file = "/data/a.txt";
    l.command = "prog /data/a.txt";
    std::string text =
        tav::runlog::format_run_line(data_set, QString::fromUtf8(title), start) + "\n";
    text += tav::runlog::format_launch(l) + "\n";
    if (*end) text += std::string("# end\t") + end + "\n";
    return text;
}

std::string header() { return std::string(tav::runlog::kHeaderLine) + "\n"; }

QString cell(const DataSetListModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.index(row, column).data(role).toString();
}

class DataSetListTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir.path() + "/" + name; }
    // Waits through the model's readings (the watcher's notices come through the event loop,
    // one change may give several) until cell shows expected; the bound only guards against
    // a hang.
    bool reread_until(DataSetListModel& model, int row, int column, const QString& expected) {
        QSignalSpy spy(&model, &DataSetListModel::reloaded);
        while (cell(model, row, column) != expected)
            if (!spy.wait(20000)) return false;
        return true;
    }
    tav_test::TempDir dir;
};

TEST_F(DataSetListTest, ShowsEveryStoredDataSetWithItsLastRun) {
    // Limits out of range show as a run uses them: below 0 none, above 999 as 999.
    tav_test::write_bytes(path("TAV.DAT"), records({record(1, "変換", "/usr/bin/conv", -7),
                                                    record(2, "圧縮", "/usr/bin/gzip", 4),
                                                    record(3, "予備", "", 5000)}));
    tav_test::write_bytes(path("TAV.LOG"),
                          header() + run_lines(1, "変換", at(8, 0), "done\t1\t0\t1\t0\t0") +
                              run_lines(3, "予備", at(8, 30), "") +
                              run_lines(1, "変換", at(9, 15), "failed\t1\t0\t0\t1\t0"));
    // The settings allow two data sets: the third record is not offered.
    DataSetListModel model(path("TAV.DAT"), path("TAV.LOG"), 2);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), DataSetListModel::ColumnCount);
    struct Row {
        const char* number;
        const char* title;
        const char* program;
        const char* limit;
        const char* last_run;
    };
    const Row rows[] = {{"1", "変換", "/usr/bin/conv", "制限なし", "失敗 2026-12-20 09:15"},
                        {"2", "圧縮", "/usr/bin/gzip", "4", "未実行"}};
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(model, r, DataSetListModel::NumberColumn), rows[r].number);
        EXPECT_EQ(cell(model, r, DataSetListModel::TitleColumn), QString::fromUtf8(rows[r].title));
        EXPECT_EQ(cell(model, r, DataSetListModel::ProgramColumn), rows[r].program);
        EXPECT_EQ(cell(model, r, DataSetListModel::TargetColumn), "/data/*.txt");
        EXPECT_EQ(cell(model, r, DataSetListModel::LimitColumn), QString::fromUtf8(rows[r].limit));
        EXPECT_EQ(cell(model, r, DataSetListModel::LastRunColumn),
                  QString::fromUtf8(rows[r].last_run));
    }
    EXPECT_EQ(model.index(1, DataSetListModel::TitleColumn).data(DataSetListModel::kNumberRole), 2);
    // The counts of the last run, in the tool tip.
    EXPECT_EQ(cell(model, 0, DataSetListModel::LastRunColumn, Qt::ToolTipRole),
              QString::fromUtf8("起動 1、起動失敗 0、正常終了 0、異常終了 1、実行中 0"));
    ASSERT_TRUE(model.newest_run().has_value());
    EXPECT_EQ(model.newest_run()->number, 1);
    // More data sets allowed: the third shows, its run still without an end.
    model.set_count(3);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(cell(model, 2, DataSetListModel::LimitColumn), "999");
    EXPECT_EQ(cell(model, 2, DataSetListModel::LastRunColumn),
              QString::fromUtf8("実行中または中断 2026-12-20 08:30"));
}

TEST_F(DataSetListTest, FollowsTheDataFileAndTheLogAsTheyAreWritten) {
    tav_test::write_bytes(path("TAV.DAT"), records({record(1, "one", "/bin/true", 0)}));
    DataSetListModel model(path("TAV.DAT"), path("TAV.LOG"), 5);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(cell(model, 0, DataSetListModel::LastRunColumn), QString::fromUtf8("未実行"));
    EXPECT_FALSE(model.newest_run().has_value());

    // The editor writes a record in place, and one behind the end.
    {
        std::fstream out(path("TAV.DAT"), std::ios::binary | std::ios::in | std::ios::out);
        const std::string bytes =
            records({record(1, "renamed", "/bin/true", 2), record(2, "two", "/bin/false", 0)});
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(reread_until(model, 1, DataSetListModel::TitleColumn, "two"));
    EXPECT_EQ(cell(model, 0, DataSetListModel::TitleColumn), "renamed");
    EXPECT_EQ(cell(model, 0, DataSetListModel::LimitColumn), "2");

    // The log is made by the first run (only its folder was watched) ...
    tav_test::write_bytes(path("TAV.LOG"), header() + run_lines(2, "two", at(10, 0), ""));
    EXPECT_TRUE(reread_until(model, 1, DataSetListModel::LastRunColumn,
                             QString::fromUtf8("実行中または中断 2026-12-20 10:00")));
    // ... grows as the run goes on ...
    {
        std::ofstream out(path("TAV.LOG"), std::ios::binary | std::ios::app);
        out << "# end\tdone\t1\t0\t1\t0\t0\n";
    }
    EXPECT_TRUE(reread_until(model, 1, DataSetListModel::LastRunColumn,
                             QString::fromUtf8("終了 2026-12-20 10:00")));
    // ... and is replaced by a new file when it rotates.
    tav_test::write_bytes(path("TAV.LOG.new"),
                          header() + run_lines(1, "renamed", at(11, 5), "stopped\t1\t0\t1\t0\t0"));
    std::filesystem::rename(path("TAV.LOG"), path("TAV.LOG.1"));
    std::filesystem::rename(path("TAV.LOG.new"), path("TAV.LOG"));
    EXPECT_TRUE(reread_until(model, 0, DataSetListModel::LastRunColumn,
                             QString::fromUtf8("停止 2026-12-20 11:05")));
    EXPECT_EQ(model.newest_run()->number, 1);
}

TEST_F(DataSetListTest, MissingOrShortFilesGiveTheRecordsThereAre) {
    DataSetListModel none(path("TAV.DAT"), path("TAV.LOG"), 3);
    EXPECT_EQ(none.rowCount(), 0);
    // A torn last record is not listed.
    tav_test::write_bytes(path("TAV.DAT"),
                          records({record(1, "whole", "/bin/true", 0)}) + std::string(100, 'x'));
    EXPECT_TRUE(reread_until(none, 0, DataSetListModel::TitleColumn, "whole"));
    EXPECT_EQ(none.rowCount(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
