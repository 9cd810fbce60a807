#include "app/shell/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace tav {

namespace {

constexpr char kComeForward[] = "come forward\n";
constexpr char kComing[] = "coming\n";
constexpr std::size_t kMaxRequest = 256;  // a peer that sends more is dropped
constexpr int kAcceptPauseMs = 200;       // after accept failed for want of descriptors

void say(const std::string& line) { std::fprintf(stderr, "TAV: %s\n", line.c_str()); }

int remaining_ms(double until) {
    const double left = (until - platform::monotonic_seconds()) * 1000.0;
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

// Sends the request on a connected socket and waits for the answer, until until.
bool request_answered(int fd, double until) {
    std::size_t sent = 0;
    const std::size_t length = sizeof kComeForward - 1;
    while (sent < length) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, remaining_ms(until)) != 1) return false;
        const ssize_t n = ::send(fd, kComeForward + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < kMaxRequest) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, remaining_ms(until)) != 1) return false;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer == kComing;
}

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string received;
    double opened = 0;  // monotonic seconds
    ~Connection() {
        notifier.reset();
        if (fd >= 0) close(fd);
    }
};

SingleInstance::SingleInstance(std::string program_folder, QObject* parent)
    : QObject(parent), folder_(std::move(program_folder)) {}

SingleInstance::~SingleInstance() {
    connections_.clear();
    delete listener_notifier_;
    if (listener_ >= 0) {
        close(listener_);
        unlink(socket_path_.c_str());  // ours: the lock is still held
    }
}

bool SingleInstance::ask_to_come_forward() const {
    // The first instance may still be starting (its socket not bound yet), or not take the
    // connection at all (stopped, or its backlog full): tried again until the bound.
    const double until = platform::monotonic_seconds() + kReachMs / 1000.0;
    while (platform::monotonic_seconds() < until) {
        const int fd = platform::connect_local(socket_path_, remaining_ms(until));
        if (fd >= 0) {
            const bool answered = request_answered(fd, until);
            close(fd);
            return answered;
        }
        platform::sleep_milliseconds(std::min(50, remaining_ms(until)));
    }
    return false;
}

bool SingleInstance::listen(std::string& why) {
    // The folder is the user's alone (the lock checked it), so the socket is bound in place;
    // a socket left by an instance that ended abnormally goes first (the lock says it is
    // gone).
    listener_ = platform::listen_local(socket_path_, why);
    if (listener_ < 0) return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->thread() == QThread::currentThread()) {
        listener_notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read);
        connect(listener_notifier_, &QSocketNotifier::activated, this, &SingleInstance::serve_one);
        idle_timer_ = new QTimer(this);
        idle_timer_->setInterval(kIdleMs / 4);
        connect(idle_timer_, &QTimer::timeout, this, &SingleInstance::drop_idle);
    }
    return true;
}

int16_t SingleInstance::check() {
    switch (lock_.take(folder_)) {
        case InstanceLock::State::Unavailable:
            say("starting without the single-instance check: " + lock_.why());
            return 0;
        case InstanceLock::State::HeldByAnother: {
            socket_path_ = lock_.socket_path();
            const bool answered = ask_to_come_forward();
            say(answered ? "another TAV of this folder is running and has been brought forward"
                         : "another TAV of this folder is running but could not be reached");
            return answered ? -2 : -1;
        }
        case InstanceLock::State::First:
            break;
    }
    socket_path_ = lock_.socket_path();
    std::string why;
    if (!listen(why)) say("a later start cannot bring this one forward: " + why);
    return 0;
}

void SingleInstance::serve_one() {
    for (;;) {
        const int fd = platform::accept_local(listener_);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // No descriptor left (or another failure): the waiting connection stays, so the
            // notifier would fire at once again. Make room and pause instead of spinning.
            if (!connections_.empty()) drop(connections_.front().get());
            listener_notifier_->setEnabled(false);
            QTimer::singleShot(kAcceptPauseMs, this, [this] {
                if (listener_notifier_ != nullptr) listener_notifier_->setEnabled(true);
            });
            return;
        }
        if (connections_.size() >= kMaxConnections) drop(connections_.front().get());
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->opened = platform::monotonic_seconds();
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Connection* raw = connection.get();
        connect(connection->notifier.get(), &QSocketNotifier::activated, this,
                [this, raw] { read_from(raw); });
        connections_.push_back(std::move(connection));
        if (!idle_timer_->isActive()) idle_timer_->start();
        read_from(raw);  // what has come already
    }
}

void SingleInstance::read_from(Connection* connection) {
    char buffer[128];
    bool ended = false;
    for (;;) {
        const ssize_t n = read(connection->fd, buffer, sizeof buffer);
        if (n > 0) {
            connection->received.append(buffer, static_cast<std::size_t>(n));
            if (connection->received.size() > kMaxRequest) break;
            continue;
        }
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        break;
    }
    const std::size_t newline = connection->received.find('\n');
    if (newline != std::string::npos) {
        if (connection->received.compare(0, newline + 1, kComeForward) == 0) {
            if (on_come_forward) on_come_forward();
            send(connection->fd, kComing, sizeof kComing - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ended = true;  // one request a connection
    }
    if (ended || connection->received.size() > kMaxRequest) drop(connection);
}

void SingleInstance::drop(Connection* connection) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    if (it == connections_.end()) return;
    // Not deleted inside its own notifier's signal.
    (*it)->notifier->setEnabled(false);
    (*it)->notifier.release()->deleteLater();
    connections_.erase(it);
    if (connections_.empty() && idle_timer_ != nullptr) idle_timer_->stop();
}

void SingleInstance::drop_idle() {
    const double now = platform::monotonic_seconds();
    while (!connections_.empty() && now - connections_.front()->opened >= kIdleMs / 1000.0)
        drop(connections_.front().get());
}

}  // namespace tav
