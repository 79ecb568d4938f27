// SPDX-License-Identifier: MIT
#include "DesktopFileBrowser.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>

#include "NativePaths.hpp"

namespace falbrin::app {

DesktopFileBrowser::DesktopFileBrowser()
    : DesktopFileBrowser(QDBusConnection::sessionBus(), [](const QUrl& folder) { QDesktopServices::openUrl(folder); }) {
}

DesktopFileBrowser::DesktopFileBrowser(QDBusConnection bus, OpenFolder openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

QStringList DesktopFileBrowser::itemUris(const std::vector<std::filesystem::path>& files) {
    QStringList uris;
    for (const auto& file : files) {
        uris << QString::fromLatin1(fileUrl(file).toEncoded(QUrl::FullyEncoded));
    }
    return uris;
}

QUrl DesktopFileBrowser::fallbackFolder(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) {
        return {};
    }
    return fileUrl(files.front().parent_path());
}

void DesktopFileBrowser::fallBack(const std::vector<std::filesystem::path>& files) {
    const QUrl folder = fallbackFolder(files);
    if (folder.isValid() && openFolder_) {
        openFolder_(folder);
    }
    emit finished(false);
}

void DesktopFileBrowser::showItems(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) {
        return;
    }
    if (!bus_.isConnected()) {
        fallBack(files);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << itemUris(files) << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, files](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError()) {
            fallBack(files);
        } else {
            emit finished(true);
        }
    });
}

}  // namespace falbrin::app
