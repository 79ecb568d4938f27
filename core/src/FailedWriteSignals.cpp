// SPDX-License-Identifier: MIT
#include "falbrin/core/FailedWriteSignals.hpp"

#include <signal.h>

namespace falbrin {

namespace {

// Caught rather than ignored: an ignored signal stays ignored across exec, a caught one is reset to
// its default action there. The write that raised it returns its error either way.
extern "C" void onSignalOfFailedWrite(int) {}

}  // namespace

void ignoreSignalsOfFailedWrites() noexcept {
    struct sigaction action {};
    action.sa_handler = onSignalOfFailedWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace falbrin
