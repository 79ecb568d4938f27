// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <thread>

#include <signal.h>

namespace falbrin::cli {

/// While alive, turns SIGINT and SIGTERM into a flag and a call of `onInterrupt` on a watcher thread
/// (where taking locks is allowed, unlike in a signal handler). One at a time per process.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt = {});
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;
    ~InterruptWatcher();

    /// True once an interrupt arrived; safe to poll from any thread.
    [[nodiscard]] static bool interrupted() noexcept;

private:
    void watch();

    std::function<void()> onInterrupt_;
    int pipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::jthread thread_;
};

}  // namespace falbrin::cli
