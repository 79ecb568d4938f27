// SPDX-License-Identifier: MIT
#pragma once

// What a mistyped option or command was most likely meant to be, for the usage error's hint.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace falbrin::cli {

/// The one of `names` that `typed` is a slip for: the only name `typed` begins, else the only name
/// nearest to it within one edit (names of up to five characters) or two (longer names), where an
/// edit inserts, removes or replaces a byte or swaps two neighbours. None for an empty `typed`,
/// when no name is that close, or when two are equally close: a guess is worse than no hint.
[[nodiscard]] std::optional<std::string> closeName(std::string_view typed, const std::vector<std::string>& names);

}  // namespace falbrin::cli
