// SPDX-License-Identifier: MIT
#include "ExportPreflight.hpp"

#include <limits.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cmath>
#include <string>

#include "WorkFolder.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::detail {

namespace {

// The system's limit for `name` on the destination's file system, or `fallback` when it reports
// none (-1 without an error means "no limit").
long limitOf(const std::filesystem::path& destination, int name, long fallback) noexcept {
    errno = 0;
    const long limit = ::pathconf(destination.c_str(), name);
    return limit > 0 ? limit : fallback;
}

}  // namespace

void checkDestination(const std::filesystem::path& destination, const std::string& baseName,
                      const std::filesystem::path& source) {
    checkDestinationFolder(destination);

    const std::size_t folderName = baseName.size() + std::string_view("_stems").size() + numberedVariantRoom;
    const std::size_t fileName = baseName.size() + 1 + longestChannelName + std::string_view(".wav").size();
    const long nameMax = limitOf(destination, _PC_NAME_MAX, 0);
    if (nameMax > 0 && std::max(folderName, fileName) > static_cast<std::size_t>(nameMax)) {
        throw SplitError::message(Message::outputNameTooLong, {std::to_string(nameMax), source.string()});
    }
#if defined(PATH_MAX)
    constexpr long pathMaxFallback = PATH_MAX;
#else
    constexpr long pathMaxFallback = 0;
#endif
    const long pathMax = limitOf(destination, _PC_PATH_MAX, pathMaxFallback);
    const std::size_t workName = workFolderPrefix.size() + 36;
    // The longest path the export opens, with its terminating NUL.
    const std::size_t longestPath = destination.native().size() + 1 + std::max(folderName, workName) + 1 +
                                    std::max(fileName, claimFileName.size()) + 1;
    if (pathMax > 0 && longestPath > static_cast<std::size_t>(pathMax)) {
        throw SplitError::message(Message::outputPathTooLong, {destination.string()});
    }
}

void checkMonoFormat(const AudioDescriptor& descriptor) {
    constexpr double largestField = 4294967295.0;
    if (descriptor.sampleRate * descriptor.bytesPerSample > largestField) {
        const auto rate = static_cast<unsigned long long>(std::llround(descriptor.sampleRate));
        throw SplitError::message(Message::outputRateOutOfRange, {std::to_string(rate)});
    }
}

}  // namespace falbrin::detail
