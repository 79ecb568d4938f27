// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace falbrin::audiofile {

/// Hands written data of one file to the disk while the writer goes on: the writer posts how far
/// the file is written, and a helper thread starts the write-back of everything up to there. Starting
/// a write-back can block while the device is busy, which is why it is not done on the writer's own
/// thread. Nothing here makes data durable; fsync still does.
class WriteBehind {
public:
    /// A helper for the open descriptor `fd`, or none where the system has no early write-back or
    /// no thread can be started (the writer then works without one).
    [[nodiscard]] static std::unique_ptr<WriteBehind> start(int fd) noexcept;

    explicit WriteBehind(int fd);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    /// Stops the helper; write-backs already started go on in the kernel.
    ~WriteBehind();

    /// The file now holds written data up to byte offset `end`.
    void post(std::uint64_t end) noexcept;

private:
    void run(const std::stop_token& stop);

    int fd_;
    std::mutex mutex_;
    std::condition_variable_any posted_;
    std::uint64_t postedEnd_ = 0;
    std::uint64_t startedEnd_ = 0;
    std::jthread thread_;  // last: joined before the members above go
};

}  // namespace falbrin::audiofile
