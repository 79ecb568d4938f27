// SPDX-License-Identifier: MIT
#include "falbrin/core/PlatformError.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace falbrin {

namespace {

std::string_view subject(FileRole role) noexcept { return role == FileRole::source ? "源文件" : "导出位置"; }

}  // namespace

Message messageForErrno(int error, FileRole role) noexcept {
    switch (error) {
    case ENOENT:
        return Message::missing;
    case EACCES:
    case EPERM:
        return Message::noPermission;
    case EROFS:
        return Message::readOnly;
    case ENOSPC:
        return Message::diskFull;
    case EDQUOT:
        return Message::quota;
    case EISDIR:
        return Message::isAFolder;
    case ENOTDIR:
        // For a file, a folder on its way that is not one means that the file is not there.
        return role == FileRole::source ? Message::missing : Message::notAFolder;
    case ESPIPE:
    case ENXIO:
        return Message::notAFile;
    case ENAMETOOLONG:
        return Message::nameTooLong;
    case EIO:
        return Message::ioError;
    case EFBIG:
        return Message::fileTooLarge;
    default:
        return Message::fileSystemFailed;
    }
}

PlatformError::PlatformError(int error, FileRole role, const std::filesystem::path& path)
    : std::system_error(error, std::generic_category()),
      message_(messageForErrno(error, role)),
      messageCode_(falbrin::messageCode(message_)),
      role_(role),
      arguments_(message_ == Message::fileSystemFailed
                     ? std::vector<std::string>{std::string(subject(role)), std::to_string(error), path.string()}
                     : std::vector<std::string>{std::string(subject(role)), path.string()}),
      text_(arguments_.size() == 3 ? formatMessage(message_, {arguments_[0], arguments_[1], arguments_[2]})
                                   : formatMessage(message_, {arguments_[0], arguments_[1]})) {}

void checkDestinationFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        throw platformError(errno, folder, FileRole::destination);
    }
    if (!S_ISDIR(info.st_mode)) {
        throw platformError(ENOTDIR, folder, FileRole::destination);
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        throw platformError(errno, folder, FileRole::destination);
    }
}

}  // namespace falbrin
