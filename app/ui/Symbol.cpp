// SPDX-License-Identifier: MIT
#include "Symbol.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace falbrin::app {
namespace {

constexpr std::array<std::pair<Symbol, std::string_view>, 11> names{{
    {Symbol::folder, "folder"},
    {Symbol::xmark, "xmark"},
    {Symbol::squareAndArrowUp, "square.and.arrow.up"},
    {Symbol::clock, "clock"},
    {Symbol::checkmarkCircleFill, "checkmark.circle.fill"},
    {Symbol::checkmarkCircle, "checkmark.circle"},
    {Symbol::circleDotted, "circle.dotted"},
    {Symbol::exclamationmarkTriangleFill, "exclamationmark.triangle.fill"},
    {Symbol::exclamationmarkTriangle, "exclamationmark.triangle"},
    {Symbol::waveform, "waveform"},
    {Symbol::sliderHorizontal3, "slider.horizontal.3"},
}};

// Every icon is designed on a 16 × 16 grid and scaled into its square.
constexpr double grid = 16;
constexpr double stroke = 1.4;

QPen linePen(const QColor& color) {
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPainterPath tick() {
    QPainterPath path;
    path.moveTo(4.8, 8.3);
    path.lineTo(7.1, 10.6);
    path.lineTo(11.3, 5.6);
    return path;
}

QPainterPath triangle() {
    QPainterPath path;
    path.moveTo(8, 1.6);
    path.lineTo(15.2, 14.2);
    path.lineTo(0.8, 14.2);
    path.closeSubpath();
    return path;
}

QPainterPath exclamation() {
    QPainterPath path;
    path.addRoundedRect(QRectF(7.25, 5.4, 1.5, 5.0), 0.75, 0.75);
    path.addEllipse(QPointF(8, 12.1), 0.95, 0.95);
    return path;
}

QPainterPath thickened(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

void paintFolder(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(1.5, 3.2);
    path.lineTo(6.0, 3.2);
    path.lineTo(7.5, 4.9);
    path.lineTo(14.5, 4.9);
    path.lineTo(14.5, 13.3);
    path.lineTo(1.5, 13.3);
    path.closeSubpath();
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.drawLine(QPointF(1.5, 6.9), QPointF(14.5, 6.9));
}

void paintXmark(QPainter& painter, const QColor& color) {
    painter.setPen(linePen(color));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void paintBoxWithArrow(QPainter& painter, const QColor& color) {
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    QPainterPath box;
    box.moveTo(5.6, 6.4);
    box.lineTo(3.2, 6.4);
    box.lineTo(3.2, 14.6);
    box.lineTo(12.8, 14.6);
    box.lineTo(12.8, 6.4);
    box.lineTo(10.4, 6.4);
    painter.drawPath(box);
    painter.drawLine(QPointF(8, 1.4), QPointF(8, 10.2));
    QPainterPath head;
    head.moveTo(5.4, 4.0);
    head.lineTo(8, 1.4);
    head.lineTo(10.6, 4.0);
    painter.drawPath(head);
}

void paintClock(QPainter& painter, const QColor& color) {
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(8, 8), 6.6, 6.6);
    painter.drawLine(QPointF(8, 8), QPointF(8, 4.2));
    painter.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
}

void paintCheckCircle(QPainter& painter, const QColor& color, bool filled) {
    if (filled) {
        QPainterPath disc;
        disc.addEllipse(QPointF(8, 8), 7.3, 7.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(disc.subtracted(thickened(tick(), 1.7)));
        return;
    }
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(8, 8), 6.6, 6.6);
    painter.drawPath(tick());
}

void paintDottedCircle(QPainter& painter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    constexpr int dots = 12;
    for (int i = 0; i < dots; ++i) {
        const double angle = 2 * std::numbers::pi * i / dots;
        painter.drawEllipse(QPointF(8 + 6.6 * std::sin(angle), 8 - 6.6 * std::cos(angle)), 0.85, 0.85);
    }
}

void paintTriangle(QPainter& painter, const QColor& color, bool filled) {
    if (filled) {
        const QPainterPath body = triangle().united(thickened(triangle(), 1.2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(body.subtracted(exclamation()));
        return;
    }
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(exclamation());
}

void paintWaveform(QPainter& painter, const QColor& color) {
    constexpr std::array<double, 7> heights{3.0, 7.0, 11.5, 6.0, 13.0, 8.0, 4.0};
    QPen pen = linePen(color);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double x = 2.0 + 2.0 * static_cast<double>(i);
        const double half = heights[i] / 2;
        painter.drawLine(QPointF(x, 8 - half), QPointF(x, 8 + half));
    }
}

void paintSliders(QPainter& painter, const QColor& color) {
    constexpr std::array<std::pair<double, double>, 3> rows{{{3.5, 10.5}, {8.0, 5.0}, {12.5, 9.0}}};
    for (const auto& [y, knob] : rows) {
        painter.setPen(linePen(color));
        painter.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        painter.setPen(QPen(color, 1.2));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(knob, y), 1.7, 1.7);
    }
}

}  // namespace

std::string_view symbolName(Symbol symbol) noexcept {
    for (const auto& [candidate, name] : names) {
        if (candidate == symbol) {
            return name;
        }
    }
    return {};
}

std::optional<Symbol> symbolNamed(std::string_view name) noexcept {
    for (const auto& [symbol, candidate] : names) {
        if (candidate == name) {
            return symbol;
        }
    }
    return std::nullopt;
}

double symbolExtent(const QFont& font) noexcept {
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : 12;
    return std::round(pixels * 7.0 / 6.0);
}

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / grid, side / grid);
    switch (symbol) {
    case Symbol::folder:
        paintFolder(painter, color);
        break;
    case Symbol::xmark:
        paintXmark(painter, color);
        break;
    case Symbol::squareAndArrowUp:
        paintBoxWithArrow(painter, color);
        break;
    case Symbol::clock:
        paintClock(painter, color);
        break;
    case Symbol::checkmarkCircleFill:
        paintCheckCircle(painter, color, true);
        break;
    case Symbol::checkmarkCircle:
        paintCheckCircle(painter, color, false);
        break;
    case Symbol::circleDotted:
        paintDottedCircle(painter, color);
        break;
    case Symbol::exclamationmarkTriangleFill:
        paintTriangle(painter, color, true);
        break;
    case Symbol::exclamationmarkTriangle:
        paintTriangle(painter, color, false);
        break;
    case Symbol::waveform:
        paintWaveform(painter, color);
        break;
    case Symbol::sliderHorizontal3:
        paintSliders(painter, color);
        break;
    }
    painter.restore();
}

}  // namespace falbrin::app
