// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>

#include "tovra/FalbrinRadar.h"

namespace morvel::loudness {

/// Where each measuring slot finds its sample within an interleaved frame, the role of its
/// loudspeaker and the power weight that role gives the slot in the channel sum. The radar and the
/// standards meter weigh by the same map.
struct InputMap {
    static constexpr int capacity = FALBRIN_MAX_CHANNELS;
    /// The power weight of each FalbrinChannelRole, after ITU-R BS.1770-4 Annex 1, Table 3 (by
    /// position, elevation below 30 degrees): 1 within 60 degrees of the front, 1.41 (+1.5 dB) from
    /// 60 to 120 degrees, 1 beyond; the LFE takes no part in the loudness.
    static constexpr std::array<double, 4> roleWeights{1.0, 1.41, 1.0, 0.0};
    /// The roles of the six-channel entry points: L R C LFE LS RS.
    static constexpr std::array<int, 6> fivePointOneRoles{FalbrinRoleFront, FalbrinRoleFront,    FalbrinRoleFront,
                                                          FalbrinRoleLfe,   FalbrinRoleSurround, FalbrinRoleSurround};

    int slotCount = 0;
    std::array<int, capacity> source{};
    std::array<int, capacity> role{};
    std::array<double, capacity> weight{};

    /// The map of `count` slots, slot k reading position `channelMap[k]` of a frame in the role
    /// `roles[k]`; none when `count` lies outside 1..capacity, a pointer is null, the map is not a
    /// permutation of 0..count-1 or a role is not a FalbrinChannelRole. Entries past `count` stay 0.
    [[nodiscard]] static std::optional<InputMap> of(int count, const int* channelMap, const int* roles) noexcept;

    /// Slots with a non-zero weight.
    [[nodiscard]] int weightedCount() const noexcept;

    [[nodiscard]] bool operator==(const InputMap&) const noexcept = default;
};

}  // namespace morvel::loudness
