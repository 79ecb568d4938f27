// SPDX-License-Identifier: MIT
#include "OutputStatus.hpp"

#include <cerrno>

#include "audiofile/MonoWaveWriter.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::detail {

void checkOutput(audiofile::Status status, AudioAction action, const std::filesystem::path& destination,
                 std::string_view subject) {
    switch (status) {
    case audiofile::diskFull:
        throw platformError(ENOSPC, destination, FileRole::destination);
    case audiofile::quotaExceeded:
        throw platformError(EDQUOT, destination, FileRole::destination);
    case audiofile::ioError:
        throw platformError(EIO, destination, FileRole::destination);
    case audiofile::fileTooLarge:
        throw platformError(EFBIG, destination, FileRole::destination);
    // The destination was checked before the export began, so these mean it changed under it: the
    // work folder removed, its permissions taken away, the volume remounted read-only.
    case audiofile::fileNotFound:
        throw platformError(ENOENT, destination, FileRole::destination);
    case audiofile::permissionsError:
        throw platformError(EACCES, destination, FileRole::destination);
    case audiofile::volumeReadOnly:
        throw platformError(EROFS, destination, FileRole::destination);
    default:
        check(status, action, subject);
    }
}

void throwFailedWrite(audiofile::Status status, const std::filesystem::path& destination, std::string_view channel) {
    checkOutput(status, AudioAction::writeChannel, destination, channel);
    throw SplitError::message(Message::outputIncomplete);
}

}  // namespace falbrin::detail
