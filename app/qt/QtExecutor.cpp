#include "QtExecutor.hpp"

#include <QMetaObject>
#include <QThread>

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

QtExecutor::QtExecutor() {
    userInitiated_.setObjectName(QStringLiteral("falbrin-user-initiated"));
    utility_.setObjectName(QStringLiteral("falbrin-utility"));
    utility_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

QtExecutor::~QtExecutor() { waitForBackgroundJobs(); }

void QtExecutor::waitForUserInitiatedJobs() { userInitiated_.waitForDone(); }

void QtExecutor::waitForBackgroundJobs() {
    userInitiated_.waitForDone();
    utility_.waitForDone();
}

void QtExecutor::runInBackground(TaskPriority priority, std::function<void()> job) {
    if (priority == TaskPriority::utility) {
        utility_.start([job = std::move(job)] {
            lowerCurrentThreadPriority();
            job();
        });
    } else {
        userInitiated_.start(std::move(job));
    }
}

void QtExecutor::postToMain(std::function<void()> continuation) {
    // Queued events to one receiver are delivered in the order posted; once the executor (and its
    // context object) is gone, pending continuations are dropped with it.
    QMetaObject::invokeMethod(&mainContext_, std::move(continuation), Qt::QueuedConnection);
}

}  // namespace falbrin::app
