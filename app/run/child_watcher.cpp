#include "app/run/child_watcher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace tav {

namespace {

int wake_write_fd = -1;
struct sigaction previous_action {};

// Wakes the reaper; keeps a handler that was there before us working.
void on_child_signal(int number, siginfo_t* info, void* context) {
    const int saved = errno;
    const char byte = 1;
    if (wake_write_fd >= 0 && ::write(wake_write_fd, &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    if (previous_action.sa_flags & SA_SIGINFO) {
        if (previous_action.sa_sigaction != nullptr)
            previous_action.sa_sigaction(number, info, context);
    } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(number);
    }
    errno = saved;
}

}  // namespace

// The process-wide part: the wake-up pipe, the SIGCHLD handler and every watched id.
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
        QObject::connect(notifier_.data(), &QSocketNotifier::activated, [this] { reap(); });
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

    // Blocks until the handler has signalled (or a second has passed, as a safety net).
    void wait_for_signal() {
        pollfd fd{pipe_[0], POLLIN, 0};
        if (::poll(&fd, 1, 1000) < 0 && errno != EINTR) ::usleep(1000);
    }

    void reap() {
        // No wake-up since the last look: no child has ended since (a look made each time
        // would cost two system calls a launch).
        if (!drain() && pipe_[0] >= 0) return;
        unwatched_ended_.clear();
        std::vector<std::pair<ChildWatcher*, ChildEnd>> ended;
        // Ask the system which child ended without taking its status: one of ours is taken
        // at once; another's (not ours to reap) makes us look at each of ours instead.
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
                break;
            if (!children_.contains(info.si_pid)) {
                unwatched_ended_.insert(info.si_pid);
                std::vector<pid_t> all;
                for (const auto& entry : children_) all.push_back(entry.first);
                for (pid_t pid : all) take(pid, ended);
                break;
            }
            if (!take(info.si_pid, ended)) break;
        }
        deliver(ended);
    }

private:
    struct Child {
        ChildWatcher* owner;  // nullptr: reaped without a report
        double started_at;
    };

    ChildReaper() {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipe_[0] = pipe_[1] = -1;
            return;
        }
        wake_write_fd = pipe_[1];
        struct sigaction action {};
        action.sa_sigaction = on_child_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        // Replaces an automatic reaping (SA_NOCLDWAIT), which would take the statuses away.
        ::sigaction(SIGCHLD, &action, &previous_action);
    }

    // True when a wake-up had come. A short read has emptied the pipe.
    bool drain() {
        char buffer[256];
        bool woken = false;
        for (;;) {
            const ssize_t n = pipe_[0] >= 0 ? ::read(pipe_[0], buffer, sizeof buffer) : -1;
            if (n > 0) woken = true;
            if (n < static_cast<ssize_t>(sizeof buffer)) return woken;
        }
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
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;  // still running
        ChildEnd end;
        end.pid = pid;
        end.runtime = ChildWatcher::now() - it->second.started_at;
        if (r < 0) {
            end.known = false;
        } else if (WIFSIGNALED(status)) {
            end.signal = WTERMSIG(status);
        } else {
            end.exit_status = WEXITSTATUS(status);
        }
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
}

ChildWatcher::~ChildWatcher() { ChildReaper::instance().forget_owner(this, nullptr); }

double ChildWatcher::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ChildWatcher::watch(pid_t pid, std::optional<double> started_at) {
    ChildReaper& reaper = ChildReaper::instance();
    reaper.ensure_notifier();
    ++running_;
    reaper.add(pid, this, started_at.value_or(now()));
}

int ChildWatcher::running() const { return running_; }

std::vector<pid_t> ChildWatcher::running_ids() const {
    return ChildReaper::instance().ids_of(this);
}

void ChildWatcher::collect() { ChildReaper::instance().reap(); }

std::vector<pid_t> ChildWatcher::release_all() {
    std::vector<pid_t> ids;
    ChildReaper::instance().forget_owner(this, &ids);
    running_ = 0;
    return ids;
}

void ChildWatcher::report(const ChildEnd& end) {
    --running_;
    emit ended(end);
}

bool ChildWatcher::wait_until_fewer(int limit, const std::function<bool()>& stop,
                                    const std::function<void()>& wait_for_events) {
    ChildReaper::instance().ensure_notifier();
    for (;;) {
        collect();
        if (running_ < limit) return true;
        if (stop && stop()) return false;
        // Events can wake the wait only when the pipe is watched by the event loop.
        if (wait_for_events && ChildReaper::instance().has_notifier()) {
            wait_for_events();
        } else {
            ChildReaper::instance().wait_for_signal();
        }
    }
}

void ChildWatcher::process_events_waiting() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace tav
