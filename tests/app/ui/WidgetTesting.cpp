// SPDX-License-Identifier: MIT
#include "WidgetTesting.hpp"

#include <QLayout>
#include <QPainter>

namespace falbrin::app::testing {

QImage render(QWidget& widget) {
    widget.ensurePolished();
    if (widget.layout() != nullptr) {
        widget.layout()->activate();
    }
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

std::set<QRgb> coloursIn(const QImage& image, const QRect& area) {
    std::set<QRgb> colours;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb value = image.pixel(x, y);
            if (qAlpha(value) == 255) {
                colours.insert(value & 0xFFFFFFU);
            }
        }
    }
    return colours;
}

QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFU; }

}  // namespace falbrin::app::testing
