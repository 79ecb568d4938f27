// SPDX-License-Identifier: MIT
#include "falbrin/app/testing/ManualExecutor.hpp"

#include <stdexcept>

namespace falbrin::app::testing {

void ManualExecutor::runInBackground(TaskPriority priority, std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    background_.push_back({priority, std::move(job)});
}

void ManualExecutor::postToMain(std::function<void()> continuation) {
    const std::lock_guard lock(mutex_);
    main_.push_back(std::move(continuation));
}

std::size_t ManualExecutor::backgroundCount() const {
    const std::lock_guard lock(mutex_);
    return background_.size();
}

std::size_t ManualExecutor::mainCount() const {
    const std::lock_guard lock(mutex_);
    return main_.size();
}

TaskPriority ManualExecutor::backgroundPriority(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return background_.at(index).priority;
}

void ManualExecutor::runBackground(std::size_t index) {
    std::function<void()> body;
    {
        const std::lock_guard lock(mutex_);
        if (index >= background_.size()) {
            throw std::out_of_range("ManualExecutor: no background job at that index");
        }
        const auto at = background_.begin() + static_cast<std::ptrdiff_t>(index);
        body = std::move(at->body);
        background_.erase(at);
    }
    body();
}

bool ManualExecutor::runNextMain() {
    std::function<void()> continuation;
    {
        const std::lock_guard lock(mutex_);
        if (main_.empty()) {
            return false;
        }
        continuation = std::move(main_.front());
        main_.pop_front();
    }
    continuation();
    return true;
}

std::size_t ManualExecutor::drainMain() {
    std::size_t ran = 0;
    while (runNextMain()) {
        ++ran;
    }
    return ran;
}

void ManualExecutor::runUntilIdle() {
    drainMain();
    while (backgroundCount() > 0) {
        runBackground(0);
        drainMain();
    }
}

void ManualExecutor::discardAll() {
    std::deque<Job> background;
    std::deque<std::function<void()>> main;
    {
        const std::lock_guard lock(mutex_);
        background.swap(background_);
        main.swap(main_);
    }
}

}  // namespace falbrin::app::testing
