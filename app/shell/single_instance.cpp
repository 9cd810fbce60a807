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
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace tav {

namespace {

// A later start sends "come forward DISPLAY"; the first instance answers "forward" when it is
// on that display (and comes forward) or "elsewhere ITS_DISPLAY". A start that gets no
// answer within the bound (a first instance stopped, flooded, or without an event loop)
// says it could not reach it: it never takes silence for an answer.
constexpr std::string_view kComeForward = "come forward";
constexpr std::string_view kForward = "forward\n";
constexpr std::string_view kElsewhere = "elsewhere ";
constexpr std::size_t kMaxRequest = 256;  // a peer that sends more is dropped
constexpr int kAcceptPauseMs = 200;       // after accept failed for want of descriptors

void say(const std::string& line) { std::fprintf(stderr, "TAV: %s\n", line.c_str()); }

int remaining_ms(double until) {
    const double left = (until - platform::monotonic_seconds()) * 1000.0;
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

// Sends request on a connected socket and reads the answer's line, until until.
bool exchange(int fd, const std::string& request, double until, std::string& answer) {
    std::size_t sent = 0;
    while (sent < request.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, remaining_ms(until)) != 1) return false;
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    answer.clear();
    while (answer.find('\n') == std::string::npos && answer.size() < kMaxRequest) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, remaining_ms(until)) != 1) return false;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t newline = answer.find('\n');
    if (newline == std::string::npos) return false;
    answer.resize(newline + 1);
    return true;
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

std::string SingleInstance::current_display() {
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland)
        return std::string("wayland:") + wayland;
    const char* x = std::getenv("DISPLAY");
    if (x == nullptr) return {};
    std::string display = x;
    // ":0" and ":0.0" are one display: the screen after the point does not count.
    const std::size_t colon = display.rfind(':');
    const std::size_t point = display.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && point != std::string::npos) display.resize(point);
    return display;
}

SingleInstance::Answer SingleInstance::ask_to_come_forward() {
    // The first instance may still be starting (its socket not bound yet), or not take the
    // connection at all (stopped, or its backlog full): tried again until the bound.
    const double until = platform::monotonic_seconds() + kReachMs / 1000.0;
    const std::string request = std::string(kComeForward) + " " + display_ + "\n";
    while (platform::monotonic_seconds() < until) {
        const int fd = platform::connect_local(socket_path_, remaining_ms(until));
        if (fd >= 0) {
            std::string reply;
            const bool answered = exchange(fd, request, until, reply);
            close(fd);
            if (!answered) return Answer::None;
            if (reply == kForward) return Answer::ComeForward;
            if (reply.starts_with(kElsewhere)) {
                other_display_ =
                    reply.substr(kElsewhere.size(), reply.size() - 1 - kElsewhere.size());
                return Answer::Elsewhere;
            }
            return Answer::None;
        }
        platform::sleep_milliseconds(std::min(50, remaining_ms(until)));
    }
    return Answer::None;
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
            const Answer answer = ask_to_come_forward();
            if (answer == Answer::Elsewhere) {
                say("another TAV of this folder is running on display " + other_display_ +
                    "; it keeps this folder's files, so this start ends");
                return -3;
            }
            say(answer == Answer::ComeForward
                    ? "another TAV of this folder is running and has been brought forward"
                    : "another TAV of this folder is running but could not be reached");
            return answer == Answer::ComeForward ? -2 : -1;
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
        const std::string line = connection->received.substr(0, newline);
        if (line.starts_with(kComeForward)) {
            // What follows is the later start's display.
            std::string display = line.substr(kComeForward.size());
            if (!display.empty() && display.front() == ' ') display.erase(0, 1);
            const bool here = display.empty() || display_.empty() || display == display_;
            const std::string reply =
                here ? std::string(kForward) : std::string(kElsewhere) + display_ + "\n";
            if (here && on_come_forward) on_come_forward();
            // A peer that does not read its answer loses it; the first instance never waits.
            [[maybe_unused]] const ssize_t sent =
                send(connection->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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
