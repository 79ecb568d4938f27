// SPDX-License-Identifier: MIT
#pragma once

// Locale-independent Unicode text operations on UTF-8, backed by ICU.

#include <string>
#include <string_view>

namespace falbrin::unicode {

/// Full Unicode upper-casing in the root locale ("straße" becomes "STRASSE"). Ill-formed UTF-8
/// sequences become U+FFFD.
[[nodiscard]] std::string upperCased(std::string_view utf8);

/// Keeps only the code points whose general category is a letter (L*) or a number (N*).
[[nodiscard]] std::string lettersAndNumbers(std::string_view utf8);

/// Removes white space and line breaks (Unicode White_Space, and the line separators) from both ends.
[[nodiscard]] std::string_view trimmed(std::string_view utf8);

}  // namespace falbrin::unicode
