// SPDX-License-Identifier: MIT
#include "EarlyStop.hpp"

#include <string>

#include "OutcomePrinter.hpp"

namespace falbrin::cli {

InterruptWatcher EarlyStop::watch() {
    return InterruptWatcher(stopJobs_, [this] { loseOutput(); });
}

bool EarlyStop::stopped() const noexcept { return InterruptWatcher::interrupted() || outputLost_.load(); }

void EarlyStop::afterOutcome(const std::ostream& out, bool cancelled) {
    anyCancelled_ = anyCancelled_ || cancelled;
    if (!out) {
        loseOutput();
    }
}

bool EarlyStop::reportLostOutput(ProgressBar& bar, Work work) const {
    if (!outputLost_.load()) {
        return false;
    }
    bar.print(lostOutputText(anyCancelled_ ? work : Work::none));
    return true;
}

void EarlyStop::loseOutput() {
    outputLost_ = true;
    if (stopJobs_) {
        stopJobs_();
    }
}

}  // namespace falbrin::cli
