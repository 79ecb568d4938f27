// SPDX-License-Identifier: MIT
#include "ProgressBar.hpp"

namespace falbrin::cli {

ProgressBar::ProgressBar(std::ostream& stream, bool enabled, std::size_t files)
    : stream_(stream), enabled_(enabled), fractions_(files, 0.0) {}

void ProgressBar::update(std::size_t file, double fraction) {
    if (!enabled_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    fractions_[file] = fraction;
    double sum = 0;
    for (const double f : fractions_) {
        sum += f;
    }
    const int percent = static_cast<int>(100.0 * sum / static_cast<double>(fractions_.size()));
    if (percent == shown_) {
        return;
    }
    shown_ = percent;
    constexpr int width = 30;
    const int filled = percent * width / 100;
    stream_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(width - filled), '-') << "] " << percent << "%" << std::flush;
    drawn_ = true;
}

void ProgressBar::print(const std::string& text) {
    const std::lock_guard lock(mutex_);
    clearLocked();
    stream_ << text << std::flush;
}

void ProgressBar::finish() {
    const std::lock_guard lock(mutex_);
    clearLocked();
}

void ProgressBar::clearLocked() {
    if (!drawn_) {
        return;
    }
    stream_ << "\r\033[K";
    drawn_ = false;
    shown_ = -1;
}

}  // namespace falbrin::cli
