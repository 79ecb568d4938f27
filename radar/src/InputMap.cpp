// SPDX-License-Identifier: MIT
#include "InputMap.hpp"

#include <algorithm>

namespace morvel::loudness {

void InputMap::resolve(int inputs, int layout, [[maybe_unused]] int variant, [[maybe_unused]] int packedLayout,
                       [[maybe_unused]] std::array<int, 2> pair) noexcept {
    slotCount = std::clamp(inputs, 0, capacity);
    source.fill(0);
    weight.fill(0.0);
    for (int k = 0; k < slotCount; ++k) {
        source[static_cast<std::size_t>(k)] = k;
        weight[static_cast<std::size_t>(k)] = 1.0;
    }
    if (layout == layoutFivePointOne && slotCount == 6) {
        // The LFE takes no part in the loudness; surrounds count +1.5 dB.
        weight = {};
        constexpr std::array<double, 6> surround{1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
        std::copy(surround.begin(), surround.end(), weight.begin());
    }
}

}  // namespace morvel::loudness
