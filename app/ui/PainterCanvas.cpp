// SPDX-License-Identifier: MIT
#include "PainterCanvas.hpp"

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPolygonF>

namespace falbrin::app {
namespace {

QColor rgba(double red, double green, double blue, double alpha) {
    const auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(red)), static_cast<float>(unit(green)),
                            static_cast<float>(unit(blue)), static_cast<float>(unit(alpha)));
}

}  // namespace

struct PainterCanvasOps {
    static PainterCanvas& self(void* context) { return *static_cast<PainterCanvas*>(context); }

    static void save(void* context) {
        auto& canvas = self(context);
        canvas.painter_.save();
        ++canvas.depth_;
    }
    static void restore(void* context) {
        auto& canvas = self(context);
        if (canvas.depth_ > 0) {  // an unbalanced restore must not pop state the caller saved
            canvas.painter_.restore();
            --canvas.depth_;
        }
    }
    static void setFillColor(void* context, double red, double green, double blue, double alpha) {
        self(context).painter_.setBrush(rgba(red, green, blue, alpha));
    }
    static void fillPolygon(void* context, const FalbrinPoint* points, int count) {
        if (points == nullptr || count < 3) {
            return;
        }
        QPolygonF polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i) {
            polygon.append(QPointF(points[i].x, points[i].y));
        }
        QPainter& painter = self(context).painter_;
        const QPen pen = painter.pen();
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(polygon, Qt::WindingFill);
        painter.setPen(pen);
    }
    static void setStrokeColor(void* context, double red, double green, double blue, double alpha) {
        QPainter& painter = self(context).painter_;
        QPen pen = painter.pen();
        pen.setColor(rgba(red, green, blue, alpha));
        painter.setPen(pen);
    }
    static void setLineWidth(void* context, double width) {
        QPainter& painter = self(context).painter_;
        QPen pen = painter.pen();
        pen.setWidthF(std::max(width, 0.0));
        painter.setPen(pen);
    }
    static void strokeEllipseInRect(void* context, double x, double y, double width, double height) {
        QPainter& painter = self(context).painter_;
        const QBrush brush = painter.brush();
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x, y, width, height));
        painter.setBrush(brush);
    }
    static void strokeSegment(void* context, FalbrinPoint from, FalbrinPoint to) {
        self(context).painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
    }
};

PainterCanvas::PainterCanvas(QPainter& painter) : painter_(painter), canvas_{} {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(0, 0, 0), 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.setPen(pen);
    painter_.setBrush(QColor(0, 0, 0));
    canvas_.context = this;
    canvas_.save = &PainterCanvasOps::save;
    canvas_.restore = &PainterCanvasOps::restore;
    canvas_.setFillColor = &PainterCanvasOps::setFillColor;
    canvas_.fillPolygon = &PainterCanvasOps::fillPolygon;
    canvas_.setStrokeColor = &PainterCanvasOps::setStrokeColor;
    canvas_.setLineWidth = &PainterCanvasOps::setLineWidth;
    canvas_.strokeEllipseInRect = &PainterCanvasOps::strokeEllipseInRect;
    canvas_.strokeSegment = &PainterCanvasOps::strokeSegment;
}

PainterCanvas::~PainterCanvas() {
    while (depth_ > 0) {
        painter_.restore();
        --depth_;
    }
    painter_.restore();
}

}  // namespace falbrin::app
