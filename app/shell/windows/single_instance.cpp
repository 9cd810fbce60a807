#include "app/shell/windows/single_instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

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

int16_t SingleInstance::check() {
    {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(kConnectMs)) {
            socket.write(kComeForward);
            socket.waitForBytesWritten(kConnectMs);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(kConnectMs);
            return -2;
        }
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // Nobody answered, so the name is left over from an instance that ended abnormally.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) return -1;
    }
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
