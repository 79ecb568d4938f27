// SPDX-License-Identifier: MIT
#include "FileSystem.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2 (glibc) / renamex_np (macOS)
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>

#include <limits>

namespace falbrin::fileops {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int UniqueFd::close() noexcept {
    if (fd_ < 0) {
        return 0;
    }
    const int fd = release();
    // On Linux the descriptor is released even when close reports EINTR; retrying could close
    // someone else's descriptor.
    if (::close(fd) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

std::error_code lastError() noexcept { return {errno, std::generic_category()}; }

void createDirectory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        throw std::filesystem::filesystem_error("cannot create directory", path, lastError());
    }
}

std::error_code moveByReservingName(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    if (::mkdir(to.c_str(), 0700) != 0) {
        return lastError();
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const std::error_code error = lastError();
        (void)::rmdir(to.c_str());  // only succeeds while the reservation is still empty
        return error;
    }
    return {};
}

std::error_code moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // Old kernels and some file systems do not know the flag; everything else is a real answer.
    if (errno != ENOSYS && errno != EINVAL) {
        return lastError();
    }
    return moveByReservingName(from, to);
#elif defined(__APPLE__) && defined(RENAME_EXCL)
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) {
        return {};
    }
    if (errno != ENOTSUP) {
        return lastError();
    }
    return moveByReservingName(from, to);
#else
    return moveByReservingName(from, to);
#endif
}

std::optional<std::int64_t> availableCapacity(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        throw std::filesystem::filesystem_error("cannot read the volume's available capacity", folder, lastError());
    }
    if (info.f_frsize == 0) {
        return std::nullopt;
    }
    const auto blocks = static_cast<unsigned long long>(info.f_bavail);
    const auto blockSize = static_cast<unsigned long long>(info.f_frsize);
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (blocks > largest / blockSize) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * blockSize);
}

std::error_code syncPath(const std::filesystem::path& path) noexcept {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return lastError();
    }
    UniqueFd file(fd);
    if (::fsync(file.get()) != 0) {
        // EINVAL: the item does not support synchronisation (nothing is cached to flush).
        if (errno != EINVAL) {
            return lastError();
        }
    }
    if (const int error = file.close(); error != 0) {
        return {error, std::generic_category()};
    }
    return {};
}

}  // namespace falbrin::fileops
