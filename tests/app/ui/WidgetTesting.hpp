// SPDX-License-Identifier: MIT
#pragma once

#include <set>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include "Ink.hpp"

namespace falbrin::app::testing {

/// A palette colour as an opaque RGB value without its alpha byte, as `pixel` and `coloursIn` give.
[[nodiscard]] constexpr QRgb rgb(InkColor colour) { return colour.rgb() & 0xFFFFFFU; }

/// The widget as it looks on screen, at one device pixel per logical pixel.
[[nodiscard]] QImage render(QWidget& widget);

/// The distinct opaque colours inside `area` of `image`.
[[nodiscard]] std::set<QRgb> coloursIn(const QImage& image, const QRect& area);

/// The colour of one pixel, as an opaque RGB value.
[[nodiscard]] QRgb pixel(const QImage& image, int x, int y);

}  // namespace falbrin::app::testing
