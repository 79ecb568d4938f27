// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include <QColor>

namespace falbrin::app {

/// One opaque sRGB palette colour with 8-bit components.
struct InkColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    [[nodiscard]] constexpr QRgb rgb() const noexcept { return qRgb(red, green, blue); }
    [[nodiscard]] QColor color() const { return QColor(red, green, blue); }
    operator QColor() const { return color(); }  // NOLINT(google-explicit-constructor)

    friend constexpr bool operator==(InkColor, InkColor) noexcept = default;
};

/// The window's fixed palette. The views of the window use no other colour apart from full
/// transparency. `legend` and `field` share a value but not a role: keep them separate.
namespace Ink {
inline constexpr InkColor surface{165, 165, 165};
inline constexpr InkColor raised{188, 188, 188};
inline constexpr InkColor field{207, 207, 207};
inline constexpr InkColor divider{129, 129, 129};
inline constexpr InkColor edge{79, 79, 79};
inline constexpr InkColor text{18, 18, 18};
inline constexpr InkColor secondary{61, 61, 61};
inline constexpr InkColor screen{36, 36, 36};
inline constexpr InkColor grid{91, 91, 91};
inline constexpr InkColor legend{207, 207, 207};
inline constexpr InkColor idle{141, 141, 141};
inline constexpr InkColor signal{0, 238, 255};
inline constexpr InkColor selection{205, 248, 255};
inline constexpr InkColor active{255, 185, 1};
}  // namespace Ink

}  // namespace falbrin::app
