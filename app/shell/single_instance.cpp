#include "app/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tav {

namespace {

// A later start sends "come forward DISPLAY"; the first instance answers "forward" when it is
// on that display (and comes forward) or "elsewhere ITS_DISPLAY". A start of an older TAV
// sends no display and gets no answer read; an older first instance answers nothing.
constexpr std::string_view kComeForward = "come forward";
constexpr std::string_view kForward = "forward\n";
constexpr std::string_view kElsewhere = "elsewhere ";
constexpr int kConnectMs = 1000;
// How long a later start waits for the answer (an older first instance gives none).
constexpr int kAnswerMs = 500;
constexpr std::size_t kMaxRequest = 256;  // a peer that sends more is dropped

void say(const std::string& line) { std::fprintf(stderr, "TAV: %s\n", line.c_str()); }

bool fill_address(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string received;
    ~Connection() {
        notifier.reset();
        if (fd >= 0) close(fd);
    }
};

SingleInstance::SingleInstance(const QString& program_folder, QObject* parent)
    : QObject(parent), folder_(program_folder) {}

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
    sockaddr_un address{};
    if (!fill_address(socket_path_, address)) return Answer::None;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Answer::None;
    // A first instance that does not take the connection must not hold this start up.
    timeval bound{kConnectMs / 1000, (kConnectMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    Answer answer = Answer::None;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = std::string(kComeForward) + " " + display_ + "\n";
        pollfd writable{fd, POLLOUT, 0};
        const bool told = poll(&writable, 1, kConnectMs) == 1 &&
                          send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(request.size());
        if (told) {
            answer = Answer::ComeForward;  // also when an older first instance says nothing
            std::string reply;
            pollfd readable{fd, POLLIN, 0};
            char buffer[128];
            while (reply.find('\n') == std::string::npos && reply.size() < kMaxRequest &&
                   poll(&readable, 1, kAnswerMs) == 1) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                reply.append(buffer, static_cast<std::size_t>(n));
            }
            if (reply.starts_with(kElsewhere) && reply.find('\n') != std::string::npos) {
                other_display_ =
                    reply.substr(kElsewhere.size(), reply.find('\n') - kElsewhere.size());
                answer = Answer::Elsewhere;
            }
        }
    }
    close(fd);
    return answer;
}

bool SingleInstance::listen(std::string& why) {
    sockaddr_un address{};
    if (!fill_address(socket_path_, address)) {
        why = socket_path_ + ": the name is too long for a local socket";
        return false;
    }
    // A socket left by an instance that ended abnormally: the lock says it is gone.
    unlink(socket_path_.c_str());
    // The folder is the user's alone (the lock checked it), so the socket is bound in place.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool ok = fd >= 0 &&
                    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    chmod(socket_path_.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 16) == 0;
    if (!ok) {
        why = socket_path_ + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    listener_ = fd;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->thread() == QThread::currentThread()) {
        listener_notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read);
        connect(listener_notifier_, &QSocketNotifier::activated, this, &SingleInstance::serve_one);
    }
    return true;
}

int16_t SingleInstance::check() {
    switch (lock_.take(folder_.toStdString())) {
        case InstanceLock::State::Unavailable:
            say("starting without the single-instance check: " + lock_.why());
            return 0;
        case InstanceLock::State::HeldByAnother: {
            socket_path_ = lock_.socket_path();
            // The first instance may still be starting: give its socket a moment to appear.
            Answer answer = Answer::None;
            for (int attempt = 0; attempt < 10 && answer == Answer::None; ++attempt) {
                answer = ask_to_come_forward();
                if (answer == Answer::None) QThread::msleep(100);
            }
            if (answer == Answer::Elsewhere) {
                say("another TAV of this folder is running on display " + other_display_ +
                    "; it keeps this folder's files, so this start ends");
                return -3;
            }
            say(answer == Answer::ComeForward
                    ? "another TAV of this folder is running and has been brought forward"
                    : "another TAV of this folder is running");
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
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Connection* raw = connection.get();
        connect(connection->notifier.get(), &QSocketNotifier::activated, this,
                [this, raw] { read_from(raw); });
        connections_.push_back(std::move(connection));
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
            continue;
        }
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        break;
    }
    std::size_t newline;
    while ((newline = connection->received.find('\n')) != std::string::npos) {
        const std::string line = connection->received.substr(0, newline + 1);
        connection->received.erase(0, newline + 1);
        if (!line.starts_with(kComeForward)) continue;
        // What follows is the later start's display; none from an older TAV.
        std::string display = line.substr(kComeForward.size());
        if (!display.empty() && display.back() == '\n') display.pop_back();
        if (!display.empty() && display.front() == ' ') display.erase(0, 1);
        const bool here = display.empty() || display_.empty() || display == display_;
        const std::string reply =
            here ? std::string(kForward) : std::string(kElsewhere) + display_ + "\n";
        // A peer that does not read its answer loses it; the first instance never waits.
        [[maybe_unused]] const ssize_t sent =
            send(connection->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (here && on_come_forward) on_come_forward();
    }
    if (!ended && connection->received.size() <= kMaxRequest) return;
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    if (it != connections_.end()) {
        // Not deleted inside its own notifier's signal.
        (*it)->notifier->setEnabled(false);
        (*it)->notifier.release()->deleteLater();
        connections_.erase(it);
    }
}

}  // namespace tav
