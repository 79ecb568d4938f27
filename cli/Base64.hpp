// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace falbrin::cli {

/// Standard base64 (RFC 4648 section 4: A-Z a-z 0-9 + /, padded with '='), on one line.
[[nodiscard]] std::string base64(std::string_view bytes);

}  // namespace falbrin::cli
