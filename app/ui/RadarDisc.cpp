// SPDX-License-Identifier: MIT
#include "RadarDisc.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include "DiscLayout.hpp"
#include "Fonts.hpp"
#include "Ink.hpp"
#include "PainterCanvas.hpp"

namespace falbrin::app {
namespace {

constexpr double figureGap = 11;
constexpr double hoverInner = DiscLayout::hole;
constexpr double hoverOuter = 0.88;

void drawCentred(QPainter& painter, const QString& text, QPointF centre) {
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    const double baseline = centre.y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
    painter.drawText(QPointF(centre.x() - width / 2, baseline), text);
}

}  // namespace

RadarDisc::RadarDisc(FileRadar report, int target, int resolution)
    : report_(std::move(report)), target_(target), resolution_(resolution) {}

std::vector<RadarDisc::Figure> RadarDisc::figures(QSizeF size) const {
    const DiscLayout layout = DiscLayout::fitting(size);
    const bool large = layout.radius >= largeRadius;
    std::vector<Figure> result;
    for (int i = 0; i <= 9; ++i) {
        if (!large && i % 3 != 0) {
            continue;
        }
        const double angle = i * std::numbers::pi / 6 + std::numbers::pi;
        const double distance = layout.radius + figureGap;
        result.push_back({target_ + 6 * i - 36, QPointF(layout.centre.x() + std::sin(angle) * distance,
                                                        layout.centre.y() - std::cos(angle) * distance)});
    }
    return result;
}

void RadarDisc::render(QPainter& painter, QSizeF size) const {
    const DiscLayout layout = DiscLayout::fitting(size);
    {
        const PainterCanvas canvas(painter);
        report_.paint(canvas.canvas(), FalbrinPoint{layout.centre.x(), layout.centre.y()}, layout.radius,
                      static_cast<float>(target_), resolution_);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QColor(Ink::text));
    const bool large = layout.radius >= largeRadius;
    painter.setFont(systemFont(large ? 13 : 11, QFont::Normal, FontDesign::monospaced));
    for (const Figure& figure : figures(size)) {
        drawCentred(painter, QString::number(figure.value), figure.position);
    }
    painter.setFont(systemFont(13, QFont::DemiBold));
    drawCentred(painter, QStringLiteral("S"), layout.centre);
    painter.restore();
}

RadarDiscView::RadarDiscView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAccessibleName(QStringLiteral("整片短时响度雷达，十二点是片头，顺时针到片尾"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void RadarDiscView::setDisc(std::optional<RadarDisc> disc) {
    const bool same = disc.has_value() == disc_.has_value() && (!disc || *disc == *disc_);
    if (same) {
        return;
    }
    disc_ = std::move(disc);
    stale_ = true;
    update();
}

void RadarDiscView::setHoverColumn(std::optional<int> column) {
    if (column == hoverColumn_) {
        return;
    }
    hoverColumn_ = column;
    update();
}

void RadarDiscView::ensureRendered() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (!stale_ && rendered_.size() == pixels && rendered_.devicePixelRatio() == ratio) {
        return;
    }
    stale_ = false;
    if (!disc_ || pixels.isEmpty()) {
        rendered_ = QImage();
        return;
    }
    rendered_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    rendered_.setDevicePixelRatio(ratio);
    rendered_.fill(Qt::transparent);
    QPainter painter(&rendered_);
    disc_->render(painter, QSizeF(size()));
    ++renderCount_;
}

void RadarDiscView::paintEvent(QPaintEvent*) {
    ensureRendered();
    QPainter painter(this);
    if (!rendered_.isNull()) {
        painter.drawImage(QPointF(0, 0), rendered_);
    }
    if (disc_ && hoverColumn_) {
        const DiscLayout layout = DiscLayout::fitting(QSizeF(size()));
        const double angle = (*hoverColumn_ + 0.5) * 2 * std::numbers::pi / FileRadar::columnCount;
        const auto at = [&](double fraction) {
            const double distance = fraction * layout.radius;
            return QPointF(layout.centre.x() + distance * std::sin(angle),
                           layout.centre.y() - distance * std::cos(angle));
        };
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor colour = Ink::text;
        colour.setAlphaF(0.9F);
        painter.setPen(QPen(colour, 1.0));
        painter.drawLine(at(hoverInner), at(hoverOuter));
    }
}

}  // namespace falbrin::app
