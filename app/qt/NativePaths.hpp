// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>

#include <QUrl>

namespace falbrin::app {

// File names are bytes; QString holds Unicode and turns bytes that are not UTF-8 into U+FFFD, so
// a path that crosses it may name another file or none. These go through the percent-encoded form
// of a URL instead, which keeps every byte.

/// The local file a "file:" URL names, byte for byte (its percent-escapes decoded as bytes); none
/// for any other URL.
[[nodiscard]] std::optional<std::filesystem::path> localPath(const QUrl& url);

/// The "file:" URL of an absolute path, every byte kept (percent-encoded where needed).
[[nodiscard]] QUrl fileUrl(const std::filesystem::path& path);

}  // namespace falbrin::app
