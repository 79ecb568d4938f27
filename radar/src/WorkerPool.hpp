// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace morvel::meter {

/// A fixed set of threads that run one round of work at a time: every round, each thread (the
/// caller counts as thread 0) calls the round's function once with its own index, and `run` returns
/// when all have returned. Which work a thread does is decided by the caller from the index, so
/// results never depend on timing. Nothing allocates after construction.
class WorkerPool {
public:
    using Work = void (*)(void* context, int thread) noexcept;

    /// Starts `threads` - 1 threads. May throw std::system_error or std::bad_alloc.
    explicit WorkerPool(int threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    [[nodiscard]] int threads() const noexcept { return static_cast<int>(workers_.size()) + 1; }

    /// Runs one round on every thread, the calling one included.
    void run(Work work, void* context) noexcept;

private:
    void serve(int index) noexcept;

    std::vector<std::thread> workers_;
    Work work_ = nullptr;
    void* context_ = nullptr;
    std::atomic<std::uint32_t> round_{0};
    std::atomic<int> finished_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace morvel::meter
