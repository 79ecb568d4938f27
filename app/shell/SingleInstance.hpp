// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLocalServer>
#include <QObject>

namespace falbrin::app {

/// One window per user: the first launch listens on a local socket in a folder private to the
/// user; a later launch hands its files to it there and exits. Both sides check that the other end
/// runs as the same user. Without a private folder, or when the running window does not answer,
/// a launch opens a window of its own. The request's format is in HandOverMessage.hpp.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// What the listener holds at most for all the launches talking to it at once: `connections`
    /// requests of at most handover::maximumRequestBytes each (with the defaults about 1 MiB, parsed and unparsed).
    struct Limits {
        int connections = 8;                          // more are closed at once, unanswered
        std::chrono::milliseconds requestTime{3000};  // a connection silent or slow for longer is dropped
    };

    /// The socket "falbrin.socket" in `directory` (see handover::socketDirectory); none: never
    /// hands over, never listens.
    explicit SingleInstance(std::optional<std::filesystem::path> directory, Limits limits);
    explicit SingleInstance(std::optional<std::filesystem::path> directory)
        : SingleInstance(std::move(directory), Limits{}) {}
    ~SingleInstance() override;

    /// Sends `files` (absolute paths, at most handover::maximumFiles) to the running window and
    /// waits, at most `timeoutMs` in all, for it to take them. True only when it answered that it
    /// did; false when the folder is not private, nobody listens, the listener runs as another
    /// user, or it did not answer.
    [[nodiscard]] bool handOver(const std::vector<std::filesystem::path>& files, int timeoutMs = 2000) const;

    /// Starts listening; a socket left by an instance that died is replaced. False when the folder
    /// is not private (it is checked again here) or the socket cannot be made.
    bool listen();

    /// Stops taking files at once: the socket goes, and launches still talking to it get no
    /// answer, so they open their own window. Called when the window starts closing.
    void stopListening();

    [[nodiscard]] bool isListening() const noexcept { return server_ != nullptr; }
    /// Connections currently open on the listener.
    [[nodiscard]] int connectionCount() const noexcept { return connections_; }

    /// Called on the main thread with the files another launch handed over (maybe none).
    std::function<void(const std::vector<std::filesystem::path>& files)> onFiles;

private:
    [[nodiscard]] bool directoryIsPrivate() const;
    void accept();

    std::optional<std::filesystem::path> directory_;
    QString socketPath_;
    Limits limits_;
    std::unique_ptr<QLocalServer> server_;
    int connections_ = 0;
};

}  // namespace falbrin::app
