// SPDX-License-Identifier: MIT
#include "SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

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

#if defined(Q_OS_UNIX)
namespace {

struct UnixAddress {
    sockaddr_un address{};
    bool fits = false;

    explicit UnixAddress(const std::filesystem::path& path) {
        address.sun_family = AF_UNIX;
        const std::string& bytes = path.native();
        fits = bytes.size() < sizeof address.sun_path;
        if (fits) {
            std::memcpy(address.sun_path, bytes.c_str(), bytes.size() + 1);
        }
    }
    [[nodiscard]] const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&address); }
};

/// Whether something listens on the socket at `address` (a connection is taken into its queue at
/// once, whether or not it is ever accepted).
bool someoneListens(const UnixAddress& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return true;  // cannot tell: leave the socket alone
    }
    const bool answered = ::connect(probe, address.get(), sizeof address.address) == 0;
    ::close(probe);
    return answered;
}

/// A socket bound and listening at `path`, or -1. bind() never replaces a file that exists, so a
/// live window's socket is never taken over; one that nobody listens on is left by a window that
/// died, and is replaced.
int bindListeningSocket(const std::filesystem::path& path, int backlog) {
    const UnixAddress address(path);
    if (!address.fits) {
        return -1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        if (::bind(fd, address.get(), sizeof address.address) == 0 && ::listen(fd, backlog) == 0) {
            return fd;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE || attempt > 0 || someoneListens(address)) {
            return -1;
        }
        ::unlink(path.c_str());
    }
    return -1;
}

}  // namespace
#endif

bool SingleInstance::listen() {
    if (server_ || !directoryIsPrivate()) {
        return server_ != nullptr;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setMaxPendingConnections(limits_.connections);
#if defined(Q_OS_UNIX)
    const int fd = bindListeningSocket(*directory_ / "falbrin.socket", 64);
    if (fd < 0) {
        return false;
    }
    if (!server->listen(static_cast<qintptr>(fd))) {
        ::close(fd);
        return false;
    }
#else
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) {
        return false;
    }
#endif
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
