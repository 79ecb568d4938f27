// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "falbrin/app/Executor.hpp"

namespace falbrin::app {

/// An executor in plain C++ for programs without a UI event loop: background jobs run on worker
/// threads, one group per priority (utility workers run at a lower OS scheduling priority where the
/// platform allows it); main-thread continuations wait in a queue that the thread which owns the
/// model runs with `runPending` or `runUntil`.
class ThreadExecutor final : public Executor {
public:
    /// Starts the workers; each group gets at least one thread.
    explicit ThreadExecutor(int userInitiatedThreads = 2, int utilityThreads = 1);
    /// Drops the jobs still waiting, waits for the running ones to end, and drops the continuations.
    ~ThreadExecutor() override;

    void runInBackground(TaskPriority priority, std::function<void()> job) override;
    void postToMain(std::function<void()> continuation) override;

    /// Runs the continuations waiting now, and those they post, on the calling thread. Returns how
    /// many ran.
    std::size_t runPending();
    /// Runs continuations as they arrive, waiting for them, until `done()` holds. `done` is checked
    /// first and after every continuation.
    void runUntil(const std::function<bool()>& done);

private:
    struct Group {
        std::deque<std::function<void()>> jobs;
        std::condition_variable wake;
    };
    // Shared with the workers, so that a worker which ends up releasing the last reference to the
    // executor (a job may hold it for a moment) can still finish its loop after the destructor ran.
    struct State {
        std::mutex mutex;
        bool stopping = false;
        Group userInitiated;
        Group utility;
        std::deque<std::function<void()>> main;
        std::condition_variable mainWake;
    };

    static void work(State& state, Group& group);

    std::shared_ptr<State> state_;
    std::vector<std::thread> workers_;
};

}  // namespace falbrin::app
