// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include "falbrin/app/FileBrowser.hpp"

namespace falbrin::app {

/// Shows files through the desktop's file manager: org.freedesktop.FileManager1.ShowItems on the
/// session bus, asynchronously; when the bus or the service is missing, or the call fails, it opens
/// the files' folder instead. No command line is ever built from a path.
class DesktopFileBrowser final : public QObject, public FileBrowser {
    Q_OBJECT

public:
    using OpenFolder = std::function<void(const QUrl& folder)>;

    /// The session bus, opening folders with QDesktopServices.
    DesktopFileBrowser();
    DesktopFileBrowser(QDBusConnection bus, OpenFolder openFolder);

    void showItems(const std::vector<std::filesystem::path>& files) override;

    /// The "file://" URIs the service is given, one per file, fully percent-encoded.
    [[nodiscard]] static QStringList itemUris(const std::vector<std::filesystem::path>& files);
    /// The folder opened instead: the first file's parent.
    [[nodiscard]] static QUrl fallbackFolder(const std::vector<std::filesystem::path>& files);

signals:
    /// The request has been handed over (true) or the fallback was used (false).
    void finished(bool shownByFileManager);

private:
    void fallBack(const std::vector<std::filesystem::path>& files);

    QDBusConnection bus_;
    OpenFolder openFolder_;
};

}  // namespace falbrin::app
