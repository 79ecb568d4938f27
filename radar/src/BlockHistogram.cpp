// SPDX-License-Identifier: MIT
#include "BlockHistogram.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvel::standards {

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double BlockHistogram::loudness(double power) noexcept { return -0.691 + 10 * std::log10(power); }

void BlockHistogram::add(double power) noexcept {
    if (!(power > 0) || !std::isfinite(power)) {
        return;
    }
    const double level = loudness(power);
    if (!(level > absoluteGate)) {
        return;
    }
    const double position = std::floor((level - absoluteGate) / binWidth);
    const auto bin = static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(binCount - 1)));
    counts_[bin] += 1;
    powers_[bin] += power;
    total_ += 1;
    powerSum_ += power;
    top_ = std::max(top_, bin + 1);
}

void BlockHistogram::clear() noexcept {
    counts_.fill(0);
    powers_.fill(0.0);
    total_ = 0;
    powerSum_ = 0;
    top_ = 0;
}

int BlockHistogram::firstGatedBin(double relative) const noexcept {
    const double gate = loudness(powerSum_ / static_cast<double>(total_)) - relative;
    // Bin j is in when its centre, -70 + (j + 0.5) w, lies above the gate.
    const double first = std::floor((gate - absoluteGate) / binWidth - 0.5) + 1;
    return static_cast<int>(std::clamp(first, 0.0, static_cast<double>(binCount)));
}

double BlockHistogram::gatedLoudness(double relative) const noexcept {
    if (total_ == 0) {
        return noValue;
    }
    std::uint64_t count = 0;
    double power = 0;
    // The empty bins above the loudest add nothing; a log of the figure at every tick reads it often.
    for (auto bin = static_cast<std::size_t>(firstGatedBin(relative)); bin < top_; ++bin) {
        count += counts_[bin];
        power += powers_[bin];
    }
    if (count == 0) {
        return noValue;  // only possible for a gate above the loudest bin
    }
    return loudness(power / static_cast<double>(count));
}

double BlockHistogram::valueAtRank(int first, std::uint64_t rank) const noexcept {
    std::uint64_t seen = 0;
    for (auto bin = static_cast<std::size_t>(first); bin < binCount; ++bin) {
        seen += counts_[bin];
        if (seen > rank) {
            return absoluteGate + (static_cast<double>(bin) + 0.5) * binWidth;
        }
    }
    return noValue;  // not reached: the rank is below the gated count
}

double BlockHistogram::percentileSpread(double relative, double low, double high) const noexcept {
    if (total_ == 0) {
        return noValue;
    }
    const int first = firstGatedBin(relative);
    std::uint64_t count = 0;
    for (auto bin = static_cast<std::size_t>(first); bin < binCount; ++bin) {
        count += counts_[bin];
    }
    if (count == 0) {
        return noValue;
    }
    const auto rankOf = [count](double p) {
        return static_cast<std::uint64_t>(std::floor(static_cast<double>(count - 1) * p + 0.5));
    };
    return valueAtRank(first, rankOf(high)) - valueAtRank(first, rankOf(low));
}

}  // namespace morvel::standards
