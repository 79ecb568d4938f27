// SPDX-License-Identifier: MIT
#include "InputMap.hpp"

#include <cstdint>

namespace morvel::loudness {

std::optional<InputMap> InputMap::of(int count, const int* channelMap, const int* roles) noexcept {
    if (channelMap == nullptr || roles == nullptr || count < 1 || count > capacity) {
        return std::nullopt;
    }
    InputMap map;
    map.slotCount = count;
    std::uint32_t seen = 0;
    for (int k = 0; k < count; ++k) {
        const auto entry = static_cast<unsigned>(channelMap[k]);
        const auto role = static_cast<unsigned>(roles[k]);
        if (entry >= static_cast<unsigned>(count) || role >= roleWeights.size() || (seen >> entry & 1u) != 0) {
            return std::nullopt;
        }
        seen |= 1u << entry;
        const auto slot = static_cast<std::size_t>(k);
        map.source[slot] = channelMap[k];
        map.role[slot] = roles[k];
        map.weight[slot] = roleWeights[role];
    }
    return map;
}

int InputMap::weightedCount() const noexcept {
    int count = 0;
    for (int k = 0; k < slotCount; ++k) {
        count += weight[static_cast<std::size_t>(k)] != 0.0 ? 1 : 0;
    }
    return count;
}

}  // namespace morvel::loudness
