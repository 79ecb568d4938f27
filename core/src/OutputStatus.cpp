// SPDX-License-Identifier: MIT
#include "OutputStatus.hpp"

#include <cerrno>

#include "audiofile/MonoWaveWriter.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/PlatformError.hpp"

namespace falbrin::detail {

void checkOutput(audiofile::Status status, AudioAction action, const std::filesystem::path& destination,
                 std::string_view subject) {
    switch (status) {
    case audiofile::diskFull:
        throw platformError(ENOSPC, destination, FileRole::destination);
    case audiofile::ioError:
        throw platformError(EIO, destination, FileRole::destination);
    case audiofile::fileTooLarge:
        throw platformError(EFBIG, destination, FileRole::destination);
    default:
        check(status, action, subject);
    }
}

}  // namespace falbrin::detail
