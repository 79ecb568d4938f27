// SPDX-License-Identifier: MIT
#include "falbrin/report/NewFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace falbrin::report {

namespace {

/// Owns one POSIX file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    /// Closes now; false when close reports a failed write.
    bool close() noexcept {
        // Giving up the number first keeps the destructor from closing it again, when it may
        // already belong to another open.
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) noexcept {
    // write may take only part: if 4 of 10 bytes go, the next round offers the last 6.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

PartialFile::PartialFile(const std::filesystem::path& beside, std::string_view bytes) noexcept {
    try {
        partial_ = beside.string() + ".partial-XXXXXX";
    } catch (...) {
        error_ = ENOMEM;
        return;
    }
    // mkstemp fills in the X's in place, so partial_ then holds the real name that publish and the
    // destructor use.
    Descriptor file(::mkstemp(partial_.data()));
    if (file.get() < 0) {
        error_ = errno;
        return;
    }
    // Set before the steps that can fail, so that the destructor also removes a half-written file.
    present_ = true;
    if (::fchmod(file.get(), 0644) != 0 || !writeAll(file.get(), bytes) || !file.close()) {
        error_ = errno != 0 ? errno : EIO;
    }
}

PartialFile::~PartialFile() {
    if (present_) {
        ::unlink(partial_.c_str());
    }
}

int PartialFile::publish(const std::filesystem::path& path) noexcept {
    if (error_ != 0 || !present_) {
        return error_ != 0 ? error_ : EIO;
    }
    // link fails with EEXIST where rename would replace, so an existing file is kept.
    if (::link(partial_.c_str(), path.c_str()) == 0) {
        ::unlink(partial_.c_str());
        present_ = false;
        return 0;
    }
    // Only a refusal of hard links, or a full link count, leads on to the fallback.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) {
        return errno;
    }
    // O_EXCL claims the name or fails if it is taken; the rename below then replaces this empty
    // file.
    Descriptor claim(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (claim.get() < 0) {
        return errno;
    }
    claim.close();
    if (::rename(partial_.c_str(), path.c_str()) != 0) {
        // Saved because the unlink may change errno.
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    present_ = false;
    return 0;
}

}  // namespace falbrin::report
