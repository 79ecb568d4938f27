// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <thread>

namespace falbrin::cli {

/// While alive, turns SIGINT, SIGTERM and SIGHUP (Ctrl-C, a kill, a closed terminal) into a flag and
/// a call of `onInterrupt` on a watcher thread (where taking locks is allowed, unlike in a signal
/// handler). It also watches standard output and calls `onOutputClosed` once when the pipe or
/// socket it writes to has lost its reader, so that work whose output nobody can read stops at
/// once rather than when its result is printed. One at a time per process.
///
/// Once it is gone the three signals still only set the flag, until the process exits: an interrupt
/// that arrives after the work is done, while the command settles its exit status, must be seen
/// there (and told as too late) rather than end the process or pass unnoticed.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt = {}, std::function<void()> onOutputClosed = {});
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;
    ~InterruptWatcher();

    /// True once an interrupt arrived; safe to poll from any thread.
    [[nodiscard]] static bool interrupted() noexcept;
    /// The first interrupting signal, 0 when none arrived.
    [[nodiscard]] static int signalNumber() noexcept;
    /// The exit status of a run ended by that signal: 128 + its number (130, 143, 129).
    [[nodiscard]] static int exitStatus() noexcept;

private:
    void watch();

    std::function<void()> onInterrupt_;
    std::function<void()> onOutputClosed_;
    int pipe_[2] = {-1, -1};
    std::jthread thread_;
};

}  // namespace falbrin::cli
