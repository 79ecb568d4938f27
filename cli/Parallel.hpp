// SPDX-License-Identifier: MIT
#pragma once

// Runs one job per input file on up to N threads and hands the outcomes back in input order, each
// as soon as it and every earlier one are done, so output streams in argument order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Failure.hpp"

namespace falbrin::cli {

template <typename Result>
struct Outcome {
    std::optional<Result> value;  // set on success
    Failure error;                // why it failed otherwise
    bool cancelled = false;       // the failure was the job's cancellation
};

/// True when the caught error is the cancellation of a job rather than a failure of its own.
[[nodiscard]] bool isCancellation(const std::exception_ptr& error);

/// Calls work(i) for i in [0, count) on up to `jobs` threads; calls emit(i, outcome) on the calling
/// thread in ascending i. An exception from work becomes the outcome's error.
template <typename Result>
void runInOrder(std::size_t count, unsigned jobs, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Outcome<Result>&)>& emit) {
    std::vector<std::optional<Outcome<Result>>> outcomes(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t next = 0;

    auto worker = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                if (next == count) {
                    return;
                }
                index = next++;
            }
            Outcome<Result> outcome;
            try {
                outcome.value.emplace(work(index));
            } catch (...) {
                outcome.error = failureOf(std::current_exception());
                outcome.cancelled = isCancellation(std::current_exception());
            }
            {
                const std::lock_guard lock(mutex);
                outcomes[index] = std::move(outcome);
            }
            ready.notify_all();
        }
    };

    const std::size_t threadCount = std::min<std::size_t>(std::max(jobs, 1u), count);
    std::vector<std::jthread> threads;
    threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        threads.emplace_back(worker);
    }

    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return outcomes[i].has_value(); });
        Outcome<Result> outcome = std::move(*outcomes[i]);
        outcomes[i].reset();
        lock.unlock();
        emit(i, outcome);
    }
}

}  // namespace falbrin::cli
