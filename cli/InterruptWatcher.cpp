// SPDX-License-Identifier: MIT
#include "InterruptWatcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <utility>

namespace falbrin::cli {

namespace {

// The only process state a signal handler can reach: it may do nothing but async-signal-safe
// things, so it records the signal and writes one byte to the watcher's pipe.
std::atomic<int> interruptPipeWrite{-1};
std::atomic<int> interruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onInterruptSignal(int number) {
    int none = 0;
    (void)interruptSignal.compare_exchange_strong(none, number);
    const int fd = interruptPipeWrite.load();
    if (fd >= 0) {
        const int saved = errno;
        const char byte = 'i';
        (void)!::write(fd, &byte, 1);
        errno = saved;
    }
}

constexpr char stopByte = 's';

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt, std::function<void()> onOutputClosed)
    : onInterrupt_(std::move(onInterrupt)), onOutputClosed_(std::move(onOutputClosed)) {
    interruptSignal.store(0);
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        pipe_[0] = pipe_[1] = -1;
    } else {
        interruptPipeWrite.store(pipe_[1]);
        thread_ = std::jthread([this] { watch(); });
    }
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
}

InterruptWatcher::~InterruptWatcher() {
    // The handlers stay: from here on they only record the signal.
    if (thread_.joinable()) {
        (void)!::write(pipe_[1], &stopByte, 1);
        thread_.join();
    }
    interruptPipeWrite.store(-1);
    if (pipe_[0] >= 0) {
        ::close(pipe_[0]);
    }
    if (pipe_[1] >= 0) {
        ::close(pipe_[1]);
    }
}

bool InterruptWatcher::interrupted() noexcept { return interruptSignal.load() != 0; }

int InterruptWatcher::signalNumber() noexcept { return interruptSignal.load(); }

int InterruptWatcher::exitStatus() noexcept { return 128 + interruptSignal.load(); }

void InterruptWatcher::watch() {
    // Asking for no events still reports POLLERR and POLLHUP: a pipe or socket without a reader. A
    // file, a terminal or /dev/null never reports either here.
    bool watchOutput = static_cast<bool>(onOutputClosed_);
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{pipe_[0], POLLIN, 0}, pollfd{STDOUT_FILENO, 0, 0}};
        if (::poll(fds.data(), watchOutput ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watchOutput && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            // Level-triggered: reported once, then no longer watched.
            watchOutput = false;
            if ((fds[1].revents & POLLNVAL) == 0) {
                onOutputClosed_();
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char byte = 0;
        const ssize_t n = ::read(pipe_[0], &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || byte == stopByte) {
            return;
        }
        if (onInterrupt_) {
            onInterrupt_();
        }
    }
}

}  // namespace falbrin::cli
