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
#include <optional>
#include <string>
#include <vector>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/Uuid.hpp"

namespace falbrin::detail {

namespace {

constexpr std::string_view legacyPendingLockName = ".falbrin-export.lock.new";

// A folder made under a fresh name may be taken by another export's survey in the instant before
// it is locked; it is then given up and another name is tried.
constexpr int creationAttempts = 16;

bool isUpperHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int openNoIntr(int folder, const char* name, int flags, mode_t mode = 0) noexcept {
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openFolder(int parent, const char* name) noexcept {
    return openNoIntr(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

enum class LockAttempt { taken, busy, unsupported };

LockAttempt tryLock(int fd) noexcept {
    int result = -1;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return LockAttempt::taken;
    }
    return errno == EWOULDBLOCK ? LockAttempt::busy : LockAttempt::unsupported;
}

bool isBookkeepingName(std::string_view name) noexcept {
    return name == claimFileName || name == legacyLockName || name == legacyPendingLockName;
}

bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in an open folder, without "." and "..", or none when it cannot be listed in full.
std::optional<std::vector<std::string>> entriesOf(int folder) {
    const int listingFd = ::dup(folder);
    if (listingFd < 0) {
        return std::nullopt;
    }
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return std::nullopt;
    }
    ::rewinddir(listing);
    std::optional<std::vector<std::string>> names(std::in_place);
    try {
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                names->emplace_back(name);
            }
            errno = 0;
        }
        if (errno != 0) {
            names.reset();
        }
    } catch (...) {
        names.reset();
    }
    ::closedir(listing);
    return names;
}

// True when every entry of the folder is a regular file (never a link) that an export writes: its
// bookkeeping and the mono files of a single stem name.
bool holdsOnlyExportFiles(int folder, const std::vector<std::string>& entries) {
    std::optional<std::string_view> stem;
    for (const std::string& name : entries) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        if (isBookkeepingName(name)) {
            continue;
        }
        const std::optional<std::string_view> nameStem = monoFileStem(name);
        if (!nameStem || (stem && *stem != *nameStem)) {
            return false;
        }
        stem = nameStem;
    }
    return true;
}

// Unlinks, from the open folder, the export's mono files and then its bookkeeping, so that an export
// killed at any point of it still leaves a folder holding only an export's files.
void unlinkExportFiles(int folder, const std::vector<std::string>& entries) noexcept {
    for (const bool bookkeeping : {false, true}) {
        for (const std::string& name : entries) {
            if (isBookkeepingName(name) == bookkeeping && (bookkeeping || monoFileStem(name))) {
                (void)::unlinkat(folder, name.c_str(), 0);
            }
        }
    }
}

// The export's files of the open folder `folder`, then the folder itself (`name` in `parent`);
// anything else that is in it keeps the folder.
void removeOwnFolder(int parent, const char* name, int folder) noexcept {
    try {
        if (const auto entries = entriesOf(folder)) {
            unlinkExportFiles(folder, *entries);
        }
    } catch (...) {
        return;  // no memory for the names: the folder stays for a later export to remove
    }
    (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

enum class Standing { notOurs, abandoned, running };

struct Probe {
    Standing standing = Standing::notOurs;
    fileops::UniqueFd folder;  // locked while an abandoned folder is being removed
};

// Earlier versions locked a lock file inside the folder instead of the folder: such an export is
// running while that file's lock is taken.
bool legacyLockIsHeld(int folder) noexcept {
    const fileops::UniqueFd lock(
        openNoIntr(folder, legacyLockName.data(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    return lock.valid() && tryLock(lock.get()) == LockAttempt::busy;
}

// What the entry `name` of the open destination is: only a real folder of our name counts, and
// then its lock says whether its export still runs.
Probe probe(int destination, const std::string& name) noexcept {
    Probe result;
    if (!isWorkFolderName(name)) {
        return result;
    }
    result.folder = fileops::UniqueFd(openFolder(destination, name.c_str()));
    struct stat info {};
    if (!result.folder.valid() || ::fstat(result.folder.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return result;
    }
    switch (tryLock(result.folder.get())) {
    case LockAttempt::taken:
        result.standing = legacyLockIsHeld(result.folder.get()) ? Standing::running : Standing::abandoned;
        break;
    case LockAttempt::busy:
        result.standing = Standing::running;
        break;
    case LockAttempt::unsupported:
        break;
    }
    return result;
}

// Calls visit(destination, name, probe) for every entry of `destination` that is one of our work
// folders.
template <typename Visit>
void forEachWorkFolder(const std::filesystem::path& destination, Visit&& visit) noexcept {
    const fileops::UniqueFd folder(openNoIntr(AT_FDCWD, destination.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.valid()) {
        return;
    }
    try {
        const auto entries = entriesOf(folder.get());
        if (!entries) {
            return;
        }
        for (const std::string& name : *entries) {
            Probe found = probe(folder.get(), name);
            if (found.standing != Standing::notOurs) {
                visit(folder.get(), name, found);
            }
        }
    } catch (...) {
        // Only an allocation can fail here; the survey is a courtesy and stops quietly.
    }
}

// The decimal byte count a running export announced in its claim file, or 0 when it has none yet.
std::int64_t announcedBytes(int folder) noexcept {
    for (const std::string_view name : {claimFileName, legacyLockName}) {
        const fileops::UniqueFd file(openNoIntr(folder, name.data(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
        if (!file.valid()) {
            continue;
        }
        std::array<char, 32> text{};
        ssize_t got = -1;
        do {
            got = ::pread(file.get(), text.data(), text.size(), 0);
        } while (got < 0 && errno == EINTR);
        std::int64_t bytes = 0;
        if (got > 0) {
            const auto [end, error] = std::from_chars(text.data(), text.data() + got, bytes);
            if (error == std::errc() && bytes > 0) {
                return bytes;
            }
        }
    }
    return 0;
}

// Bytes already allocated on disk for the export's files directly inside the open folder.
std::int64_t allocatedBytes(int folder) {
    std::int64_t total = 0;
    for (const std::string& name : entriesOf(folder).value_or(std::vector<std::string>{})) {
        struct stat info {};
        if (!isBookkeepingName(name) && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            total += static_cast<std::int64_t>(info.st_blocks) * 512;
        }
    }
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

std::optional<std::string_view> monoFileStem(std::string_view name) noexcept {
    constexpr std::string_view extension = ".wav";
    if (!name.ends_with(extension)) {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(0, name.size() - extension.size());
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || !Channel::fromRawValue(rest.substr(dot + 1))) {
        return std::nullopt;
    }
    return rest.substr(0, dot);
}

WorkFolder::WorkFolder(const std::filesystem::path& destination) : destination_(destination) {
    for (int attempt = 0;; ++attempt) {
        path_ = destination / newWorkFolderName();
        try {
            fileops::createDirectory(path_);
        } catch (const std::filesystem::filesystem_error& error) {
            if (error.code() == std::errc::file_exists && attempt + 1 < creationAttempts) {
                continue;
            }
            throw platformError(error.code().value(), destination, FileRole::destination);
        }
        fileops::UniqueFd folder(openFolder(AT_FDCWD, path_.c_str()));
        if (!folder.valid()) {
            // Another export took the empty folder for abandoned and removed it before it was opened.
            const int error = errno;
            if (error == ENOENT && attempt + 1 < creationAttempts) {
                continue;
            }
            (void)::rmdir(path_.c_str());
            throw platformError(error, destination, FileRole::destination);
        }
        const LockAttempt lock = tryLock(folder.get());
        if (lock == LockAttempt::busy) {
            // Another export holds it for the moment it surveys or removes it; whichever of us comes
            // second finds it gone.
            (void)::rmdir(path_.c_str());
            if (attempt + 1 < creationAttempts) {
                continue;
            }
            throw platformError(EEXIST, destination, FileRole::destination);
        }
        // Locked, the folder is safe from others; it must still be the one this export made.
        struct stat opened {};
        struct stat named {};
        if (::fstat(folder.get(), &opened) != 0 || ::lstat(path_.c_str(), &named) != 0 || !sameFile(opened, named)) {
            if (attempt + 1 < creationAttempts) {
                continue;
            }
            throw platformError(ENOENT, destination, FileRole::destination);
        }
        folder_ = std::move(folder);
        locked_ = lock == LockAttempt::taken;
        break;
    }
    claim_ = fileops::UniqueFd(
        openNoIntr(folder_.get(), claimFileName.data(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600));
}

WorkFolder::~WorkFolder() {
    if (removeOnDestruction_) {
        removeOwnFolder(AT_FDCWD, path_.c_str(), folder_.get());
    }
    // folder_ goes last: its lock outlives the folder.
}

void WorkFolder::announce(std::int64_t bytes) noexcept {
    if (!claim_.valid()) {
        return;
    }
    const std::string text = std::to_string(bytes) + "\n";
    if (::pwrite(claim_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        return;
    }
    if (::ftruncate(claim_.get(), static_cast<off_t>(text.size())) != 0) {
        return;  // a longer earlier figure stays behind the newline, where no reader looks
    }
}

std::int64_t WorkFolder::claimFileBytes() const noexcept {
    struct stat info {};
    if (!claim_.valid() || ::fstat(claim_.get(), &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

void WorkFolder::removeClaim() noexcept {
    if (claim_.valid()) {
        (void)::unlinkat(folder_.get(), claimFileName.data(), 0);
        (void)claim_.close();
    }
}

void WorkFolder::markPublished(const std::filesystem::path& published) noexcept {
    try {
        path_ = published;
    } catch (...) {
        // The name is kept only to withdraw the folder; without it the folder stands as published.
    }
    removeOnDestruction_ = false;
}

void WorkFolder::withdraw() noexcept {
    removeOnDestruction_ = true;
    try {
        std::filesystem::path hidden = destination_ / newWorkFolderName();
        if (!fileops::moveWithoutReplacing(path_, hidden)) {
            path_ = std::move(hidden);
        }
    } catch (...) {
        // No name to be had (out of memory): the files are removed where they stand.
    }
}

void removeAbandonedWorkFolders(const std::filesystem::path& destination) noexcept {
    const uid_t self = ::geteuid();
    forEachWorkFolder(destination, [&](int parent, const std::string& name, const Probe& found) {
        struct stat info {};
        if (found.standing != Standing::abandoned || ::fstat(found.folder.get(), &info) != 0 || info.st_uid != self) {
            return;
        }
        // The lock is ours while this runs, so no other export removes the folder at the same time.
        const auto entries = entriesOf(found.folder.get());
        if (entries && holdsOnlyExportFiles(found.folder.get(), *entries)) {
            unlinkExportFiles(found.folder.get(), *entries);
            (void)::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
    });
}

std::int64_t bytesClaimedByOtherExports(const std::filesystem::path& destination,
                                        const std::filesystem::path& own) noexcept {
    std::int64_t claimed = 0;
    const std::string ownName = own.filename().string();
    forEachWorkFolder(destination, [&](int, const std::string& name, const Probe& found) {
        if (found.standing != Standing::running || name == ownName) {
            return;
        }
        const std::int64_t remaining = announcedBytes(found.folder.get()) - allocatedBytes(found.folder.get());
        if (remaining > 0 && claimed <= std::numeric_limits<std::int64_t>::max() - remaining) {
            claimed += remaining;
        }
    });
    return claimed;
}

}  // namespace falbrin::detail
