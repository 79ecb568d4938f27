// SPDX-License-Identifier: MIT
#include "InputFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace falbrin {

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int InputFile::open(const std::filesystem::path& path) noexcept {
    close();
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; with it the
    // open returns at once and the check below refuses it.
    int flags = O_RDONLY | O_NONBLOCK;
#ifdef O_CLOEXEC
    flags |= O_CLOEXEC;
#endif
    do {
        fd_ = ::open(path.c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        return errno;
    }
    // Only a regular file has a length to read up to: a device reads as an endless or empty file.
    struct stat info {};
    int refusal = 0;
    if (::fstat(fd_, &info) != 0) {
        refusal = errno;
    } else if (S_ISDIR(info.st_mode)) {
        refusal = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        refusal = ENXIO;
    }
    if (refusal != 0) {
        close();
        return refusal;
    }
    // Reads block as usual once the file is open.
    const int status = ::fcntl(fd_, F_GETFL);
    if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const int error = errno;
        close();
        return error;
    }
    return 0;
}

int InputFile::size(std::uint64_t& out) const noexcept {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        return errno;
    }
    out = static_cast<std::uint64_t>(end);
    return 0;
}

int InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& delivered) const noexcept {
    delivered = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (delivered < count) {
        const std::uint64_t at = offset + delivered;
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return 0;  // beyond any file: end
        }
        const ssize_t got = ::pread(fd_, bytes + delivered, count - delivered, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        delivered += static_cast<std::size_t>(got);
    }
    return 0;
}

void InputFile::close() noexcept {
    if (fd_ >= 0) {
        (void)::close(fd_);
        fd_ = -1;
    }
}

}  // namespace falbrin
