// SPDX-License-Identifier: MIT
#pragma once

// How an output whose name is taken gets the next free one: "Mix_stems", "Mix_stems (2)", ... The
// split's folders and the loudness sheets are numbered alike, so a user sees one rule everywhere.

#include <string>
#include <string_view>

namespace falbrin {

/// The name of the `attempt`th try (from 1): `stem` + `suffix` first, then `stem` + " (n)" + `suffix`.
[[nodiscard]] std::string numberedName(std::string_view stem, std::string_view suffix, unsigned long long attempt);

}  // namespace falbrin
