// A host for the engine in tests: a job block over owned texts, callbacks that record what
// they were called with and answer as the test says, and the engine's trace as records.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/support.h"
#include "helpers/trace.h"
#include "veda1.h"

namespace job_test {

using Record = tav_test::TraceRecord;
using tav_test::trace_records;

enum class Kind { Entry, Launch, Error };

// One callback call as the host saw it.
struct Call {
    Kind kind;
    uint16_t version;
    void* block;                // second argument
    int phase;                  // entry and launch callbacks
    long number;                // entry number, file number; the error sub-code
    std::optional<long> value;  // file-loop result, launch result (phase 2); the message
    uint32_t user_value;
    std::string command_line;  // launch calls: the Job's line, when the test reads it
};

using Answer = std::function<int16_t(const Call&)>;

struct Host {
    std::vector<Call> calls;
    Answer entry_answer = [](const Call&) { return int16_t{1}; };
    Answer launch_answer = [](const Call&) { return int16_t{1}; };
    Answer error_answer = [](const Call&) { return int16_t{-1}; };
    // Reads the command line of the Job in launch calls (set by tests that link the Job).
    std::function<std::string(void*)> read_line;
    // Lets a test write through the addresses an entry or launch callback receives.
    std::function<void(const Call&, void* a3, void* a4, void* a5)> poke;
    int started = 0;  // launches that the platform accepted

    std::vector<Call> of(Kind kind) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
};

inline Host* g_host = nullptr;

inline int16_t entry_cb(uint16_t version, void* job, void* a3, void* a4, void* a5, uint32_t a6,
                        uint32_t user) {
    Call c{Kind::Entry,  version, job, *static_cast<uint16_t*>(a3), *static_cast<int16_t*>(a4),
           std::nullopt, user,    {}};
    if (a5 != nullptr) c.value = *static_cast<int8_t*>(a5);
    EXPECT_EQ(a6, 0u);
    if (c.phase == 1) {
        EXPECT_EQ(a5, nullptr);
    }
    g_host->calls.push_back(c);
    if (g_host->poke) g_host->poke(c, a3, a4, a5);
    return g_host->entry_answer(c);
}

inline int16_t launch_cb(uint16_t version, void* job, void* a3, void* a4, void* a5, uint32_t a6,
                         uint32_t user) {
    Call c{Kind::Launch, version, job, *static_cast<uint16_t*>(a3), *static_cast<uint32_t*>(a4),
           std::nullopt, user,    {}};
    if (a5 != nullptr) {
        c.value = *static_cast<int32_t*>(a5);
        if (*c.value >= 32) ++g_host->started;
    }
    EXPECT_EQ(a6, 0u);
    if (c.phase == 1) {
        EXPECT_EQ(a5, nullptr);
    }
    if (g_host->read_line) c.command_line = g_host->read_line(job);
    g_host->calls.push_back(c);
    if (g_host->poke) g_host->poke(c, a3, a4, a5);
    return g_host->launch_answer(c);
}

inline int16_t error_cb(uint16_t version, void* block, void* a3, void* a4, void* a5, uint32_t a6,
                        uint32_t user) {
    Call c{Kind::Error, version, block, 0, *static_cast<int32_t*>(a3), *static_cast<uint16_t*>(a4),
           user,        {}};
    EXPECT_EQ(a5, nullptr);
    EXPECT_EQ(a6, 0u);
    g_host->calls.push_back(c);
    return g_host->error_answer(c);
}

inline int16_t never_called(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) {
    ADD_FAILURE() << "the spare callback was called";
    return -1;
}

// A job block over texts it owns; the target group stays writable for the engine.
struct Block {
    std::string program = TAV_RECORDER_PATH;
    std::string slots[6];
    std::vector<char> group;
    std::string separator = ";";
    JobParams params{};

    explicit Block(const std::string& target_group, Host& host) {
        g_host = &host;
        set_group(target_group);
        params.version = 1;
        params.buffer_size = 2048;
        params.attr_mask = 0x27;
        params.launch_callback = launch_cb;
        params.entry_callback = entry_cb;
        params.spare_callback = never_called;
        params.error_callback = error_cb;
        params.user_value = 0xC0FFEE;
        point();
    }
    void set_group(const std::string& text) {
        group.assign(text.begin(), text.end());
        group.push_back(0);
    }
    void point() {
        params.program = program.c_str();
        // The block is packed: its fields are assigned, never reached through pointers.
        params.cmd_slot_1 = slots[0].c_str();
        params.cmd_slot_2 = slots[1].c_str();
        params.cmd_slot_3 = slots[2].c_str();
        params.cmd_slot_4 = slots[3].c_str();
        params.cmd_slot_5 = slots[4].c_str();
        params.cmd_slot_6 = slots[5].c_str();
        params.target_group = group.data();
        params.separator = separator.c_str();
    }
    uint8_t run() {
        point();
        return TAV(&params);
    }
    std::string group_text() const { return group.data(); }
    int entry_count() const { return params.entry_count; }  // a copy: the field is unaligned
};

// Points the recorder at a log of its own for this test.
class RecorderLog {
public:
    RecorderLog() : path_(dir_.path() + "/recorder.log") {
        setenv("RECORDER_LOG", path_.c_str(), 1);
    }
    // Every recorded argv without argv[0], once count copies have written.
    std::vector<std::vector<std::string>> runs(int count) const {
        std::vector<std::vector<std::string>> log;
        // Started programs run on their own; wait for them to have written, not for a time.
        for (int i = 0; i < 6000; ++i) {
            try {
                if (std::filesystem::exists(path_)) log = tav_test::read_recorder_log(path_);
            } catch (const std::exception&) {
                log.clear();  // a record half-way written
            }
            if (static_cast<int>(log.size()) >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (auto& argv : log)
            if (!argv.empty()) argv.erase(argv.begin());
        return log;
    }
    const std::string& path() const { return path_; }

private:
    tav_test::TempDir dir_;
    std::string path_;
};

}  // namespace job_test
