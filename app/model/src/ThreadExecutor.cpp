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

ThreadExecutor::ThreadExecutor(int userInitiatedThreads, int utilityThreads) {
    for (int i = 0; i < std::max(1, userInitiatedThreads); ++i) {
        workers_.emplace_back([this] { work(userInitiated_); });
    }
    for (int i = 0; i < std::max(1, utilityThreads); ++i) {
        workers_.emplace_back([this] {
            lowerCurrentThreadPriority();
            work(utility_);
        });
    }
}

ThreadExecutor::~ThreadExecutor() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(userInitiated_.jobs);
        for (auto& job : utility_.jobs) {
            dropped.push_back(std::move(job));
        }
        utility_.jobs.clear();
    }
    userInitiated_.wake.notify_all();
    utility_.wake.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void ThreadExecutor::runInBackground(TaskPriority priority, std::function<void()> job) {
    Group& group = priority == TaskPriority::utility ? utility_ : userInitiated_;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        group.jobs.push_back(std::move(job));
    }
    group.wake.notify_one();
}

void ThreadExecutor::postToMain(std::function<void()> continuation) {
    {
        const std::lock_guard lock(mutex_);
        main_.push_back(std::move(continuation));
    }
    mainWake_.notify_all();
}

void ThreadExecutor::work(Group& group) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            group.wake.wait(lock, [&] { return stopping_ || !group.jobs.empty(); });
            if (stopping_) {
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
            const std::lock_guard lock(mutex_);
            if (main_.empty()) {
                return ran;
            }
            continuation = std::move(main_.front());
            main_.pop_front();
        }
        continuation();
        ++ran;
    }
}

void ThreadExecutor::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> continuation;
        {
            std::unique_lock lock(mutex_);
            mainWake_.wait(lock, [&] { return !main_.empty(); });
            continuation = std::move(main_.front());
            main_.pop_front();
        }
        continuation();
    }
}

}  // namespace falbrin::app
