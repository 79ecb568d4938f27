// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace falbrin::app {

/// The icons the window draws itself, named after the symbols they stand for. No desktop icon
/// theme is involved, so the window looks the same everywhere.
enum class Symbol {
    folder,
    xmark,
    squareAndArrowUp,
    clock,
    checkmarkCircleFill,
    checkmarkCircle,
    circleDotted,
    exclamationmarkTriangleFill,
    exclamationmarkTriangle,
    waveform,
    sliderHorizontal3,
};

/// "folder", "xmark", "square.and.arrow.up", "clock", "checkmark.circle.fill", "checkmark.circle",
/// "circle.dotted", "exclamationmark.triangle.fill", "exclamationmark.triangle", "waveform",
/// "slider.horizontal.3".
[[nodiscard]] std::string_view symbolName(Symbol symbol) noexcept;
[[nodiscard]] std::optional<Symbol> symbolNamed(std::string_view name) noexcept;

/// The side of the square an icon occupies beside text in `font`: it grows with the font.
[[nodiscard]] double symbolExtent(const QFont& font) noexcept;

/// Draws `symbol` in `color`, centred in the largest square that fits in `box`.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

}  // namespace falbrin::app
