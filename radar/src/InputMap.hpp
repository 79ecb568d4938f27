// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace morvel::loudness {

/// Where each measuring slot finds its sample within an interleaved frame, and the power weight the
/// slot carries in the channel sum.
struct InputMap {
    static constexpr int capacity = 16;
    /// Layout code of the 5.1 layout: slots L R C LFE LS RS.
    static constexpr int layoutFivePointOne = 3;

    int slotCount = 0;
    std::array<int, capacity> source{};
    std::array<double, capacity> weight{};

    /// Fills the map for `inputs` inputs (clamped to 0..capacity) in layout `layout`. Every slot k
    /// reads input k. In the 5.1 layout with six inputs the weights are 1, 1, 1, 0 (LFE), 1.41, 1.41;
    /// any other layout weighs every input 1. `variant`, `packedLayout` and `pair` select orderings
    /// and a routed channel pair of other layouts; the 5.1 layout takes 0, 0 and {-1, -1}.
    void resolve(int inputs, int layout, int variant, int packedLayout, std::array<int, 2> pair) noexcept;
};

}  // namespace morvel::loudness
