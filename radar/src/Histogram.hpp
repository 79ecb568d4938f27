// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace morvel::loudness {

/// Distribution of loudness values above -70 LUFS on a grid of 0.025 LU: bin i stands for
/// -70 + 0.025 i LUFS, up to 32.375 LUFS; louder values fall into the last bin. Every statistic is
/// computed with the bins' energies rather than the measured ones.
class Histogram {
public:
    static constexpr int binCount = 4096;

    Histogram() noexcept;

    /// Adds one loudness value (LUFS, above -70).
    void add(float loudness) noexcept;

    /// Loudness range in LU: the spread between the 10th and 95th percentiles of the values that pass
    /// a gate 20 LU (`relativeGate` true) or 0 LU below their mean. 0 with fewer than two gated values.
    [[nodiscard]] float range(bool relativeGate) const noexcept;

    /// Gated integrated loudness in LUFS: the mean of the values no more than 10 LU below the mean of
    /// all values. NaN when empty, -100 when the gated set has no energy.
    [[nodiscard]] float integrated() const noexcept;

    [[nodiscard]] std::uint64_t total() const noexcept { return total_; }
    [[nodiscard]] double energySum() const noexcept { return energySum_; }
    [[nodiscard]] std::uint64_t count(int bin) const noexcept { return counts_[static_cast<std::size_t>(bin)]; }
    [[nodiscard]] double binEnergy(int bin) const noexcept { return energy_[static_cast<std::size_t>(bin)]; }

private:
    /// Bin of the gate `below` LU under the loudness of the mean energy.
    [[nodiscard]] int gateBin(double below) const noexcept;
    /// Loudness at which the running count of the bins from `gate` upward first exceeds `target`.
    [[nodiscard]] float percentile(int gate, double target) const noexcept;

    std::array<std::uint64_t, binCount> counts_{};
    std::array<double, binCount> energy_{};
    std::uint64_t total_ = 0;
    double energySum_ = 0;
};

}  // namespace morvel::loudness
