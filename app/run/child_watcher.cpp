#include "app/run/child_watcher.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/platform.h"

namespace tav {

namespace {

int wake_write_fd = -1;
struct sigaction previous_action {};
// Set from signal handlers (any thread), so lock-free. child_signalled: a SIGCHLD came since
// the last look for ended programs. wake_unread: a wake-up byte is in the pipe; while one is,
// no other is written (a launch loop that looks after each start never reads the pipe, and
// its programs' ends then cost no write and no read).
std::atomic<bool> child_signalled{false};
std::atomic<bool> wake_unread{false};
// The child that the last SIGCHLD told of: taken without asking the system which one ended
// (signals that come together tell of one child only, so the others are still looked for).
std::atomic<pid_t> signalled_child{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// A wake-up byte for whoever waits, unless one is there already.
void wake() {
    const char byte = 1;
    if (wake_write_fd < 0 || wake_unread.exchange(true)) return;
    if (::write(wake_write_fd, &byte, 1) < 0) {
    }
}

// Wakes the reaper; keeps a handler that was there before us working.
void on_child_signal(int number, siginfo_t* info, void* context) {
    const int saved = errno;
    if (info != nullptr) signalled_child.store(info->si_pid);
    child_signalled.store(true);
    wake();
    if (previous_action.sa_flags & SA_SIGINFO) {
        if (previous_action.sa_sigaction != nullptr)
            previous_action.sa_sigaction(number, info, context);
    } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(number);
    }
    errno = saved;
}

// The longest a wait without events sleeps before it looks again (a safety net).
constexpr int kLongestPassMs = 1000;

}  // namespace

// The process-wide part: the wake-up pipe, the SIGCHLD handler and every watched id. One for
// the process, since a SIGCHLD handler is one for the process and reaps every child.
class ChildReaper {
public:
    static ChildReaper& instance() {
        static ChildReaper reaper;
        return reaper;
    }

    void ensure_notifier() {
        if (notifier_ || QCoreApplication::instance() == nullptr || pipe_[0] < 0) return;
        notifier_ =
            new QSocketNotifier(pipe_[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier_.data(), &QSocketNotifier::activated, [this] {
            drain();
            reap();
        });
    }

    void add(pid_t pid, ChildWatcher* owner, double started_at) {
        children_[pid] = {owner, started_at};
        // Its end was seen before it was watched (as another's): its wake-up is spent, so it
        // is taken now. Otherwise the wake-up of its end is still to come.
        if (unwatched_ended_.contains(pid)) reap_one(pid);
    }

    void forget_owner(ChildWatcher* owner, std::vector<pid_t>* ids) {
        for (auto& [pid, child] : children_) {
            if (child.owner != owner) continue;
            child.owner = nullptr;
            if (ids != nullptr) ids->push_back(pid);
        }
    }

    std::vector<pid_t> ids_of(const ChildWatcher* owner) const {
        std::vector<pid_t> ids;
        for (const auto& [pid, child] : children_)
            if (child.owner == owner) ids.push_back(pid);
        return ids;
    }

    bool has_notifier() const { return !notifier_.isNull(); }

    // Blocks until a wake-up comes or timeout_ms has passed; a wake-up already there returns
    // at once. What woke it is in the flags set before the byte, which the caller looks at.
    void wait_for_signal(int timeout_ms) {
        if (!wake_unread.load()) platform::wait_readable(pipe_[0], timeout_ms);
        drain();
    }

    void reap() {
        // No SIGCHLD since the last look: no child has ended since (a look made each time
        // would cost two system calls a launch).
        if (pipe_[0] >= 0 && !child_signalled.exchange(false)) return;
        unwatched_ended_.clear();
        std::vector<std::pair<ChildWatcher*, ChildEnd>> ended;
        if (const pid_t told = signalled_child.exchange(0); told > 0) take(told, ended);
        // Ask the system which child ended without taking its status: one of ours is taken
        // at once; another's (not ours to reap) makes us look at each of ours instead.
        for (;;) {
            const int pid = platform::ended_child();
            if (pid == 0) break;
            // Another's child, or no answer at all (-1): each of ours is looked at.
            if (pid < 0 || !children_.contains(pid)) {
                if (pid > 0) unwatched_ended_.insert(pid);
                std::vector<pid_t> all;
                for (const auto& entry : children_) all.push_back(entry.first);
                for (pid_t id : all) take(id, ended);
                break;
            }
            if (!take(pid, ended)) break;
        }
        deliver(ended);
    }

private:
    struct Child {
        ChildWatcher* owner;  // nullptr: reaped without a report
        double started_at;
    };

    ChildReaper() {
        if (!platform::make_wake_pipe(pipe_)) return;
        wake_write_fd = pipe_[1];
        struct sigaction action {};
        action.sa_sigaction = on_child_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        // Replaces an automatic reaping (SA_NOCLDWAIT), which would take the statuses away.
        ::sigaction(SIGCHLD, &action, &previous_action);
    }

    // Empties the pipe (a short read has); a wake-up after it writes a byte again. Ended
    // programs are told by child_signalled, set before the wake-up is written.
    void drain() {
        if (pipe_[0] < 0) return;
        char buffer[256];
        while (::read(pipe_[0], buffer, sizeof buffer) == static_cast<ssize_t>(sizeof buffer)) {
        }
        wake_unread.store(false);
    }

    void reap_one(pid_t pid) {
        std::vector<std::pair<ChildWatcher*, ChildEnd>> ended;
        take(pid, ended);
        deliver(ended);
    }

    // Reaps pid if it has ended; true when it was taken off the list.
    bool take(pid_t pid, std::vector<std::pair<ChildWatcher*, ChildEnd>>& ended) {
        auto it = children_.find(pid);
        if (it == children_.end()) return false;
        platform::ChildStatus status;
        if (!platform::reap_child(pid, status)) return false;  // still running
        ChildEnd end;
        end.pid = pid;
        end.runtime = ChildWatcher::now() - it->second.started_at;
        end.known = status.known;
        if (status.known && status.signal != 0)
            end.signal = status.signal;
        else if (status.known)
            end.exit_status = status.exit_status;
        if (it->second.owner != nullptr) ended.emplace_back(it->second.owner, end);
        children_.erase(it);
        return true;
    }

    // Reports after the list is consistent again: a receiver may start or wait for more.
    static void deliver(const std::vector<std::pair<ChildWatcher*, ChildEnd>>& ended) {
        for (const auto& [owner, end] : ended) owner->report(end);
    }

    int pipe_[2] = {-1, -1};
    QPointer<QSocketNotifier> notifier_;
    std::unordered_map<pid_t, Child> children_;
    std::unordered_set<pid_t> unwatched_ended_;  // ended, not watched, at the last look
};

ChildWatcher::ChildWatcher(QObject* parent) : QObject(parent) {
    ChildReaper::instance().ensure_notifier();
    deadline_timer_.setSingleShot(true);
    deadline_timer_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_timer_, &QTimer::timeout, this, [this] { collect(); });
}

ChildWatcher::~ChildWatcher() {
    ChildReaper::instance().forget_owner(this, nullptr);
    // A group asked to end is never left behind: what remains of it goes now.
    for (const auto& [leader, limit] : limits_)
        if (limit.kill_at >= 0) platform::signal_group(leader, SIGKILL);
}

double ChildWatcher::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ChildWatcher::wake_from_signal() { wake(); }

void ChildWatcher::watch(pid_t pid, std::optional<double> started_at, double time_limit) {
    ChildReaper& reaper = ChildReaper::instance();
    reaper.ensure_notifier();
    const double start = started_at.value_or(now());
    if (time_limit > 0) limits_[pid] = TimeLimit{start + time_limit, -1, false};
    ++running_;
    reaper.add(pid, this, start);
    apply_time_limits();
}

int ChildWatcher::running() const { return running_; }

std::vector<pid_t> ChildWatcher::running_ids() const {
    return ChildReaper::instance().ids_of(this);
}

int ChildWatcher::groups_ending() const {
    int count = 0;
    for (const auto& [leader, limit] : limits_) count += limit.kill_at >= 0 ? 1 : 0;
    return count;
}

void ChildWatcher::collect() {
    ChildReaper::instance().reap();
    apply_time_limits();
}

std::vector<pid_t> ChildWatcher::release_all() {
    std::vector<pid_t> ids;
    ChildReaper::instance().forget_owner(this, &ids);
    running_ = 0;
    // Limits of programs no longer watched no longer apply; groups already asked to end are
    // still ended.
    std::erase_if(limits_, [](const auto& entry) { return entry.second.kill_at < 0; });
    return ids;
}

void ChildWatcher::signal_own_groups(int signal_number) {
    for (const auto& [leader, limit] : limits_)
        if (!limit.leader_gone) platform::signal_group(leader, signal_number);
}

void ChildWatcher::report(ChildEnd end) {
    --running_;
    auto it = limits_.find(end.pid);
    if (it != limits_.end()) {
        end.timed_out = it->second.kill_at >= 0;
        it->second.leader_gone = true;
        // Nothing left to end unless it was asked to and some of its group lives on.
        if (!end.timed_out || !platform::group_alive(end.pid)) limits_.erase(it);
    }
    emit ended(end);
}

void ChildWatcher::apply_time_limits() {
    const double t = now();
    for (auto it = limits_.begin(); it != limits_.end();) {
        TimeLimit& limit = it->second;
        const pid_t leader = it->first;
        if (limit.kill_at < 0 && t >= limit.end_at) {
            limit.kill_at = t + kGraceSeconds;
            if (!platform::signal_group(leader, SIGTERM) && limit.leader_gone) {
                it = limits_.erase(it);
                continue;
            }
        } else if (limit.kill_at >= 0 && t >= limit.kill_at) {
            platform::signal_group(leader, SIGKILL);
            if (limit.leader_gone) {
                it = limits_.erase(it);
                continue;
            }
        } else if (limit.leader_gone && !platform::group_alive(leader)) {
            it = limits_.erase(it);
            continue;
        }
        ++it;
    }
    const double next = seconds_to_next_deadline();
    if (next < 0 || QCoreApplication::instance() == nullptr) {
        deadline_timer_.stop();
        return;
    }
    deadline_timer_.start(static_cast<int>(std::ceil(next * 1000.0)) + 1);
}

double ChildWatcher::seconds_to_next_deadline() const {
    double next = -1;
    const double t = now();
    for (const auto& [leader, limit] : limits_) {
        // A group whose leader is gone is looked at again at its kill time; a pass a second
        // sees it go earlier.
        double at = limit.kill_at >= 0 ? limit.kill_at : limit.end_at;
        if (limit.leader_gone) at = std::min(at, t + kLongestPassMs / 1000.0);
        const double left = std::max(0.0, at - t);
        if (next < 0 || left < next) next = left;
    }
    return next;
}

bool ChildWatcher::wait_until(const std::function<bool()>& done, const std::function<bool()>& stop,
                              const std::function<void()>& wait_for_events) {
    ChildReaper::instance().ensure_notifier();
    for (;;) {
        collect();
        if (done()) return true;
        if (stop && stop()) return false;
        // Events can wake the wait only when the pipe is watched by the event loop; the
        // deadline timer wakes it for a time limit.
        if (wait_for_events && ChildReaper::instance().has_notifier()) {
            wait_for_events();
        } else {
            const double next = seconds_to_next_deadline();
            const int ms = next < 0 ? kLongestPassMs
                                    : std::clamp(static_cast<int>(std::ceil(next * 1000.0)) + 1, 1,
                                                 kLongestPassMs);
            ChildReaper::instance().wait_for_signal(ms);
        }
    }
}

bool ChildWatcher::wait_until_fewer(int limit, const std::function<bool()>& stop,
                                    const std::function<void()>& wait_for_events) {
    return wait_until([this, limit] { return running_ < limit; }, stop, wait_for_events);
}

bool ChildWatcher::wait_until_all_ended(const std::function<bool()>& stop,
                                        const std::function<void()>& wait_for_events) {
    return wait_until([this] { return running_ == 0 && groups_ending() == 0; }, stop,
                      wait_for_events);
}

void ChildWatcher::process_events_waiting() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace tav
