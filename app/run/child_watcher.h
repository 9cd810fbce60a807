// Watches the programs that a run started, by process id: learns how each ended (exit status
// or signal) and how long it ran, counts the ones still running, reaps every one, waits until
// fewer than N run, and ends a program that outlives its time limit. No busy loop: a SIGCHLD
// handler wakes the event loop through a pipe, and only the watched ids are reaped (never
// another part of the program's children). Every host call goes through the platform layer.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tav {

struct ChildEnd {
    pid_t pid = 0;
    std::optional<int> exit_status;  // empty when a signal ended the program, or unknown
    int signal = 0;                  // the signal that ended it, 0 when none
    bool known = true;       // false: the program was reaped by someone else, its end is unknown
    double runtime = 0;      // seconds from the start given to watch()
    bool timed_out = false;  // it was asked to end at its time limit
};

class ChildWatcher : public QObject {
    Q_OBJECT
public:
    // How long a program asked to end at its time limit (SIGTERM) has before it is killed.
    static constexpr double kGraceSeconds = 5.0;

    explicit ChildWatcher(QObject* parent = nullptr);
    // The programs still running are no longer reported; they are still reaped as they end.
    // What is left of a group already asked to end at its time limit is killed now.
    ~ChildWatcher() override;
    ChildWatcher(const ChildWatcher&) = delete;
    ChildWatcher& operator=(const ChildWatcher&) = delete;

    // Seconds on the clock that watch() and runtime use (monotonic).
    static double now();
    // Wakes every wait of the watchers; safe in a signal handler.
    static void wake_from_signal();

    // Watches a started program; started_at on now()'s clock, now when not given. With a
    // time limit (seconds, above 0) the program leads a process group of its own: once it has
    // run that long its group gets SIGTERM, and SIGKILL kGraceSeconds later while any of it
    // is left.
    void watch(pid_t pid, std::optional<double> started_at = std::nullopt, double time_limit = 0);
    int running() const;
    std::vector<pid_t> running_ids() const;
    // Groups asked to end at their time limit of which something is still left.
    int groups_ending() const;
    // Reaps what has ended and reports it through ended(), and applies the time limits; never
    // waits.
    void collect();
    // Stops watching the programs still running (they are reaped, unreported, as they end);
    // gives their ids.
    std::vector<pid_t> release_all();
    // Sends signal_number to the group of every running program that leads one (those with a
    // time limit).
    void signal_own_groups(int signal_number);

    // Waits until fewer than limit of the watched programs run. wait_for_events blocks until
    // at least one event has been processed (an ended program or a time limit wakes it);
    // empty, the wait processes no events. stop is asked after every pass; true ends the wait
    // at once. True when fewer than limit run, false when stop ended the wait.
    bool wait_until_fewer(int limit, const std::function<bool()>& stop,
                          const std::function<void()>& wait_for_events);
    // Waits until no watched program runs and no group is left ending; as above.
    bool wait_until_all_ended(const std::function<bool()>& stop,
                              const std::function<void()>& wait_for_events);
    // Processes events until at least one has come (the usual wait_for_events).
    static void process_events_waiting();

signals:
    void ended(const tav::ChildEnd& end);

private:
    friend class ChildReaper;
    struct TimeLimit {
        double end_at = 0;    // when it is asked to end
        double kill_at = -1;  // when what is left of it is killed; -1 not asked yet
        bool leader_gone = false;
    };
    void report(ChildEnd end);
    // Signals the groups whose time has come; schedules the timer for the next deadline.
    void apply_time_limits();
    // Seconds to the next deadline of a time limit, or a negative value when none.
    double seconds_to_next_deadline() const;
    bool wait_until(const std::function<bool()>& done, const std::function<bool()>& stop,
                    const std::function<void()>& wait_for_events);

    int running_ = 0;
    std::unordered_map<pid_t, TimeLimit> limits_;  // by the group's leader
    QTimer deadline_timer_;
};

}  // namespace tav
