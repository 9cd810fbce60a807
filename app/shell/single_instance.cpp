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
#include <cstring>

namespace tav {

namespace {

constexpr char kComeForward[] = "come forward\n";
constexpr int kConnectMs = 1000;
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

bool SingleInstance::ask_to_come_forward() const {
    sockaddr_un address{};
    if (!fill_address(socket_path_, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A first instance that does not take the connection must not hold this start up.
    timeval bound{kConnectMs / 1000, (kConnectMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    bool told = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd writable{fd, POLLOUT, 0};
        told = poll(&writable, 1, kConnectMs) == 1 &&
               send(fd, kComeForward, sizeof kComeForward - 1, MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(sizeof kComeForward - 1);
    }
    close(fd);
    return told;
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
            bool answered = false;
            for (int attempt = 0; attempt < 10 && !answered; ++attempt) {
                answered = ask_to_come_forward();
                if (!answered) QThread::msleep(100);
            }
            say(answered ? "another TAV of this folder is running and has been brought forward"
                         : "another TAV of this folder is running");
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
        if (line == kComeForward && on_come_forward) on_come_forward();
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
