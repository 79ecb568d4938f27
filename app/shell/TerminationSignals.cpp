// SPDX-License-Identifier: MIT
#include "TerminationSignals.hpp"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#endif

namespace falbrin::app {

#if defined(Q_OS_UNIX)
namespace {

constexpr int watched[] = {SIGTERM, SIGHUP, SIGINT};

// The handler can reach nothing but a global; it is set while one TerminationSignals exists.
std::atomic<int> pipeWriteEnd{-1};

extern "C" void writeSignalToPipe(int signalNumber) {
    const int saved = errno;
    const int fd = pipeWriteEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct TerminationSignals::Installed {
    int read = -1;
    int write = -1;
    struct sigaction previous[std::size(watched)] = {};

    Installed() {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("cannot make the signal pipe");
        }
        read = ends[0];
        write = ends[1];
        for (const int fd : ends) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        int expected = -1;
        if (!pipeWriteEnd.compare_exchange_strong(expected, write)) {
            closeEnds();
            throw std::logic_error("only one TerminationSignals at a time");
        }
        struct sigaction action {};
        action.sa_handler = writeSignalToPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(watched); ++i) {
            ::sigaction(watched[i], &action, &previous[i]);
        }
    }

    ~Installed() {
        for (std::size_t i = 0; i < std::size(watched); ++i) {
            ::sigaction(watched[i], &previous[i], nullptr);
        }
        pipeWriteEnd.store(-1);
        closeEnds();
    }

    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    void closeEnds() noexcept {
        ::close(read);
        ::close(write);
    }
};

TerminationSignals::TerminationSignals() : installed_(std::make_unique<Installed>()) {
    notifier_ = new QSocketNotifier(installed_->read, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
    delete notifier_;  // before the pipe it watches is closed
    notifier_ = nullptr;
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(installed_->read, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const int signalNumber = bytes[i];
            if (received_ == 0) {
                received_ = signalNumber;
            }
            emit terminationRequested(signalNumber);
        }
    }
}

#else

struct TerminationSignals::Installed {};

TerminationSignals::TerminationSignals() = default;
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::drain() {}

#endif

}  // namespace falbrin::app
