// SPDX-License-Identifier: MIT
#include "NativePaths.hpp"

#include "falbrin/app/DroppedItem.hpp"

namespace falbrin::app {

std::optional<std::filesystem::path> localPath(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    return fileLocationFromData(url.toEncoded(QUrl::FullyEncoded).toStdString());
}

QUrl fileUrl(const std::filesystem::path& path) {
    const std::string bytes = path.string();  // the native bytes on POSIX
    const QByteArray encoded =
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toPercentEncoding(QByteArrayLiteral("/"));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded, QUrl::StrictMode);
}

}  // namespace falbrin::app
