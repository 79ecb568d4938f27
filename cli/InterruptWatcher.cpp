// SPDX-License-Identifier: MIT
#include "InterruptWatcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace falbrin::cli {

namespace {

// The only process state a signal handler can reach: it may do nothing but async-signal-safe
// things, so it raises the flag and writes one byte to the watcher's pipe.
std::atomic<int> interruptPipeWrite{-1};
std::atomic<bool> interruptArrived{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onInterruptSignal(int) {
    interruptArrived.store(true);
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

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    interruptArrived.store(false);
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
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptWatcher::~InterruptWatcher() {
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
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

bool InterruptWatcher::interrupted() noexcept { return interruptArrived.load(); }

void InterruptWatcher::watch() {
    for (;;) {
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
