// SPDX-License-Identifier: MIT
#pragma once

// Strict UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF.
// File names and the texts inside a file are bytes, so every one is checked before it is printed.

#include <cstddef>
#include <string>
#include <string_view>

namespace falbrin {

/// The length of the well-formed sequence that starts at `at`, or 0 when the byte there starts none.
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at) noexcept;

[[nodiscard]] bool isValidUtf8(std::string_view bytes) noexcept;

/// The bytes with each byte that is not part of a well-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string withInvalidBytesReplaced(std::string_view bytes);

}  // namespace falbrin
