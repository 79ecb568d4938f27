// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "Ink.hpp"

namespace falbrin::app {

/// Strokes a `width`-wide outline along the inside of `rect`, so the element keeps its laid-out size.
inline void strokeInside(QPainter& painter, const QRectF& rect, double width, const QColor& color) {
    if (width <= 0 || color.alpha() == 0) {
        return;
    }
    const double inset = width / 2;
    painter.save();
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

/// The keyboard-focus ring of every control: 2 wide in `text`, inside the control's box.
inline constexpr double focusRingWidth = 2;
inline void drawFocusRing(QPainter& painter, const QRectF& rect) {
    strokeInside(painter, rect, focusRingWidth, Ink::text);
}

}  // namespace falbrin::app
