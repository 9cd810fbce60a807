// Watches the programs that a run started, by process id: learns how each ended (exit status
// or signal) and how long it ran, counts the ones still running, reaps every one, and waits
// until fewer than N run. No busy loop: a SIGCHLD handler wakes the event loop through a
// pipe, and only the watched ids are reaped (never another part of the program's children).
#pragma once

#include <sys/types.h>

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace tav {

struct ChildEnd {
    pid_t pid = 0;
    std::optional<int> exit_status;  // empty when a signal ended the program, or unknown
    int signal = 0;                  // the signal that ended it, 0 when none
    bool known = true;   // false: the program was reaped by someone else, its end is unknown
    double runtime = 0;  // seconds from the start given to watch()
};

class ChildWatcher : public QObject {
    Q_OBJECT
public:
    explicit ChildWatcher(QObject* parent = nullptr);
    // The programs still running are no longer reported; they are still reaped as they end.
    ~ChildWatcher() override;
    ChildWatcher(const ChildWatcher&) = delete;
    ChildWatcher& operator=(const ChildWatcher&) = delete;

    // Seconds on the clock that watch() and runtime use (monotonic).
    static double now();

    // Watches a started program; started_at on now()'s clock, now when not given.
    void watch(pid_t pid, std::optional<double> started_at = std::nullopt);
    int running() const;
    std::vector<pid_t> running_ids() const;
    // Reaps what has ended and reports it through ended(); never waits.
    void collect();
    // Stops watching the programs still running (they are reaped, unreported, as they end);
    // gives their ids.
    std::vector<pid_t> release_all();

    // Waits until fewer than limit of the watched programs run. wait_for_events blocks until
    // at least one event has been processed (an ended program wakes it); empty, the wait
    // processes no events. stop is asked after every pass; true ends the wait at once.
    // True when fewer than limit run, false when stop ended the wait.
    bool wait_until_fewer(int limit, const std::function<bool()>& stop,
                          const std::function<void()>& wait_for_events);
    // Processes events until at least one has come (the usual wait_for_events).
    static void process_events_waiting();

signals:
    void ended(const tav::ChildEnd& end);

private:
    friend class ChildReaper;
    void report(const ChildEnd& end);
    int running_ = 0;
};

}  // namespace tav
