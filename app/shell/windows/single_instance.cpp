#include "app/shell/windows/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace tav {

namespace {

constexpr char kComeForward[] = "come forward\n";
constexpr int kConnectMs = 1000;

}  // namespace

QString single_instance_name(const QString& application_title) {
    return application_title + "-" + QString::number(getuid());
}

SingleInstance::SingleInstance(const QString& application_title, QObject* parent)
    : QObject(parent), name_(single_instance_name(application_title)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::ask_to_come_forward() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.write(kComeForward);
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
    return true;
}

int16_t SingleInstance::check() {
    // The lock decides who is first, also for two starts at the same moment; the lock of an
    // instance that ended abnormally is stale (its process is gone) and is taken over.
    lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(name_ + ".lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        // The first instance may still be starting: give its socket a moment to appear.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (ask_to_come_forward()) return -2;
            QThread::msleep(100);
        }
        return -1;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A name left over from an instance that ended abnormally.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return -1;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve_one);
    return 0;
}

void SingleInstance::serve_one() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kComeForward && on_come_forward) on_come_forward();
            }
        });
    }
}

}  // namespace tav
