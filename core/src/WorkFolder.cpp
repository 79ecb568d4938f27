// SPDX-License-Identifier: MIT
#include "WorkFolder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/Uuid.hpp"

namespace falbrin::detail {

namespace {

// The lock file is made under this name and given its real one only once it is locked, so that
// no other export can ever find our lock file unlocked while we are alive.
constexpr const char* pendingLockName = ".falbrin-export.lock.new";

bool isUpperHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int openNoIntr(int folder, const char* name, int flags, mode_t mode = 0) noexcept {
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

enum class Standing { notOurs, abandoned, running };

struct Probe {
    Standing standing = Standing::notOurs;
    fileops::UniqueFd folder;
    fileops::UniqueFd lock;  // held while an abandoned folder is being removed
};

// What the entry `name` of the open destination is: only a real folder of our name holding a
// regular lock file of our name counts, and then its lock says whether its export still runs.
Probe probe(int destination, const std::string& name) noexcept {
    Probe result;
    if (!isWorkFolderName(name)) {
        return result;
    }
    result.folder = fileops::UniqueFd(openNoIntr(destination, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!result.folder.valid()) {
        return result;
    }
    result.lock = fileops::UniqueFd(openNoIntr(result.folder.get(), std::string(workLockName).c_str(),
                                               O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!result.lock.valid() || ::fstat(result.lock.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    if (::flock(result.lock.get(), LOCK_EX | LOCK_NB) == 0) {
        result.standing = Standing::abandoned;
    } else if (errno == EWOULDBLOCK) {
        result.standing = Standing::running;
    }
    return result;
}

// Calls visit(name, probe) for every entry of `destination` that is one of our work folders.
template <typename Visit>
void forEachWorkFolder(const std::filesystem::path& destination, Visit&& visit) noexcept {
    const int fd = openNoIntr(AT_FDCWD, destination.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return;
    }
    fileops::UniqueFd owned(fd);
    // The listing gets its own descriptor: closedir closes the one it was given.
    const int listingFd = ::dup(owned.get());
    if (listingFd < 0) {
        return;
    }
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return;
    }
    try {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            Probe found = probe(owned.get(), name);
            if (found.standing != Standing::notOurs) {
                visit(name, found);
            }
        }
    } catch (...) {
        // Only an allocation can fail here; the survey is a courtesy and stops quietly.
    }
    ::closedir(listing);
}

// The decimal byte count a running export announced in its lock file, or 0 when it has none yet.
std::int64_t announcedBytes(int lock) noexcept {
    std::array<char, 32> text{};
    ssize_t got = -1;
    do {
        got = ::pread(lock, text.data(), text.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return 0;
    }
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + got, bytes);
    return error == std::errc() && bytes > 0 ? bytes : 0;
}

// Bytes already allocated on disk for the export's files directly inside the open folder.
std::int64_t allocatedBytes(int folder) noexcept {
    const int listingFd = ::dup(folder);
    if (listingFd < 0) {
        return 0;
    }
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return 0;
    }
    ::rewinddir(listing);
    std::int64_t total = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::string_view(entry->d_name).starts_with(workLockName)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            total += static_cast<std::int64_t>(info.st_blocks) * 512;
        }
    }
    ::closedir(listing);
    return total;
}

}  // namespace

bool isWorkFolderName(std::string_view name) noexcept {
    if (name.size() != workFolderPrefix.size() + 36 || name.substr(0, workFolderPrefix.size()) != workFolderPrefix) {
        return false;
    }
    const std::string_view uuid = name.substr(workFolderPrefix.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !isUpperHex(uuid[i])) {
            return false;
        }
    }
    return true;
}

std::string newWorkFolderName() { return std::string(workFolderPrefix) + makeUuid(); }

WorkFolder::WorkFolder(const std::filesystem::path& destination) : path_(destination / newWorkFolderName()) {
    try {
        fileops::createDirectory(path_);
    } catch (const std::filesystem::filesystem_error& error) {
        throw platformError(error.code().value(), destination, FileRole::destination);
    }
    const fileops::UniqueFd folder(openNoIntr(AT_FDCWD, path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.valid()) {
        return;
    }
    fileops::UniqueFd lock(
        openNoIntr(folder.get(), pendingLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666));
    if (!lock.valid()) {
        return;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::renameat(folder.get(), pendingLockName, folder.get(), std::string(workLockName).c_str()) != 0) {
        (void)::unlinkat(folder.get(), pendingLockName, 0);
        return;
    }
    lock_ = std::move(lock);
}

WorkFolder::~WorkFolder() {
    if (removeOnDestruction_) {
        fileops::removeAllQuietly(path_);
    }
    // lock_ goes last: the folder is gone before any other export could take it for abandoned.
}

void WorkFolder::announce(std::int64_t bytes) noexcept {
    if (!lock_.valid()) {
        return;
    }
    const std::string text = std::to_string(bytes) + "\n";
    if (::pwrite(lock_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
        (void)::ftruncate(lock_.get(), static_cast<off_t>(text.size()));
    }
}

std::int64_t WorkFolder::lockFileBytes() const noexcept {
    struct stat info {};
    if (!lock_.valid() || ::fstat(lock_.get(), &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

void WorkFolder::removeLockName() noexcept {
    if (lock_.valid()) {
        (void)::unlink((path_ / workLockName).c_str());
    }
}

void removeAbandonedWorkFolders(const std::filesystem::path& destination) noexcept {
    forEachWorkFolder(destination, [&](const std::string& name, const Probe& found) {
        if (found.standing == Standing::abandoned) {
            // The lock is ours while this runs, so no other export removes the folder at the same time.
            fileops::removeAllQuietly(destination / name);
        }
    });
}

std::int64_t bytesClaimedByOtherExports(const std::filesystem::path& destination,
                                        const std::filesystem::path& own) noexcept {
    std::int64_t claimed = 0;
    const std::string ownName = own.filename().string();
    forEachWorkFolder(destination, [&](const std::string& name, const Probe& found) {
        if (found.standing != Standing::running || name == ownName) {
            return;
        }
        const std::int64_t remaining = announcedBytes(found.lock.get()) - allocatedBytes(found.folder.get());
        if (remaining > 0 && claimed <= std::numeric_limits<std::int64_t>::max() - remaining) {
            claimed += remaining;
        }
    });
    return claimed;
}

}  // namespace falbrin::detail
