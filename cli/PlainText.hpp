// SPDX-License-Identifier: MIT
#pragma once

// How names and messages appear in the readable output: a file name may hold any byte but '/' and
// NUL, and printed as it is a newline would forge a line and an escape byte would drive the terminal.

#include <string>
#include <string_view>

namespace falbrin::cli {

/// The text with a newline as \n, a backslash as \\, and every other control character (C0, DEL,
/// C1) and every byte that is not valid UTF-8 as \xNN (two lower-case hex digits), one per byte, so
/// the printed text stays on its line and tells the exact bytes apart. Other UTF-8 is kept.
[[nodiscard]] std::string plainText(std::string_view bytes);

}  // namespace falbrin::cli
