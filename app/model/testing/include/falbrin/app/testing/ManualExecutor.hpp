// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "falbrin/app/Executor.hpp"

namespace falbrin::app::testing {

/// An executor that runs nothing by itself: background jobs and main-thread continuations wait in
/// two queues until the test runs them, on the test's own thread, in the order the test chooses.
/// The test thread plays the main thread.
class ManualExecutor final : public Executor {
public:
    void runInBackground(TaskPriority priority, std::function<void()> job) override;
    void postToMain(std::function<void()> continuation) override;

    [[nodiscard]] std::size_t backgroundCount() const;
    [[nodiscard]] std::size_t mainCount() const;
    /// Priority of the waiting background job at `index` (0 is the oldest).
    [[nodiscard]] TaskPriority backgroundPriority(std::size_t index) const;

    /// Removes the waiting background job at `index` (0 is the oldest) and runs it. Whatever it
    /// posts to the main thread waits in the main queue. Throws std::out_of_range without one.
    void runBackground(std::size_t index = 0);
    /// Runs the oldest main-thread continuation; false when none is waiting.
    bool runNextMain();
    /// Runs main-thread continuations until none is waiting, including those posted meanwhile.
    /// Returns how many ran.
    std::size_t drainMain();
    /// Runs background jobs oldest first, draining the main queue after each, until both are empty.
    void runUntilIdle();
    /// Drops every waiting job and continuation without running it.
    void discardAll();

private:
    struct Job {
        TaskPriority priority;
        std::function<void()> body;
    };

    mutable std::mutex mutex_;
    std::deque<Job> background_;
    std::deque<std::function<void()>> main_;
};

}  // namespace falbrin::app::testing
