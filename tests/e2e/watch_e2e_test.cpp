// Watching end to end through the built program (TAV --watch N): files that arrive are
// launched once each when complete, changed files again, a program's named output never,
// a burst each once; a watched folder that goes away ends the watch; SIGTERM ends it with
// the log complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class WatchTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    void SetUp() override {
        fs::create_directories(at("in"));
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\nflag_not_mes1=1\r\n"
                  "watch_settle1=1\r\n");
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    // Starts TAV with the arguments in the background, output into stderr.txt.
    void start(const std::vector<std::string>& arguments) {
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int err = open(at("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(err, 1);
            dup2(err, 2);
            alarm(120);  // a hang shows as a failure
            std::vector<std::string> copies = arguments;
            std::vector<char*> argv{const_cast<char*>("TAV")};
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(at("TAV").c_str(), argv.data());
            _exit(127);
        }
    }
    // Waits until TAV has ended by itself (or the guard runs out); its status, or minus the
    // signal that ended it.
    std::optional<int> wait_for_end(std::chrono::seconds guard = 30s) {
        const auto until = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    std::optional<int> stop(int signal = SIGTERM) {
        kill(pid_, signal);
        return wait_for_end();
    }
    // Launches per file name, once the recorder has at least count of them.
    std::map<std::string, int> launched(std::size_t count, int guard_ms = 20000) {
        std::map<std::string, int> per_file;
        for (const auto& argv : tav_test::wait_for_recorder_log(log, count, guard_ms))
            for (const std::string& a : argv)
                if (a.starts_with(at("in"))) {
                    ++per_file[fs::path(a).filename().string()];
                    break;  // the target file; a linked name may follow
                }
        return per_file;
    }
    std::size_t launch_count() const { return launches().size(); }
    // A file written and closed in one go, outside the folder first when moved in.
    void put(const std::string& name, const std::string& text = "x") {
        tav_test::write_bytes(at("in/" + name), text);
    }
    // Waits until the watch has begun (its first pass is over): the log's run line is there.
    void wait_until_watching() {
        for (int i = 0; i < 2000; ++i) {
            if (tav_test::read_bytes(at("TAV.LOG")).find("\twatch") != std::string::npos &&
                tav_test::read_bytes(at("stderr.txt")).empty())
                break;
            std::this_thread::sleep_for(5ms);
        }
        // The folders are watched right after the run line is written.
        std::this_thread::sleep_for(200ms);
    }
    pid_t pid_ = -1;
};

TEST_F(WatchTest, ArrivingFilesRunOnceWhenCompleteAndChangedOnesAgain) {
    put("f1.txt");
    put("f2.txt");
    write_records({recorder_set(1, at("in") + "/*.txt")});
    start({"--watch", "1"});
    EXPECT_EQ(launched(2), (std::map<std::string, int>{{"f1.txt", 1}, {"f2.txt", 1}}));
    wait_until_watching();

    put("a.txt", "written and closed");
    tav_test::write_bytes(at("b.tmp"), "moved in");
    fs::rename(at("b.tmp"), at("in/b.txt"));
    put("c.dat");  // matches no entry
    {
        // Written in several bursts before it is closed: one launch, after the close.
        const int fd = open(at("in/slow.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(write(fd, "part\n", 5), 5);
            std::this_thread::sleep_for(50ms);
        }
        close(fd);
    }
    std::ofstream(at("in/f1.txt"), std::ios::app) << "changed";
    chmod(at("in/f2.txt").c_str(), 0600);  // attributes only: not run again
    auto per_file = launched(6);
    std::this_thread::sleep_for(1500ms);  // nothing more may come (the settling time is 1 s)
    per_file = launched(6);
    EXPECT_EQ(per_file,
              (std::map<std::string, int>{
                  {"f1.txt", 2}, {"f2.txt", 1}, {"a.txt", 1}, {"b.txt", 1}, {"slow.txt", 1}}));
    EXPECT_EQ(stop(SIGTERM), -SIGTERM);
    const std::string log_text = tav_test::read_bytes(at("TAV.LOG"));
    EXPECT_NE(log_text.find("# end\tstopped\t6\t0\t"), std::string::npos) << log_text;
    EXPECT_EQ(std::count(log_text.begin(), log_text.end(), '\n'), 1 + 1 + 6 + 1) << log_text;
}

TEST_F(WatchTest, NewFilesOnlyLeavesTheFilesThatAreThere) {
    put("old.txt");
    write_records({recorder_set(1, at("in") + "/*.txt")});
    start({"--watch-new", "1"});
    wait_until_watching();
    put("new.txt");
    EXPECT_EQ(launched(1), (std::map<std::string, int>{{"new.txt", 1}}));
    EXPECT_EQ(stop(SIGINT), -SIGINT);
    EXPECT_EQ(launch_count(), 1u);
}

TEST_F(WatchTest, AProgramThatWritesItsNamedOutputBesideItsInputDoesNotStartItself) {
    // The program copies its file to the linked name (*/*.bak, after the file) and records.
    dir.file("copy.sh",
             std::string("#!/bin/sh\ncp \"$1\" \"$2\"\nexec ") + TAV_RECORDER_PATH + " \"$@\"\n");
    chmod(at("copy.sh").c_str(), 0755);
    tav::DataSetRecord r = record(1);
    tav::set_field_text(r.program, at("copy.sh"));
    tav::set_field_text(r.target_group, at("in") + "/*.*");
    tav::set_field_text(r.linked_name, "*/*.bak");
    r.use_linked = 1;
    r.linked_position = 3;
    r.wait_type = 2;
    write_records({r});
    start({"--watch", "1"});
    wait_until_watching();
    put("photo.jpg");
    EXPECT_EQ(launched(1), (std::map<std::string, int>{{"photo.jpg", 1}}));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(fs::exists(at("in/photo.bak")));
    EXPECT_EQ(launch_count(), 1u);
    EXPECT_EQ(stop(), -SIGTERM);
}

TEST_F(WatchTest, ABurstOfAThousandFilesIsEachLaunchedOnce) {
    tav::DataSetRecord r = recorder_set(1, at("in") + "/*.txt");
    r.max_running = 8;
    write_records({r});
    start({"--watch", "1"});
    wait_until_watching();
    for (int i = 0; i < 1000; ++i) put("burst" + std::to_string(i) + ".txt");
    auto per_file = launched(1000, 60000);
    std::this_thread::sleep_for(1500ms);
    per_file = launched(1000);
    EXPECT_EQ(per_file.size(), 1000u);
    for (const auto& [name, times] : per_file) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(launch_count(), 1000u);
    EXPECT_EQ(stop(), -SIGTERM);
}

TEST_F(WatchTest, AWatchedFolderThatGoesAwayEndsTheWatchWithItsMessage) {
    write_records({recorder_set(1, at("in") + "/*.txt")});
    start({"--watch", "1"});
    wait_until_watching();
    fs::remove_all(at("in"));
    EXPECT_EQ(wait_for_end(), 0);
    EXPECT_NE(tav_test::read_bytes(at("stderr.txt")).find(at("in")), std::string::npos);
    const std::string log_text = tav_test::read_bytes(at("TAV.LOG"));
    EXPECT_NE(log_text.find("# watch-ended\t" + at("in")), std::string::npos) << log_text;
    // Nothing arrived before the folder went: a watch that found no file.
    EXPECT_NE(log_text.find("# end\tnofile\t0\t"), std::string::npos) << log_text;
}

TEST_F(WatchTest, BadInputIsRefusedBeforeAnythingStarts) {
    write_records({recorder_set(1, at("missing") + "/*.txt")});
    start({"--watch", "1"});
    EXPECT_EQ(wait_for_end(), 1);
    EXPECT_NE(tav_test::read_bytes(at("stderr.txt")).find(at("missing")), std::string::npos)
        << tav_test::read_bytes(at("stderr.txt"));
    start({"--watch", "7"});
    EXPECT_EQ(wait_for_end(), 2);
    start({"--watch"});
    EXPECT_EQ(wait_for_end(), 2);
    EXPECT_EQ(launch_count(), 0u);
}

}  // namespace
