// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace falbrin {

/// A byte count as a file browser shows it, in decimal units: "1 byte", "512 bytes", "512 KB",
/// "1.5 MB", "1.5 GB", "2.25 TB". Kilobytes are whole, megabytes carry one decimal and larger units
/// two, without trailing zeros. Negative counts keep their sign.
[[nodiscard]] std::string formatByteCount(std::int64_t bytes);

}  // namespace falbrin
