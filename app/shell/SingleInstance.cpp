// SPDX-License-Identifier: MIT
#include "SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "HandOverMessage.hpp"
#include "PeerCredentials.hpp"
#include "PrivateDirectory.hpp"

namespace falbrin::app {
namespace {

bool peerIsThisUser(const QLocalSocket& socket) {
    const std::optional<unsigned> peer = handover::peerUserId(static_cast<int>(socket.socketDescriptor()));
    return peer && *peer == handover::currentUserId();
}

int remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

SingleInstance::SingleInstance(std::optional<std::filesystem::path> directory, Limits limits)
    : directory_(std::move(directory)), limits_(limits) {
    if (directory_) {
        socketPath_ = QFile::decodeName(QByteArray::fromStdString((*directory_ / "falbrin.socket").string()));
    }
}

SingleInstance::~SingleInstance() { stopListening(); }

bool SingleInstance::directoryIsPrivate() const {
    return directory_ && handover::checkPrivateDirectory(*directory_, handover::currentUserId()) ==
                             handover::DirectoryCheck::privateToUser;
}

bool SingleInstance::handOver(const std::vector<std::filesystem::path>& files, int timeoutMs) const {
    if (!directoryIsPrivate()) {
        return false;
    }
    std::string request;
    try {
        request = handover::encodeRequest(files);
    } catch (const std::invalid_argument&) {
        return false;  // this launch opens the file itself
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(remaining(deadline)) || !peerIsThisUser(socket)) {
        return false;
    }
    socket.write(request.data(), static_cast<qint64>(request.size()));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining(deadline))) {
            return false;
        }
    }
    // Only the answer says that the window took the files; a window that is closing gives none.
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remaining(deadline))) {
            return false;
        }
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == handover::acknowledgement;
}

bool SingleInstance::listen() {
    if (server_ || !directoryIsPrivate()) {
        return server_ != nullptr;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(limits_.connections);
    if (!server->listen(socketPath_)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            return false;
        }
        // Nobody answers on a socket that is in use: it was left behind by an instance that died.
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(500)) {
            return false;
        }
        QLocalServer::removeServer(socketPath_);
        if (!server->listen(socketPath_)) {
            return false;
        }
    }
    server_ = std::move(server);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::stopListening() {
    if (!server_) {
        return;
    }
    // The connections are the server's children: closing and deleting it drops them unanswered.
    server_->close();
    server_.reset();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_ >= limits_.connections || !peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        // The parser lives as long as the socket; the counter drops when the socket goes.
        auto parser = std::make_shared<handover::RequestParser>();
        socket->setReadBufferSize(static_cast<qint64>(handover::maximumRequestBytes));
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        QTimer::singleShot(limits_.requestTime, socket, drop);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, parser, drop] {
            const QByteArray bytes = socket->readAll();
            switch (parser->feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
            case handover::RequestParser::State::incomplete:
                return;
            case handover::RequestParser::State::invalid:
                drop();
                return;
            case handover::RequestParser::State::complete:
                break;
            }
            const std::vector<std::filesystem::path> files = parser->files();
            socket->write(&handover::acknowledgement, 1);
            socket->flush();
            socket->disconnectFromServer();
            socket->deleteLater();
            if (onFiles) {
                onFiles(files);
            }
        });
    }
}

}  // namespace falbrin::app
