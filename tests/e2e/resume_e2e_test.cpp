// Resumes end to end through the built program: TAV --resume N after a run with failing,
// killed, refused and never-started files starts exactly those (a script records each file it
// is started for), a second resume starts nothing, the dry run of a resume, bad input, and
// the order of the files in a run and in its dry run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/runlog/log_reader.h"
#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
using tav_test::Outcome;

class ResumeTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    void SetUp() override {
        record_path = at("started.txt");
        setenv("RESUME_RECORD", record_path.c_str(), 1);
        // Records its file, then ends as the file says: a status, or killed.
        script = dir.file("job.sh",
                          "#!/bin/sh\n"
                          "echo \"$1\" >> \"$RESUME_RECORD\"\n"
                          "read s < \"$1\"\n"
                          "case \"$s\" in kill) kill -9 $$ ;; *) exit \"$s\" ;; esac\n");
        chmod(script.c_str(), 0755);
        time_limit_seconds = 60;
    }
    // jobs/NAME.job holding how each ends; data set 1 over them, one program at a time.
    void jobs(const std::vector<std::pair<std::string, std::string>>& ends) {
        for (const auto& [name, how] : ends) dir.file("jobs/" + name + ".job", how + "\n");
    }
    void data_set(bool error_check, int16_t wait_type = 2, const std::string& options = "") {
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, script);
        tav::set_field_text(r.target_group, at("jobs") + "/*.job");
        r.wait_type = wait_type;
        r.no_error_check = error_check ? 0 : 1;
        r.max_running = 1;
        write_records({r});
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\n" + options);
    }
    // The files started since the last call, by name without the folder, in order.
    Names started() {
        std::istringstream in(tav_test::read_bytes(record_path));
        Names names;
        for (std::string line; std::getline(in, line);) names.push_back(fs::path(line).stem());
        fs::remove(record_path);
        return names;
    }
    static bool mentions(const Outcome& o, const std::string& text) {
        return o.messages.find(text) != std::string::npos;
    }

    std::string record_path, script;
};

TEST_F(ResumeTest, EachResumeStartsExactlyWhatDidNotSucceed) {
    struct Case {
        const char* what;
        bool error_check;
        int16_t wait_type;
        bool refused;  // the program cannot be started in the first run
        Names first, resumed;
    };
    const std::vector<Case> cases = {
        {"failing and killed files", false, 2, false, {"a", "b", "c", "d", "e"}, {"b", "d"}},
        // The run fails at b: c, d and e never started.
        {"a run that failed", true, 2, false, {"a", "b"}, {"b", "c", "d", "e"}},
        // "続行しますか？" answered "No" (no terminal) after the first file.
        {"a stopped run", false, 0, false, {"a"}, {"b", "c", "d", "e"}},
        {"refused launches", false, 2, true, {}, {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("jobs"));
        fs::remove(at("TAV.LOG"));
        jobs({{"a", "0"}, {"b", "3"}, {"c", "0"}, {"d", "kill"}, {"e", "0"}});
        data_set(c.error_check, c.wait_type);
        if (c.refused) chmod(script.c_str(), 0644);
        run({"1"});
        EXPECT_EQ(started(), c.first);
        chmod(script.c_str(), 0755);

        // Everything succeeds now; the resume takes only what had not.
        jobs({{"b", "0"}, {"d", "0"}});
        data_set(c.error_check);
        const Outcome resumed = run({"--resume", "1"});
        EXPECT_EQ(resumed.status, 0) << resumed.messages;
        EXPECT_EQ(started(), c.resumed);
        const std::size_t skipped = 5 - c.resumed.size();
        if (skipped > 0)
            EXPECT_TRUE(mentions(resumed, "、スキップ " + std::to_string(skipped)))
                << resumed.messages;
        else
            EXPECT_FALSE(mentions(resumed, "スキップ")) << resumed.messages;

        const Outcome again = run({"--resume=1"});
        EXPECT_EQ(again.status, 0) << again.messages;
        EXPECT_EQ(started(), Names{});
        EXPECT_TRUE(
            mentions(again, "起動 0、起動失敗 0、正常終了 0、異常終了 0、実行中 0、スキップ 5"))
            << again.messages;

        // The log holds the full run and two resumes of it, each saying which run it resumes.
        const auto runs = tav::runlog::read_runs(at("TAV.LOG"));
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[2].resume_of, "");
        EXPECT_EQ(runs[1].resume_of, runs[2].start_field);
        EXPECT_EQ(runs[0].resume_of, runs[2].start_field);
        EXPECT_TRUE(runs[0].rows.empty()) << "skipped files are no launches";
    }
}

TEST_F(ResumeTest, FilesAddedSinceTheRunAreStartedAndGoneOnesAreNot) {
    jobs({{"a", "0"}, {"b", "3"}, {"c", "3"}});
    data_set(false);
    run({"1"});
    started();
    fs::remove(at("jobs/c.job"));
    jobs({{"b", "0"}, {"n", "0"}});
    const Outcome o = run({"--resume", "1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(started(), (Names{"b", "n"}));
}

TEST_F(ResumeTest, TheDryRunOfAResumeShowsWhatItWouldStart) {
    jobs({{"a", "0"}, {"b", "3"}, {"c", "0"}});
    data_set(false);
    run({"1"});
    started();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--resume", "1", "--dry-run"},
          std::vector<std::string>{"-n", "--resume", "1"}}) {
        const Outcome o = run(arguments);
        EXPECT_EQ(o.status, 0) << o.messages;
        EXPECT_EQ(started(), Names{}) << "a dry run starts nothing";
        EXPECT_EQ(o.messages.find("a.job"), std::string::npos) << o.messages;
        EXPECT_NE(o.messages.find(at("jobs/b.job")), std::string::npos) << o.messages;
        EXPECT_TRUE(mentions(o, "# ファイル数: 1 件")) << o.messages;
        EXPECT_TRUE(mentions(o, "# スキップ: 2 件")) << o.messages;
    }
}

TEST_F(ResumeTest, BadInputRunsNothing) {
    jobs({{"a", "0"}});
    data_set(false);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    const std::vector<Case> usage = {
        {{"--resume"}, 2, "--resume にはデータセット番号が必要です"},
        {{"--resume="}, 2, "--resume にはデータセット番号が必要です"},
        {{"--resume", "-n"}, 2, "--resume にはデータセット番号が必要です"},
        {{"--resume", "0"}, 2, "有効なデータセット番号は 1 だけです"},
        {{"--resume", "2"}, 2, "有効なデータセット番号は 1 だけです"},
        {{"--resume", "x"}, 2, "有効なデータセット番号は 1 だけです"},
        {{"--resume", "1", "2"}, 2, "余分な引数があります: 2"},
        // No run of data set 1 in TAV.LOG yet.
        {{"--resume", "1"}, 1, "実行ログにデータセット 1 の実行の記録がありません。"},
        {{"--resume", "1", "-n"}, 1, "実行ログにデータセット 1 の実行の記録がありません。"},
    };
    for (const Case& c : usage) {
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.arguments.front() << " " << o.messages;
        if (c.status == 2) {
            EXPECT_TRUE(mentions(o, "コマンドライン引数が不正です")) << o.messages;
        }
        EXPECT_TRUE(mentions(o, c.says)) << o.messages;
    }
    EXPECT_EQ(started(), Names{});
    EXPECT_FALSE(fs::exists(at("TAV.LOG")));

    // With the log switched off a resume says that it needs it, even with a log from before.
    run({"1"});
    started();
    data_set(false, 2, "flag_not_log1=1\r\n");
    const Outcome off = run({"--resume", "1"});
    EXPECT_EQ(off.status, 1);
    EXPECT_TRUE(mentions(off, "失敗分の再実行には実行ログが必要です。")) << off.messages;
    EXPECT_EQ(started(), Names{});
}

TEST_F(ResumeTest, ARunAndItsDryRunGoInNameOrder) {
    const Names names = {"img10", "IMG1", "img2", "Img02", "b", "A", "a.b", "表", "ア"};
    for (const std::string& name : names) dir.file("jobs/" + name + ".job", "0\n");
    data_set(false);
    // "a.b.job" before "A.job": after "a." the "b" comes before the "j".
    const Names expected = {"a.b", "A", "b", "IMG1", "Img02", "img2", "img10", "ア", "表"};
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(started(), expected);
    const Outcome dry = run({"-n", "1"});
    Names listed;
    std::istringstream in(dry.messages);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            listed.push_back(fs::path(line.substr(line.find(at("jobs")))).stem());
    EXPECT_EQ(listed, expected);
}

}  // namespace
