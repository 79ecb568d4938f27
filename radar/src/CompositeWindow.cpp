// SPDX-License-Identifier: MIT
#include "CompositeWindow.hpp"

#include <algorithm>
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
    tickPosition_ = 0;
    quietFrames_ = 0;
    silentInput_ = false;
    runningSum_ = 0;
    composite_ = 0;
}

void CompositeWindow::countQuietFrames() noexcept {
    const std::uint64_t added = (samplePosition_ + length_ - tickPosition_) % length_;
    tickPosition_ = samplePosition_;
    std::uint64_t quiet = 0;
    std::uint64_t at = samplePosition_;
    while (quiet < added) {
        at = at == 0 ? length_ - 1 : at - 1;
        if (!(sampleRing_[at] < quietPower)) {
            break;
        }
        ++quiet;
    }
    quietFrames_ = quiet == added ? std::min(quietFrames_ + added, length_) : quiet;
}

void CompositeWindow::tick(std::uint64_t silentInput) noexcept {
    countQuietFrames();
    silentInput_ = silentInput >= length_;
    // An empty ring's sum is only the rounding remainder of what left it.
    double mean = isQuiet() ? 0.0 : std::fmax(runningSum_, 0.0) / static_cast<double>(length_);
    if (singlePrecision_) {
        mean = static_cast<float>(mean);
    }
    blockRing_[blockPosition_] = mean;
    // Newest block first, going back in time; the ring is walked in two straight runs. Four partial
    // sums keep the adds from waiting on each other; the order is fixed, so results stay reproducible.
    const std::uint64_t n = blockRing_.size();
    double partial[4] = {0, 0, 0, 0};
    const auto run = [&](const double* weights, const double* newest, std::uint64_t length) {
        double a0 = partial[0], a1 = partial[1], a2 = partial[2], a3 = partial[3];
        std::uint64_t t = 0;
        for (; t + 4 <= length; t += 4) {
            a0 += weights[t] * *(newest - t);
            a1 += weights[t + 1] * *(newest - t - 1);
            a2 += weights[t + 2] * *(newest - t - 2);
            a3 += weights[t + 3] * *(newest - t - 3);
        }
        for (; t < length; ++t) {
            a0 += weights[t] * *(newest - t);
        }
        partial[0] = a0, partial[1] = a1, partial[2] = a2, partial[3] = a3;
    };
    run(weights_.data(), blockRing_.data() + blockPosition_, blockPosition_ + 1);
    if (blockPosition_ + 1 < n) {
        run(weights_.data() + blockPosition_ + 1, blockRing_.data() + n - 1, n - blockPosition_ - 1);
    }
    const double sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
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
