// SPDX-License-Identifier: MIT
#include "PrivateDirectory.hpp"

#include <cerrno>
#include <cstdlib>

#if defined(_WIN32)
#include <system_error>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace falbrin::app::handover {

unsigned currentUserId() noexcept {
#if defined(_WIN32)
    return 0;
#else
    return static_cast<unsigned>(::getuid());
#endif
}

DirectoryCheck checkPrivateDirectory(const std::filesystem::path& folder, unsigned userId) {
#if defined(_WIN32)
    // Local sockets there live in a per-session namespace that the system already keeps private.
    (void)userId;
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? DirectoryCheck::privateToUser : DirectoryCheck::missing;
#else
    struct stat attributes {};
    if (::lstat(folder.c_str(), &attributes) != 0) {
        return errno == ENOENT ? DirectoryCheck::missing : DirectoryCheck::unreadable;
    }
    if (!S_ISDIR(attributes.st_mode)) {
        return DirectoryCheck::notAFolder;
    }
    if (attributes.st_uid != static_cast<uid_t>(userId)) {
        return DirectoryCheck::foreignOwner;
    }
    if ((attributes.st_mode & 0777) != 0700) {
        return DirectoryCheck::openToOthers;
    }
    return DirectoryCheck::privateToUser;
#endif
}

std::optional<std::filesystem::path> socketDirectory(const char* runtimeDirectory,
                                                     const std::filesystem::path& fallbackParent, unsigned userId) {
    if (runtimeDirectory != nullptr && *runtimeDirectory != '\0') {
        const std::filesystem::path runtime(runtimeDirectory);
        if (runtime.is_absolute() && checkPrivateDirectory(runtime, userId) == DirectoryCheck::privateToUser) {
            return runtime;
        }
    }
    const std::filesystem::path fallback = fallbackParent / ("falbrin-" + std::to_string(userId));
#if !defined(_WIN32)
    // Made here, it is ours; the mode is set after creation because the umask may have narrowed it.
    if (::mkdir(fallback.c_str(), 0700) == 0) {
        (void)::chmod(fallback.c_str(), 0700);
    }
#endif
    if (checkPrivateDirectory(fallback, userId) == DirectoryCheck::privateToUser) {
        return fallback;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> socketDirectoryOfThisUser() {
    // Read once per launch, by the shell only.
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path parent =
        temporary != nullptr && *temporary == '/' ? std::filesystem::path(temporary) : std::filesystem::path("/tmp");
    return socketDirectory(std::getenv("XDG_RUNTIME_DIR"), parent, currentUserId());
}

}  // namespace falbrin::app::handover
