// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace falbrin::app {

/// Scheduling class of a background job. Imports and exports run above the loudness analysis.
enum class TaskPriority { userInitiated, utility };

/// The task runtime the model takes. All model state lives on one "main" thread; slow work is
/// handed to `runInBackground`, and its outcome and progress come back through `postToMain`.
class Executor {
public:
    Executor() = default;
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;
    virtual ~Executor() = default;

    /// Runs `job` once on some thread other than the main thread, detached from the caller, at
    /// `priority` (utility jobs get a lower OS scheduling priority where the platform allows).
    /// May be called from any thread. The job must not throw.
    virtual void runInBackground(TaskPriority priority, std::function<void()> job) = 0;

    /// Runs `continuation` once on the main thread, after every continuation posted before it
    /// from the same thread. May be called from any thread, including the main thread.
    virtual void postToMain(std::function<void()> continuation) = 0;
};

/// Cancellation handle of one background task: a flag the task polls and its owner sets. Shared
/// between the main thread and the task; the flag is never cleared.
class TaskHandle {
public:
    TaskHandle() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const noexcept { cancelled_->store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isCancelled() const noexcept { return cancelled_->load(std::memory_order_relaxed); }

    /// Two handles are equal when they control the same task.
    friend bool operator==(const TaskHandle& a, const TaskHandle& b) noexcept { return a.cancelled_ == b.cancelled_; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace falbrin::app
