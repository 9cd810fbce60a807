// The run controller without a window and without the engine: a fake engine call drives the
// callbacks through the block it is handed, and re-enters the controller the way a box or a
// wait of a callback would (stop, force stop, a new run, a close).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "platform/platform.h"
#include "run_events.h"

namespace {

using tav::DataSetRecord;
using tav::RunController;

// Calls the block's launch callback as the engine does. The block's own user value goes along,
// because that number is how a callback finds its controller. Phase 1 is the call before a launch,
// phase 2 the one after it.
int16_t launch(const JobParams& block, int16_t phase) {
    return block.launch_callback(1, nullptr, &phase, nullptr, nullptr, 0, block.user_value);
}
int16_t entry(const JobParams& block) {
    int16_t phase = 1;
    return block.entry_callback(1, nullptr, &phase, nullptr, nullptr, 0, block.user_value);
}
// The phase pointer is null here, as in error() below, while a later test hands both callbacks a
// real one; the expected answers are the same either way.
int16_t spare(const JobParams& block) {
    return block.spare_callback(1, nullptr, nullptr, nullptr, nullptr, 0, block.user_value);
}
int16_t error(const JobParams& block) {
    return block.error_callback(1, nullptr, nullptr, nullptr, nullptr, 0, block.user_value);
}

// A data set whose program exists (the recording program; the fake engine never starts it)
// and whose target group names it for the fake engine.
DataSetRecord data_set(const char* name, int16_t wait_type = 9) {
    DataSetRecord record{};
    record.number = 1;
    // The defaults go in before the chosen fields; called later, this could overwrite them.
    tav::init_data_set(record);
    tav::set_field_text(record.title, name);
    // The controller looks for the program before it calls the engine, so this path has to exist.
    // With a missing one the run ends as "program not found" and no script step runs.
    tav::set_field_text(record.program, TAV_RECORDER_PATH);
    tav::set_field_text(record.target_group, name);
    // Type 0 asks after each launch and type 1 waits for wait_seconds. The default 9 asks nothing,
    // so a phase 2 call goes on without a scripted answer.
    record.wait_type = wait_type;
    return record;
}

// The order of the members matters: run is built on context, and ui installs itself in run, so
// each comes after what it uses. Destruction goes the other way round, ui before run.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The controller has already been built on this context when SetUp runs. The tests count
        // on it seeing values set later, here and in their own bodies.
        context.boxes = &boxes;
        context.settings = tav::AppSettings{};
    }
    void TearDown() override {
        EXPECT_TRUE(boxes.boxes.empty()) << "the run reports; it shows nothing itself";
    }

    // The fake engine: records the data set of every call and runs the script of the call.
    uint8_t engine(JobParams& block) {
        const char* group = block.target_group;  // the block is packed: read by value
        // Noted before the step runs, so a step already finds its own call in titles: inside the
        // first step the size is 1.
        titles.emplace_back(group);
        std::function<uint8_t(JobParams&)> step;
        // The title was just added, so call n takes script[n - 1]. A call beyond the end of the
        // script gets an empty step and returns 0. The step is a copy, so a change to script
        // cannot destroy it while it runs.
        if (titles.size() <= script.size()) step = script[titles.size() - 1];
        return step ? step(block) : 0;
    }
    tav::AppContext context;
    tav::ScriptedBoxes boxes;
    std::vector<std::string> titles;
    std::vector<std::function<uint8_t(JobParams&)>> script;
    // The second argument takes the place of the engine. The lambda holds the fixture's address,
    // so the controller must not call it once the fixture is gone.
    RunController run{context, [this](JobParams& block) { return engine(block); }};
    run_test::RunEvents ui{run};
};

// One script step sees both sides of a stop: launch, entry and spare answer 1 before it and 0
// after it, while error answers -1 both times.
TEST_F(ControllerTest, CallbacksReachTheirOwnControllerAndAnswerStopOnceItIsRequested) {
    RunController other{context, [](JobParams&) { return uint8_t{0}; }};
    ASSERT_NE(run.user_value(), 0u);
    ASSERT_NE(run.user_value(), other.user_value());
    EXPECT_EQ(RunController::find(run.user_value()), &run);
    EXPECT_EQ(RunController::find(other.user_value()), &other);
    other.request_stop();  // the other controller's stop is not this run's

    script = {[&](JobParams& block) {
        // The braces make a copy, since the assertion takes its arguments by reference and a
        // reference cannot be bound to a member of a packed block.
        EXPECT_EQ(uint32_t{block.user_value}, run.user_value());
        EXPECT_EQ(launch(block, 1), 1);
        EXPECT_EQ(launch(block, 2), 1);
        EXPECT_EQ(entry(block), 1);
        EXPECT_EQ(spare(block), 1);
        EXPECT_EQ(error(block), -1);
        run.request_stop();
        EXPECT_TRUE(run.run_in_progress()) << "a stop ends the run at the engine's pace";
        EXPECT_EQ(launch(block, 1), 0);
        EXPECT_EQ(launch(block, 2), 0);
        EXPECT_EQ(entry(block), 0);
        EXPECT_EQ(spare(block), 0);
        EXPECT_EQ(error(block), -1);
        return uint8_t{0};
    }};
    run.run_command(data_set("first"));
    EXPECT_EQ(titles, std::vector<std::string>{"first"});
    EXPECT_FALSE(run.stop_requested()) << "the next run starts without the stop";
    // The stop of the other controller was asked for before this run. Starting and ending a run
    // here must not clear it.
    EXPECT_TRUE(other.stop_requested());
    EXPECT_EQ(ui.count("ended"), 1u);
}

// A callback can carry the number of a controller that no longer exists. The lookup must then find
// nothing and the answer must be stop, instead of a call into a destroyed object.
TEST_F(ControllerTest, CallbackOfAControllerThatIsGoneAnswersStop) {
    uint32_t gone = 0;
    {
        RunController temporary{context, [](JobParams&) { return uint8_t{0}; }};
        gone = temporary.user_value();
    }
    EXPECT_EQ(RunController::find(gone), nullptr);
    RunController later{context, [](JobParams&) { return uint8_t{0}; }};
    EXPECT_NE(later.user_value(), gone) << "numbers are not reused";
    // 0 is tried as well because no controller may have it as its number. Launch, entry and spare
    // answer 0 for both values, and error keeps its -1.
    for (uint32_t value : {gone, uint32_t{0}}) {
        int16_t phase = 1;
        EXPECT_EQ(tav::launch_callback(1, nullptr, &phase, nullptr, nullptr, 0, value), 0);
        EXPECT_EQ(tav::entry_callback(1, nullptr, &phase, nullptr, nullptr, 0, value), 0);
        EXPECT_EQ(tav::spare_callback(1, nullptr, &phase, nullptr, nullptr, 0, value), 0);
        EXPECT_EQ(tav::error_callback(1, nullptr, &phase, nullptr, nullptr, 0, value), -1);
    }
}

// The two phase 2 calls use up the two answers in turn: yes gives 1, no gives 0. The phase 1 call
// must leave both answers in place.
TEST_F(ControllerTest, ConfirmationWaitAsksAfterTheLaunchOnly) {
    ui.answers = {true, false};
    script = {[&](JobParams& block) {
        EXPECT_EQ(launch(block, 1), 1);
        EXPECT_TRUE(ui.questions.empty());
        EXPECT_EQ(launch(block, 2), 1);
        EXPECT_EQ(launch(block, 2), 0);
        return uint8_t{0};
    }};
    run.run_command(data_set("asks", 0));
    // No file view without a job: the question names no file.
    EXPECT_EQ(ui.questions, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ui.count("ended"), 1u);
}

TEST_F(ControllerTest, WithoutSomeoneToAskTheQuestionStopsTheRun) {
    // The fixture has already installed ui, so it is taken out again here. With nobody to ask, the
    // answer counts as no, and the empty list of questions shows that ui was not used.
    run.set_questions(nullptr);
    script = {[&](JobParams& block) {
        EXPECT_EQ(launch(block, 2), 0);
        return uint8_t{0};
    }};
    run.run_command(data_set("asks", 0));
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ControllerTest, WaitAfterLaunchFollowsTheRecordOfTheRunningCall) {
    // The command-line run hands in a record of its own: its question counts, not the wait
    // of the controller's record (a timed wait of 0 seconds by default).
    ASSERT_EQ(int{run.record().wait_type}, 1);
    DataSetRecord own = data_set("own", 0);
    ui.answers = {true};
    script = {[&](JobParams& block) {
        EXPECT_EQ(launch(block, 2), 1);
        return uint8_t{0};
    }};
    EXPECT_TRUE(run.run_checked(own));
    EXPECT_EQ(ui.questions.size(), 1u);
    // run_checked reports the call and its outcome only. "accepted" and "released" belong to
    // run_command, which puts them around the same three events.
    EXPECT_EQ(ui.events, (std::vector<std::string>{"call", "returned", "ended"}));
    EXPECT_EQ(titles, std::vector<std::string>{"own"});

    // A timed wait of the running record lasts its seconds and lets events through.
    DataSetRecord timed = data_set("timed", 1);
    timed.wait_seconds = 1;
    // Appended, not assigned: titles already holds "own", so the next call looks for the second
    // step.
    script.push_back([&](JobParams& block) {
        const double start = platform::monotonic_seconds();
        EXPECT_EQ(launch(block, 2), 1);
        EXPECT_GE(platform::monotonic_seconds() - start, 1.0);
        return uint8_t{0};
    });
    EXPECT_TRUE(run.run_checked(timed));
    EXPECT_GT(ui.processed, 1);
}

TEST_F(ControllerTest, RunShowsItsStateDuringTheCallAndItsOutcomeAfter) {
    struct Case {
        uint8_t engine_result;
        const char* outcome;
    };
    const Case cases[] = {{0, "ended"}, {1, "ended"}, {2, "ended"}, {255, "failed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine result " << int(c.engine_result));
        ui.events.clear();
        // The fake engine picks its step by the size of titles. Without this, the second case
        // would look for script[1], find none, and skip the checks inside the step.
        titles.clear();
        const DataSetRecord chosen = data_set("state");
        script = {[&](JobParams&) {
            EXPECT_TRUE(run.run_in_progress());
            EXPECT_TRUE(run.engine_call_active());
            // All bytes are compared, so during the call the controller's record has to be the
            // chosen one in full and not just in its title.
            EXPECT_EQ(std::memcmp(&run.record(), &chosen, sizeof chosen), 0);
            return c.engine_result;
        }};
        run.run_command(chosen);
        EXPECT_EQ(titles.size(), 1u);
        EXPECT_FALSE(run.run_in_progress());
        EXPECT_FALSE(run.engine_call_active());
        EXPECT_EQ(ui.events, (std::vector<std::string>{"accepted", "call", "returned", c.outcome,
                                                       "released"}));
    }
}

TEST_F(ControllerTest, MissingProgramIsRefusedBeforeTheEngine) {
    DataSetRecord record = data_set("missing");
    tav::set_field_text(record.program, "/nowhere/at/all");
    run.run_command(record);
    EXPECT_TRUE(titles.empty());
    // "released" follows "accepted" even when the engine is not called, so whoever reacts to the
    // first also gets the second.
    EXPECT_EQ(ui.events, (std::vector<std::string>{"accepted", "program not found", "released"}));
}

// No force stop has been given, so the inner run_command is turned down at once and not held for
// later. The outer run keeps its record and is the only one to reach the engine.
TEST_F(ControllerTest, SecondRunDuringARunIsRefusedAndLeavesTheRunningRecord) {
    script = {[&](JobParams&) {
        run.run_command(data_set("second"));
        EXPECT_EQ(tav::field_text(run.record().title), "first");
        EXPECT_FALSE(run.run_held());
        return uint8_t{0};
    }};
    run.run_command(data_set("first"));
    EXPECT_EQ(titles, std::vector<std::string>{"first"});
    EXPECT_EQ(ui.count("run refused"), 1u);
}

TEST_F(ControllerTest, ForceStopFreesAtOnceAndHoldsARunChosenMeanwhileUntilTheCallReturns) {
    context.settings.allow_force_stop = 1;
    script = {[&](JobParams& block) {
                  // A force stop separates two states that otherwise go together: the run is no
                  // longer in progress, but the engine call is still active. The stop request has
                  // to stay set so that the callbacks of that call keep answering 0.
                  run.force_stop();
                  EXPECT_FALSE(run.run_in_progress());
                  EXPECT_TRUE(run.stop_requested());
                  EXPECT_TRUE(run.engine_call_active());
                  EXPECT_EQ(ui.events.back(), "released") << "free at once";
                  EXPECT_EQ(launch(block, 1), 0);
                  run.run_command(data_set("second"));
                  EXPECT_TRUE(run.run_held());
                  EXPECT_EQ(titles.size(), 1u) << "nothing runs inside the stopped call";
                  EXPECT_EQ(tav::field_text(run.record().title), "first");
                  // A third run while the second is held is refused.
                  run.run_command(data_set("third"));
                  EXPECT_EQ(ui.count("run refused"), 1u);
                  return uint8_t{0};
              },
              [&](JobParams& block) {
                  EXPECT_FALSE(run.stop_requested()) << "the held run starts without the stop";
                  EXPECT_EQ(launch(block, 1), 1);
                  EXPECT_EQ(tav::field_text(run.record().title), "second");
                  return uint8_t{0};
              }};
    run.run_command(data_set("first"));
    EXPECT_EQ(titles, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(run.run_held());
    EXPECT_FALSE(run.engine_call_active());
    // The first run is released twice, once by the force stop and once after its call has
    // returned, so a listener has to accept a second release. The second run is accepted only
    // after that, so the two calls do not overlap.
    EXPECT_EQ(ui.events, (std::vector<std::string>{"accepted", "call", "released", "run refused",
                                                   "returned", "ended", "released", "accepted",
                                                   "call", "returned", "ended", "released"}));
}

TEST_F(ControllerTest, ForceStopsInARowRunEveryHeldRunInTurn) {
    context.settings.allow_force_stop = 1;
    auto stop_and_hold = [&](const char* next) {
        // next is captured by value because the parameter is gone by the time the step runs.
        return [&, next](JobParams&) {
            run.force_stop();
            run.run_command(data_set(next));
            return uint8_t{0};
        };
    };
    // Two steps serve three calls. The third call has no step, so it returns 0, holds no further
    // run and ends the chain.
    script = {stop_and_hold("second"), stop_and_hold("third")};
    run.run_command(data_set("first"));
    EXPECT_EQ(titles, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(ui.count("ended"), 3u);
    EXPECT_FALSE(run.run_held());
}

// Without a force stop a close is refused, not put off: nothing is pending and no close comes due
// later. Once the run is over the same request is allowed.
TEST_F(ControllerTest, CloseDuringARunIsRefusedWithItsMessage) {
    script = {[&](JobParams&) {
        EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Refused);
        EXPECT_FALSE(run.close_pending());
        return uint8_t{0};
    }};
    run.run_command(data_set("first"));
    EXPECT_EQ(ui.count("close refused"), 1u);
    EXPECT_EQ(ui.closes_due, 0);
    EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Allowed);
}

TEST_F(ControllerTest, CloseAfterAForceStopIsDueOnceTheCallHasReturned) {
    context.settings.allow_force_stop = 1;
    script = {[&](JobParams&) {
        run.force_stop();
        EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Deferred);
        EXPECT_TRUE(run.close_pending());
        run.force_stop();  // freeing the menus again inside the call does not close yet
        EXPECT_EQ(ui.closes_due, 0);
        return uint8_t{0};
    }};
    run.run_command(data_set("first"));
    EXPECT_EQ(ui.closes_due, 1);
    EXPECT_EQ(ui.count("close refused"), 0u);
    // Only the end of the list matters here: the close is announced after the outcome and after
    // the release. A close in the middle of the call would show up earlier.
    const std::vector<std::string> tail(ui.events.end() - 3, ui.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ended", "released", "close"}));
    // The announcement only says that a close can be tried again; the answer still comes from a
    // new request, which the next test sees refused.
    EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Allowed);
    EXPECT_FALSE(run.close_pending());
}

// The first step leaves both a held run and a deferred close behind. The close is announced before
// the held run calls the engine, so the second step already counts one and its own request meets a
// run in progress.
TEST_F(ControllerTest, DeferredCloseRefusedByTheHeldRunIsDropped) {
    context.settings.allow_force_stop = 1;
    script = {[&](JobParams&) {
                  run.force_stop();
                  run.run_command(data_set("second"));
                  EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Deferred);
                  return uint8_t{0};
              },
              [&](JobParams&) {
                  // The close now due is made by the window inside this run's box loop.
                  EXPECT_EQ(ui.closes_due, 1);
                  EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Refused);
                  // The refusal also clears the deferred request, otherwise the close would come
                  // due a second time after this run.
                  EXPECT_FALSE(run.close_pending());
                  return uint8_t{0};
              }};
    run.run_command(data_set("first"));
    EXPECT_EQ(titles, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ui.closes_due, 1) << "told it cannot close, so it does not close later";
    EXPECT_EQ(ui.count("close refused"), 1u);
}

}  // namespace
