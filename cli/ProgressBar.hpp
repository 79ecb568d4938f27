// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace falbrin::cli {

/// One bar with a percentage over all files of a run, on standard error, drawn only on a terminal.
/// Safe to update from the worker threads.
class ProgressBar {
public:
    ProgressBar(std::ostream& stream, bool enabled, std::size_t files);

    /// Records that file `file` is `fraction` (0..1) done and redraws when the shown percent moves.
    void update(std::size_t file, double fraction);

    /// Writes text to the bar's stream, clearing the bar first.
    void print(const std::string& text);

    /// Clears the bar.
    void finish();

private:
    void clearLocked();

    std::ostream& stream_;
    bool enabled_;
    std::mutex mutex_;
    std::vector<double> fractions_;
    int shown_ = -1;
    bool drawn_ = false;
};

}  // namespace falbrin::cli
