// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QPointF>
#include <QSizeF>

namespace falbrin::app {

/// Where the radar disc sits in its plot area, and which radar column a point over it selects.
/// Angles start at twelve o'clock and grow clockwise; y grows downward.
struct DiscLayout {
    static constexpr double horizontalMargin = 44;
    static constexpr double verticalMargin = 34;
    static constexpr double smallestRadius = 1;
    static constexpr double hole = 0.18;  // of the radius: the centre selects nothing

    QPointF centre;
    double radius = smallestRadius;

    /// The disc of a plot area of `size`: centred, radius max(min(h − 34, w − 44) ÷ 2, 1).
    [[nodiscard]] static DiscLayout fitting(QSizeF size) noexcept;

    /// The column of `count` under `point`: none in the centre hole (closer than 0.18 r) or outside
    /// the disc (farther than r); both edges belong to the live ring.
    [[nodiscard]] std::optional<int> column(QPointF point, int count) const noexcept;
};

}  // namespace falbrin::app
