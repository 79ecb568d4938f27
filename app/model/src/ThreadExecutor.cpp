// SPDX-License-Identifier: MIT
#include "falbrin/app/ThreadExecutor.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#elif defined(__APPLE__)
#include <pthread.h>
#include <sys/qos.h>
#endif

namespace falbrin::app {

namespace {

/// Lowers the calling thread's scheduling priority below the default, for work the user is not
/// waiting on. Best effort: a refusal leaves the priority as it is.
void lowerCurrentThreadPriority() noexcept {
#if defined(__linux__)
    // On Linux the nice value belongs to the thread (its task id), not the whole process.
    static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10));
#elif defined(__APPLE__)
    static_cast<void>(pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0));
#endif
}

}  // namespace

ThreadExecutor::ThreadExecutor(int userInitiatedThreads, int utilityThreads) : state_(std::make_shared<State>()) {
    for (int i = 0; i < std::max(1, userInitiatedThreads); ++i) {
        workers_.emplace_back([state = state_] { work(*state, state->userInitiated); });
    }
    for (int i = 0; i < std::max(1, utilityThreads); ++i) {
        workers_.emplace_back([state = state_] {
            lowerCurrentThreadPriority();
            work(*state, state->utility);
        });
    }
}

ThreadExecutor::~ThreadExecutor() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->userInitiated.jobs);
        for (auto& job : state_->utility.jobs) {
            dropped.push_back(std::move(job));
        }
        state_->utility.jobs.clear();
    }
    state_->userInitiated.wake.notify_all();
    state_->utility.wake.notify_all();
    for (std::thread& worker : workers_) {
        // A job that held the last reference releases the executor on its own worker thread, which
        // cannot join itself; it ends on its own once the job returns, keeping the state alive.
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}

void ThreadExecutor::runInBackground(TaskPriority priority, std::function<void()> job) {
    Group& group = priority == TaskPriority::utility ? state_->utility : state_->userInitiated;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            return;
        }
        group.jobs.push_back(std::move(job));
    }
    group.wake.notify_one();
}

void ThreadExecutor::postToMain(std::function<void()> continuation) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->main.push_back(std::move(continuation));
    }
    state_->mainWake.notify_all();
}

void ThreadExecutor::work(State& state, Group& group) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(state.mutex);
            group.wake.wait(lock, [&] { return state.stopping || !group.jobs.empty(); });
            if (state.stopping) {
                return;
            }
            job = std::move(group.jobs.front());
            group.jobs.pop_front();
        }
        job();
    }
}

std::size_t ThreadExecutor::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> continuation;
        {
            const std::lock_guard lock(state_->mutex);
            if (state_->main.empty()) {
                return ran;
            }
            continuation = std::move(state_->main.front());
            state_->main.pop_front();
        }
        continuation();
        ++ran;
    }
}

void ThreadExecutor::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> continuation;
        {
            std::unique_lock lock(state_->mutex);
            state_->mainWake.wait(lock, [&] { return !state_->main.empty(); });
            continuation = std::move(state_->main.front());
            state_->main.pop_front();
        }
        continuation();
    }
}

}  // namespace falbrin::app
