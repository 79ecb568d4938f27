// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace falbrin::app {

/// A location's data representation, e.g. the bytes of "file:///home/me/master.wav".
struct DropData {
    std::string bytes;
};

/// The item failed to produce a value; the text is for diagnostics only and is never shown.
struct DropError {
    std::string description;
};

/// What a dropped item answers when asked for a file location.
using DropAnswer = std::variant<std::filesystem::path, DropData, DropError>;

/// One item of a drop, answering asynchronously.
class DroppedItem {
public:
    DroppedItem() = default;
    DroppedItem(const DroppedItem&) = delete;
    DroppedItem& operator=(const DroppedItem&) = delete;
    virtual ~DroppedItem() = default;

    /// Asks for the item's value as a file location. `completion` is called exactly once, on any
    /// thread, possibly before this call returns.
    virtual void loadFileLocation(std::function<void(DropAnswer)> completion) = 0;
};

using DroppedItems = std::vector<std::shared_ptr<DroppedItem>>;

/// Decodes a location's data representation as an absolute location: a "file:" URL (with
/// percent-escapes, an empty or "localhost" host) or an absolute path. Anything else — another
/// scheme, a relative reference, a remote host, an escaped NUL — gives none.
[[nodiscard]] std::optional<std::filesystem::path> fileLocationFromData(std::string_view bytes);

}  // namespace falbrin::app
