// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "falbrin/app/Executor.hpp"

namespace falbrin::app {

/// The model's task runtime over Qt: two thread pools, one per priority, and continuations posted
/// through the main thread's event loop. Utility threads run at a lower OS scheduling priority
/// (a higher nice value on Linux), so imports and exports come first. Must be created on the main
/// thread. Destruction on the main thread waits for the jobs still running; released anywhere else
/// (by the last job holding it), it leaves its pools to the main thread to wait for and drop.
/// Continuations still pending when it goes are dropped.
class QtExecutor final : public Executor {
public:
    QtExecutor();
    ~QtExecutor() override;

    void runInBackground(TaskPriority priority, std::function<void()> job) override;
    void postToMain(std::function<void()> continuation) override;

    /// Blocks until every user-initiated job (imports, exports) has finished.
    void waitForUserInitiatedJobs();
    /// Blocks until every background job has finished.
    void waitForBackgroundJobs();

private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

/// Lowers the calling thread's scheduling priority for background analysis. Never raises it.
void lowerCurrentThreadPriority() noexcept;

}  // namespace falbrin::app
