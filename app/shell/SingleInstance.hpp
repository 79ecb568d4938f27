// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace falbrin::app {

/// One window per user: the first launch listens on a per-user local socket; a later launch hands
/// its files to it over that socket and exits. Files travel as absolute paths, one per line, UTF-8.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// The socket of this user: in the user's runtime folder where there is one, otherwise a name
    /// that carries the user id.
    [[nodiscard]] static QString defaultSocketName();

    explicit SingleInstance(QString socketName = defaultSocketName());
    ~SingleInstance() override;

    /// Sends `files` to a running instance. True when one took them.
    [[nodiscard]] bool handOver(const QStringList& files, int timeoutMs = 2000) const;

    /// Starts listening; a stale socket left by a crashed instance is replaced. False when the
    /// socket cannot be created.
    bool listen();

    /// Called on the main thread with the files another launch handed over (maybe none).
    std::function<void(const QStringList& files)> onFiles;

private:
    void accept();

    QString socketName_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace falbrin::app
