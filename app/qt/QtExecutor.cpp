// SPDX-License-Identifier: MIT
#include "QtExecutor.hpp"

#include <atomic>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace falbrin::app {

void lowerCurrentThreadPriority() noexcept {
#if defined(__linux__)
    // On Linux a nice value belongs to the thread, and the default scheduler ignores Qt's priorities.
    constexpr int utilityNice = 10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < utilityNice) {
        (void)::setpriority(PRIO_PROCESS, thread, utilityNice);
    }
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

struct QtExecutor::Pools {
    // Declared first, destroyed last: jobs still finishing post through it.
    QObject mainContext;  // receiver of posted continuations; lives on the main thread
    std::atomic<bool> released{false};
    QThreadPool userInitiated;
    QThreadPool utility;

    ~Pools() {
        userInitiated.waitForDone();
        utility.waitForDone();
    }
};

QtExecutor::QtExecutor() : pools_(std::make_unique<Pools>()) {
    pools_->userInitiated.setObjectName(QStringLiteral("falbrin-user-initiated"));
    pools_->utility.setObjectName(QStringLiteral("falbrin-utility"));
    pools_->utility.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

QtExecutor::~QtExecutor() {
    pools_->released.store(true);
    if (QThread::currentThread() == pools_->mainContext.thread()) {
        return;  // the pools wait for their jobs as they go
    }
    // Off the main thread, typically in the last job that held the executor: a pool cannot wait
    // for its own thread, and the context object belongs to the main thread. The main thread drops
    // them once the job has returned. Without an application nothing runs there any more, and the
    // pools are left to the end of the process.
    Pools* remains = pools_.release();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [remains] { std::unique_ptr<Pools> dropped(remains); }, Qt::QueuedConnection);
    }
}

void QtExecutor::waitForUserInitiatedJobs() { pools_->userInitiated.waitForDone(); }

void QtExecutor::waitForBackgroundJobs() {
    pools_->userInitiated.waitForDone();
    pools_->utility.waitForDone();
}

void QtExecutor::runInBackground(TaskPriority priority, std::function<void()> job) {
    if (priority == TaskPriority::utility) {
        pools_->utility.start([job = std::move(job)] {
            lowerCurrentThreadPriority();
            job();
        });
    } else {
        pools_->userInitiated.start(std::move(job));
    }
}

void QtExecutor::postToMain(std::function<void()> continuation) {
    // Queued events to one receiver are delivered in the order posted. The context lives as long
    // as anything posted to it can be delivered, so the flag can be read there.
    QMetaObject::invokeMethod(
        &pools_->mainContext,
        [pools = pools_.get(), continuation = std::move(continuation)] {
            if (!pools->released.load()) {
                continuation();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace falbrin::app
