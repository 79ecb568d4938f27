// SPDX-License-Identifier: MIT
#include "Histogram.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvel::loudness {

namespace {

/// Loudness of a mean power, rounded to float and widened; -100 for a power with no basis.
double meanLoudness(double mean) noexcept {
    if (mean > 0 && std::isfinite(mean)) {
        return static_cast<float>(10 * std::log10(mean) - 0.691);
    }
    return -100.0;
}

int clampBin(double position) noexcept {
    const double bin = std::floor(position * 40 + 0.5);
    if (!(bin >= 0)) {
        return 0;
    }
    if (bin > Histogram::binCount - 1) {
        return Histogram::binCount - 1;
    }
    return static_cast<int>(bin);
}

}  // namespace

Histogram::Histogram() noexcept {
    for (std::size_t i = 0; i < energy_.size(); ++i) {
        energy_[i] = std::pow(10.0, (static_cast<double>(i) * 0.025 - 70 + 0.691) / 10);
    }
}

void Histogram::add(float loudness) noexcept {
    const long long bin = std::llround((static_cast<double>(loudness) + 70) * 40);
    const auto index = static_cast<std::size_t>(std::clamp<long long>(bin, 0, binCount - 1));
    ++counts_[index];
    ++total_;
    energySum_ += energy_[index];
}

int Histogram::gateBin(double below) const noexcept {
    // Without a usable mean the loudness is -100, which puts the gate below bin 0.
    const double loudness = meanLoudness(energySum_ / static_cast<double>(total_));
    return clampBin(loudness - below + 70);
}

float Histogram::integrated() const noexcept {
    if (total_ == 0) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const int gate = gateBin(10);
    std::uint64_t n = 0;
    double power = 0;
    for (std::size_t i = static_cast<std::size_t>(gate); i < counts_.size(); ++i) {
        n += counts_[i];
        power += static_cast<double>(counts_[i]) * energy_[i];
    }
    if (n == 0) {
        return -100.0f;
    }
    const double m = power / static_cast<double>(n);
    if (m > 0 && std::isfinite(m)) {
        return static_cast<float>(10 * std::log10(m) - 0.691);
    }
    return -100.0f;
}

float Histogram::percentile(int gate, double target) const noexcept {
    double s = 0;
    for (std::size_t i = static_cast<std::size_t>(gate); i < counts_.size(); ++i) {
        const auto k = static_cast<double>(counts_[i]);
        if (counts_[i] == 0) {
            continue;
        }
        if (s + k > target) {
            return static_cast<float>(((target - s) / k + static_cast<double>(i)) * 0.025 - 70);
        }
        s += k;
    }
    return -100.0f;
}

float Histogram::range(bool relativeGate) const noexcept {
    if (total_ == 0) {
        return 0.0f;
    }
    const int gate = gateBin(relativeGate ? 20.0 : 0.0);
    std::uint64_t n = 0;
    for (std::size_t i = static_cast<std::size_t>(gate); i < counts_.size(); ++i) {
        n += counts_[i];
    }
    if (n < 2) {
        return 0.0f;
    }
    const float high = percentile(gate, 0.95 * static_cast<double>(n));
    const float low = percentile(gate, 0.10 * static_cast<double>(n));
    return std::max(high - low, 0.0f);
}

}  // namespace morvel::loudness
