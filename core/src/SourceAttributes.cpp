// SPDX-License-Identifier: MIT
#include "falbrin/core/SourceAttributes.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "falbrin/core/PlatformError.hpp"

namespace falbrin {

SourceAttributes sourceAttributes(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw platformError(errno, path);
    }
#if defined(__APPLE__)
    const struct timespec modified = info.st_mtimespec;
#else
    const struct timespec modified = info.st_mtim;
#endif
    SourceAttributes attributes;
    attributes.size = static_cast<std::int64_t>(info.st_size);
    attributes.modified = FileTime(std::chrono::seconds(modified.tv_sec) + std::chrono::nanoseconds(modified.tv_nsec));
    return attributes;
}

}  // namespace falbrin
