// SPDX-License-Identifier: MIT
#include "SingleInstance.hpp"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace falbrin::app {
namespace {

constexpr qint64 maximumMessage = 1 << 20;  // a hand-over never needs more; cap what a peer can make us hold

}  // namespace

QString SingleInstance::defaultSocketName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return QDir(runtime).filePath(QStringLiteral("falbrin.socket"));
    }
#if defined(Q_OS_UNIX)
    return QStringLiteral("falbrin-%1").arg(::getuid());
#else
    return QStringLiteral("falbrin-") + qEnvironmentVariable("USERNAME");
#endif
}

SingleInstance::SingleInstance(QString socketName) : socketName_(std::move(socketName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList& files, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message;
    for (const QString& file : files) {
        message += QDir::cleanPath(QDir::current().absoluteFilePath(file)).toUtf8();
        message += '\n';
    }
    message += '\n';  // an empty line ends the message, so the receiver knows it has all of it
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // Wait until the receiver has read it and closed, so this launch exits only after the hand-over.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketName_)) {
        if (server_->serverError() != QAbstractSocket::AddressInUseError) {
            return false;
        }
        // Nobody answers on a socket that is in use: it was left behind by an instance that died.
        QLocalSocket probe;
        probe.connectToServer(socketName_);
        if (probe.waitForConnected(500)) {
            return false;
        }
        QLocalServer::removeServer(socketName_);
        if (!server_->listen(socketName_)) {
            return false;
        }
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maximumMessage) {
                socket->disconnectFromServer();
                return;
            }
            const QByteArray buffered = socket->peek(socket->bytesAvailable());
            if (!buffered.endsWith("\n\n") && buffered != "\n") {
                return;  // not complete yet
            }
            const QByteArray message = socket->readAll();
            QStringList files;
            for (const QByteArray& line : message.split('\n')) {
                if (!line.isEmpty()) {
                    files << QString::fromUtf8(line);
                }
            }
            socket->disconnectFromServer();
            if (onFiles) {
                onFiles(files);
            }
        });
    }
}

}  // namespace falbrin::app
