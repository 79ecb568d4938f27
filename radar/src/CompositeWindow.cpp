#include "CompositeWindow.hpp"

#include <cmath>
#include <numbers>

namespace morvel::loudness {

void CompositeWindow::prepare(double sampleRate, double windowSeconds, double smoothingSeconds, bool singlePrecision) {
    singlePrecision_ = singlePrecision;
    const long long frames = std::llround(windowSeconds * sampleRate);
    length_ = frames > 0 ? static_cast<std::uint64_t>(frames) : 1;
    halfWidth_ = static_cast<std::uint64_t>(std::floor(smoothingSeconds * sampleRate * 0.0078125 + 0.5));
    decay_ = std::pow(0.999, 1.0 / static_cast<double>(length_));
    sampleRing_.assign(length_, 0.0);
    const std::uint64_t n = 2 * halfWidth_ + 1;
    blockRing_.assign(n, 0.0);
    weights_.resize(n);
    const double dn = static_cast<double>(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        weights_[i] = (1.0 - std::cos(static_cast<double>(2 * i + 1) * std::numbers::pi / dn)) / dn;
    }
    samplePosition_ = 0;
    blockPosition_ = 0;
    ticks_ = 0;
    runningSum_ = 0;
    composite_ = 0;
}

void CompositeWindow::tick() noexcept {
    double mean = std::fmax(runningSum_, 0.0) / static_cast<double>(length_);
    if (singlePrecision_) mean = static_cast<float>(mean);
    blockRing_[blockPosition_] = mean;
    // Newest block first, going back in time; the ring is walked in two straight runs.
    const std::uint64_t n = blockRing_.size();
    double sum = 0;
    std::uint64_t i = 0;
    for (std::uint64_t j = blockPosition_ + 1; j-- > 0; ++i) sum += weights_[i] * blockRing_[j];
    for (std::uint64_t j = n; j-- > blockPosition_ + 1; ++i) sum += weights_[i] * blockRing_[j];
    composite_ = singlePrecision_ ? static_cast<float>(sum) : sum;
    blockPosition_ = (blockPosition_ + 1) % n;
    ++ticks_;
}

void CompositeWindow::release() noexcept {
    sampleRing_ = {};
    blockRing_ = {};
    weights_ = {};
}

void WindowPair::prepare(double sampleRate) {
    try {
        momentary.prepare(sampleRate, 0.3, 0.07, false);
        shortTerm.prepare(sampleRate, 2.0, 0.7, false);
    } catch (...) {
        shortTerm.release();
        momentary.release();
        throw;
    }
}

}  // namespace morvel::loudness
