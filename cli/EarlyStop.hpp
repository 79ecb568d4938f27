// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string_view>
#include <utility>

#include "InterruptWatcher.hpp"
#include "OutcomePrinter.hpp"
#include "ProgressBar.hpp"

namespace falbrin::cli {

/// The early end of a command that runs one job per file: an interrupt (SIGINT, SIGTERM, SIGHUP),
/// or a standard output nobody can read any more, whether the watcher finds its reader gone while
/// the jobs run or an outcome fails to be written. Either stops the jobs still running or waiting:
/// through `stopJobs`, and through stopped(), which jobs may poll instead.
class EarlyStop {
public:
    explicit EarlyStop(std::function<void()> stopJobs = {}) : stopJobs_(std::move(stopJobs)) {}
    EarlyStop(const EarlyStop&) = delete;
    EarlyStop& operator=(const EarlyStop&) = delete;

    /// Watches for both for as long as the returned watcher lives, which this object must outlive.
    [[nodiscard]] InterruptWatcher watch();

    /// True once the jobs are to stop; safe to poll from any thread.
    [[nodiscard]] bool stopped() const noexcept;

    /// Called after each outcome is printed to `out`: notes whether its job was cancelled, and
    /// stops the remaining jobs once a write to `out` has failed.
    void afterOutcome(const std::ostream& out, bool cancelled);

    [[nodiscard]] bool anyCancelled() const noexcept { return anyCancelled_; }

    /// When standard output was lost, says so through `bar` and returns true. The unfinished
    /// `work` is told as cancelled only when some job actually was.
    bool reportLostOutput(ProgressBar& bar, Work work) const;

private:
    void loseOutput();

    std::function<void()> stopJobs_;
    std::atomic<bool> outputLost_{false};
    bool anyCancelled_ = false;
};

}  // namespace falbrin::cli
