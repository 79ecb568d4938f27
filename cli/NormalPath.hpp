// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace falbrin::cli {

/// The path in lexically normal form, as `realpath -s` writes it: no "." components, no ".." after a
/// name (the name and its ".." both go, links or not), no doubled or trailing separators. A relative
/// path stays relative; "" stays "".
[[nodiscard]] std::filesystem::path normalPath(const std::filesystem::path& path);

/// The path made absolute against the working folder, in normal form: how the commands name the
/// files and folders they are given, in their work and in everything they print.
[[nodiscard]] std::filesystem::path absoluteNormalPath(const std::filesystem::path& path);

}  // namespace falbrin::cli
