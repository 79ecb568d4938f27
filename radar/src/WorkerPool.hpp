// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace morvel::standards {

/// A fixed set of threads that run one round of work at a time with the caller: every round, share 0
/// is run by the caller and shares 1 to n - 1 by one thread each, every one calling the round's
/// function once with its index. `start` hands the round to the threads, runs share 0 and returns,
/// so the caller can read the next block while the threads finish theirs; `wait` returns when they
/// are done. Which work a share does is decided from its index, so results never depend on timing.
/// The caller working too keeps the threads to one per core, so none waits for a processor that
/// another is spinning on. Nothing allocates after construction.
class WorkerPool {
public:
    using Work = void (*)(void* context, int thread) noexcept;

    /// Starts `shares - 1` threads (none for one share: the caller does all the work). May throw
    /// std::system_error or std::bad_alloc.
    explicit WorkerPool(int shares);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    /// Shares of a round: the caller's and one per thread.
    [[nodiscard]] int shares() const noexcept { return static_cast<int>(workers_.size()) + 1; }

    /// Hands one round to the threads and runs its share 0. The previous one must be done.
    void start(Work work, void* context) noexcept;
    /// Returns once the threads' shares of the round last started are done.
    void wait() noexcept;

private:
    void serve(int index) noexcept;

    // The destructor joins the threads in its body, before any member goes, so their order is free.
    std::vector<std::thread> workers_;
    Work work_ = nullptr;
    void* context_ = nullptr;
    std::atomic<std::uint32_t> round_{0};
    std::atomic<int> finished_{0};
    bool running_ = false;
    std::atomic<bool> stopping_{false};
};

}  // namespace morvel::standards
