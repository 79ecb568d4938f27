// SPDX-License-Identifier: MIT
#include "NormalPath.hpp"

#include <system_error>

namespace falbrin::cli {

std::filesystem::path normalPath(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    // "out/x/" ends in an empty name; without it the folder reads like any other name.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

std::filesystem::path absoluteNormalPath(const std::filesystem::path& path) {
    std::error_code noWorkingFolder;  // a removed working folder: the path stays relative
    const std::filesystem::path absolute = std::filesystem::absolute(path, noWorkingFolder);
    return normalPath(noWorkingFolder ? path : absolute);
}

}  // namespace falbrin::cli
