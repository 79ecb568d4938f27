// SPDX-License-Identifier: MIT
#include "WorkerPool.hpp"

namespace morvel::standards {

namespace {

// Rounds last milliseconds, so a waiting thread spins only briefly before it sleeps (woken through
// the atomic's own wait), a wake-up costing microseconds. Spinning longer does not pay: in a virtual
// machine each pause may leave the guest, and on a busy machine the spinning threads take the
// processors the others need.
constexpr int spins = 200;

inline void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerPool::WorkerPool(int shares) {
    const int workers = shares > 1 ? shares - 1 : 0;
    workers_.reserve(static_cast<std::size_t>(workers));
    try {
        for (int t = 0; t < workers; ++t) {
            workers_.emplace_back([this, t] { serve(t + 1); });
        }
    } catch (...) {
        stopping_.store(true);
        round_.fetch_add(1);
        round_.notify_all();
        for (auto& worker : workers_) {
            worker.join();
        }
        throw;
    }
}

WorkerPool::~WorkerPool() {
    wait();
    stopping_.store(true, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_acq_rel);
    round_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void WorkerPool::start(Work work, void* context) noexcept {
    if (!workers_.empty()) {
        work_ = work;
        context_ = context;
        finished_.store(0, std::memory_order_relaxed);
        running_ = true;
        round_.fetch_add(1, std::memory_order_release);
        round_.notify_all();
    }
    work(context, 0);
}

void WorkerPool::wait() noexcept {
    if (!running_) {
        return;
    }
    running_ = false;
    const int expected = static_cast<int>(workers_.size());
    for (int i = 0; i < spins; ++i) {
        if (finished_.load(std::memory_order_acquire) == expected) {
            return;
        }
        relax();
    }
    for (;;) {
        const int seen = finished_.load(std::memory_order_acquire);
        if (seen == expected) {
            return;
        }
        finished_.wait(seen, std::memory_order_acquire);
    }
}

void WorkerPool::serve(int index) noexcept {
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t now = round_.load(std::memory_order_acquire);
        for (int i = 0; i < spins && now == seen; ++i) {
            relax();
            now = round_.load(std::memory_order_acquire);
        }
        while (now == seen) {
            round_.wait(seen, std::memory_order_acquire);
            now = round_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        work_(context_, index);
        finished_.fetch_add(1, std::memory_order_acq_rel);
        finished_.notify_one();
    }
}

}  // namespace morvel::standards
