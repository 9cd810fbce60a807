/*
 * Lets the first start in a program folder carry on and turns later starts into a request to it.
 * The lock decides who is first, and the local socket only carries the request. check() takes the
 * lock and then either listens or connects as a client; serve_one() answers on the listening side
 * from the event loop.
 */
#include "app/shell/windows/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

namespace tav {

namespace {

// The newline is part of the protocol: the receiver waits for a whole line and compares it with
// the newline included.
constexpr char kComeForward[] = "come forward\n";
constexpr int kConnectMs = 1000;

void say(const std::string& line) { std::fprintf(stderr, "TAV: %s\n", line.c_str()); }

}  // namespace

SingleInstance::SingleInstance(const QString& program_folder, QObject* parent)
    : QObject(parent), folder_(program_folder) {}

SingleInstance::~SingleInstance() = default;

// Needs socket_path_ to be set. True means that a connection was made, not that the other side has
// acted. The waits are needed because the socket is local to this function and would otherwise be
// destroyed before the text is sent.
bool SingleInstance::ask_to_come_forward() {
    QLocalSocket socket;
    socket.connectToServer(socket_path_);
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.write(kComeForward);
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    // The disconnect may already have completed at once; waiting is only meaningful while it is
    // still pending.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
    return true;
}

// Zero means "go on starting", which also covers an unavailable lock and a socket that cannot
// listen: neither stops the program.
int16_t SingleInstance::check() {
    switch (lock_.take(folder_.toStdString())) {
        case InstanceLock::State::Unavailable:
            say("starting without the single-instance check: " + lock_.why());
            return 0;
        case InstanceLock::State::HeldByAnother: {
            socket_path_ = QString::fromStdString(lock_.socket_path());
            // The first instance may still be starting: give its socket a moment to appear.
            bool answered = false;
            // Each failed attempt waits up to 1000 ms for the connection and then pauses 100 ms,
            // so ten of them take at most about 11 seconds.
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
    socket_path_ = QString::fromStdString(lock_.socket_path());
    server_ = new QLocalServer(this);
    // Must be set before listen, which creates the socket with access for the current user only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an instance that ended abnormally: the lock says it is gone.
    QLocalServer::removeServer(socket_path_);
    if (!server_->listen(socket_path_)) {
        say("a later start cannot bring this one forward: " + server_->errorString().toStdString());
        return 0;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve_one);
    return 0;
}

void SingleInstance::serve_one() {
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data can arrive in pieces; an incomplete line stays buffered until the next
            // readyRead. The callback is tested at each request, so it may be assigned after
            // check().
            while (socket->canReadLine()) {
                if (socket->readLine() == kComeForward && on_come_forward) on_come_forward();
            }
        });
    }
}

}  // namespace tav
