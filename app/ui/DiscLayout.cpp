// SPDX-License-Identifier: MIT
#include "DiscLayout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace falbrin::app {

DiscLayout DiscLayout::fitting(QSizeF size) noexcept {
    const double w = size.width();
    const double h = size.height();
    const double radius = std::max(std::min(h - verticalMargin, w - horizontalMargin) * 0.5, smallestRadius);
    return {QPointF(w / 2, h / 2), radius};
}

std::optional<int> DiscLayout::column(QPointF point, int count) const noexcept {
    if (count <= 0) {
        return std::nullopt;
    }
    const double dx = point.x() - centre.x();
    const double dy = point.y() - centre.y();
    const double distance = std::hypot(dx, dy);
    if (!(distance >= hole * radius) || distance > radius) {
        return std::nullopt;
    }
    double turn = std::atan2(dx, -dy) / (2 * std::numbers::pi);
    if (turn < 0) {
        turn += 1;
    }
    const double index = std::floor(static_cast<double>(count) * turn);
    return std::min(count - 1, static_cast<int>(std::max(index, 0.0)));
}

}  // namespace falbrin::app
