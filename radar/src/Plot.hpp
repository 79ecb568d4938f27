// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace morvel::radar {

/// The radar's constant drawing tables, shared read-only by every caller.
struct Options {
    /// LU per ring step, by resolution index 0 to 5.
    static constexpr std::array<int, 6> divisions{3, 4, 6, 8, 10, 12};
    /// Band colours 0xRRGGBB, innermost first.
    static constexpr std::array<std::uint32_t, 4> colours{0x20A8A8, 0x00B660, 0x4AED5A, 0xF9C600};
    /// Band limits as fractions of the data span; the target sits at 0.75.
    static constexpr std::array<float, 5> bandLimits{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

    static constexpr double smallestRadius = 4;
    static constexpr float dataRadius = 0.88066936f;  // of the whole radius
    static constexpr float meterInner = 0.94055486f;  // of the whole radius
    static constexpr double guideGrey = 48.0 / 255.0;
    static constexpr int meterSegments = 100;
    /// The meter's scale, LU from the target: its first segment stands at the bottom, its last at the top.
    static constexpr int meterBottom = -36;
    static constexpr int meterTop = 18;
    static constexpr int meterSpan = meterTop - meterBottom;  // 54 LU over the segments' 99 steps
    static constexpr float meterHalfWidth = 0.013613569f;     // radians
    static constexpr std::uint32_t meterLow = 0x3C62AC;       // up to -18 LU
    static constexpr std::uint32_t meterMid = 0x4AED5A;
    static constexpr std::uint32_t meterHigh = 0xF9C600;  // from 0 LU
};

}  // namespace morvel::radar
