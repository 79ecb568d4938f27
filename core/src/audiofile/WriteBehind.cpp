// SPDX-License-Identifier: MIT
#include "audiofile/WriteBehind.hpp"

#include <fcntl.h>

#include <new>
#include <system_error>

namespace falbrin::audiofile {

std::unique_ptr<WriteBehind> WriteBehind::start(int fd) noexcept {
#if defined(__linux__)
    try {
        return std::make_unique<WriteBehind>(fd);
    } catch (const std::system_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
#else
    (void)fd;
    return nullptr;
#endif
}

WriteBehind::WriteBehind(int fd) : fd_(fd), thread_([this](const std::stop_token& stop) { run(stop); }) {}

WriteBehind::~WriteBehind() {
    thread_.request_stop();
    thread_.join();
}

void WriteBehind::post(std::uint64_t end) noexcept {
    {
        const std::lock_guard lock(mutex_);
        if (end <= postedEnd_) {
            return;
        }
        postedEnd_ = end;
    }
    posted_.notify_one();
}

void WriteBehind::run(const std::stop_token& stop) {
    for (;;) {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        {
            std::unique_lock lock(mutex_);
            if (!posted_.wait(lock, stop, [this] { return postedEnd_ > startedEnd_; })) {
                return;
            }
            from = startedEnd_;
            to = postedEnd_;
            startedEnd_ = to;
        }
#if defined(__linux__)
        (void)::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
#endif
    }
}

}  // namespace falbrin::audiofile
