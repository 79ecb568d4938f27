// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace morvel::standards {

/// The gated loudness statistics of a whole stream in constant memory: block powers above the
/// absolute gate (-70 LUFS) on a grid of 0.01 LU, each bin with its count and the exact sum of its
/// blocks' powers. Means are therefore exact; only which side of a relative gate the blocks of the
/// one bin straddling it fall on, and where inside a bin a percentile lies, are decided on the grid
/// (by the bin's centre), an error far below a hundredth of an LU.
class BlockHistogram {
public:
    static constexpr double absoluteGate = -70;  // LUFS
    static constexpr double binWidth = 0.01;     // LU
    static constexpr int binCount = 10000;       // -70 to +30 LUFS; louder blocks share the last bin

    /// Loudness of a mean power, LUFS: -0.691 + 10 log10(power).
    [[nodiscard]] static double loudness(double power) noexcept;

    /// Adds one block's mean power; blocks at or below the absolute gate (or without power) are left out.
    void add(double power) noexcept;
    /// Leaves out every block added so far.
    void clear() noexcept;

    /// Blocks above the absolute gate.
    [[nodiscard]] std::uint64_t total() const noexcept { return total_; }

    /// Mean loudness of the blocks above the absolute gate and above the relative gate `relative` LU
    /// under the loudness of their mean power. NaN when no block passed the absolute gate.
    [[nodiscard]] double gatedLoudness(double relative) const noexcept;

    /// The spread between the `low` and `high` percentiles (0..1, nearest rank) of the blocks that pass
    /// both gates, `relative` LU under their mean. NaN when no block passed the absolute gate.
    [[nodiscard]] double percentileSpread(double relative, double low, double high) const noexcept;

private:
    /// First bin whose centre lies above the gate `relative` LU under the mean loudness.
    [[nodiscard]] int firstGatedBin(double relative) const noexcept;
    /// Centre loudness of the bin holding the block of 0-based rank `rank` from bin `first` upward.
    [[nodiscard]] double valueAtRank(int first, std::uint64_t rank) const noexcept;

    std::array<std::uint64_t, binCount> counts_{};
    std::array<double, binCount> powers_{};
    std::uint64_t total_ = 0;
    double powerSum_ = 0;
    std::size_t top_ = 0;  // one past the loudest bin holding a block: the sums stop there
};

}  // namespace morvel::standards
