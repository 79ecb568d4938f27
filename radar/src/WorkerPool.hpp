// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace morvel::meter {

/// A fixed set of threads that run one round of work at a time: every round, each thread calls the
/// round's function once with its own index. `start` hands a round to the threads and returns at
/// once, so the caller can read the next block meanwhile; `wait` returns when the round is done.
/// Which work a thread does is decided from its index, so results never depend on timing. With no
/// threads at all, `start` runs the round's single share on the caller. Nothing allocates after
/// construction.
class WorkerPool {
public:
    using Work = void (*)(void* context, int thread) noexcept;

    /// Starts `workers` threads (0: the caller does all the work). May throw std::system_error or
    /// std::bad_alloc.
    explicit WorkerPool(int workers);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    /// Shares of a round: one per worker, or the caller's one.
    [[nodiscard]] int shares() const noexcept { return workers_.empty() ? 1 : static_cast<int>(workers_.size()); }

    /// Hands one round to the threads (or runs it, without threads). The previous one must be done.
    void start(Work work, void* context) noexcept;
    /// Returns once the round last started is done.
    void wait() noexcept;

private:
    void serve(int index) noexcept;

    std::vector<std::thread> workers_;
    Work work_ = nullptr;
    void* context_ = nullptr;
    std::atomic<std::uint32_t> round_{0};
    std::atomic<int> finished_{0};
    bool running_ = false;
    std::atomic<bool> stopping_{false};
};

}  // namespace morvel::meter
