// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "PainterCanvas.hpp"
#include "WidgetTesting.hpp"

namespace falbrin::app {
namespace {

using testing::pixel;

QImage blank() {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

TEST(PainterCanvas, FillsPolygonsInTheFillColourWithoutStrokingThem) {
    QImage image = blank();
    {
        QPainter painter(&image);
        const PainterCanvas canvas(painter);
        const FalbrinCanvas& c = canvas.canvas();
        c.setStrokeColor(c.context, 0, 0, 1, 1);
        c.setLineWidth(c.context, 6);
        c.setFillColor(c.context, 1, 0, 0, 1);
        const FalbrinPoint square[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        c.fillPolygon(c.context, square, 4);
    }
    EXPECT_EQ(pixel(image, 20, 20), qRgb(255, 0, 0) & 0xFFFFFFU);
    EXPECT_EQ(pixel(image, 11, 11), qRgb(255, 0, 0) & 0xFFFFFFU);
    EXPECT_EQ(pixel(image, 8, 20), qRgb(255, 255, 255) & 0xFFFFFFU);
}

TEST(PainterCanvas, StrokesEllipsesAndSegmentsWithoutFillingThem) {
    QImage image = blank();
    {
        QPainter painter(&image);
        const PainterCanvas canvas(painter);
        const FalbrinCanvas& c = canvas.canvas();
        c.setFillColor(c.context, 1, 0, 0, 1);
        c.setStrokeColor(c.context, 0, 0, 1, 1);
        c.setLineWidth(c.context, 4);
        c.strokeEllipseInRect(c.context, 4, 4, 32, 32);
        c.strokeSegment(c.context, FalbrinPoint{0, 38}, FalbrinPoint{40, 38});
    }
    EXPECT_EQ(pixel(image, 20, 20), qRgb(255, 255, 255) & 0xFFFFFFU) << "ellipse filled";
    EXPECT_EQ(pixel(image, 20, 4), qRgb(0, 0, 255) & 0xFFFFFFU) << "top of the ring";
    EXPECT_EQ(pixel(image, 20, 38), qRgb(0, 0, 255) & 0xFFFFFFU) << "segment";
}

TEST(PainterCanvas, RestoreBringsBackColourAndWidthAndUnbalancedCallsAreHarmless) {
    QImage image = blank();
    QPainter painter(&image);
    const QPen before = painter.pen();
    {
        const PainterCanvas canvas(painter);
        const FalbrinCanvas& c = canvas.canvas();
        c.setStrokeColor(c.context, 0, 1, 0, 1);
        c.setLineWidth(c.context, 2);
        c.save(c.context);
        c.setStrokeColor(c.context, 1, 0, 0, 1);
        c.setLineWidth(c.context, 9);
        c.restore(c.context);
        EXPECT_EQ(painter.pen().color(), QColor(0, 255, 0));
        EXPECT_DOUBLE_EQ(painter.pen().widthF(), 2);
        c.restore(c.context);  // no matching save
        c.save(c.context);     // never restored by the painter
        EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
    }
    EXPECT_EQ(painter.pen(), before);
}

TEST(PainterCanvas, ClampsColourComponentsIntoTheUnitRange) {
    QImage image = blank();
    {
        QPainter painter(&image);
        const PainterCanvas canvas(painter);
        const FalbrinCanvas& c = canvas.canvas();
        c.setFillColor(c.context, 2, -1, 0.5, 7);
        const FalbrinPoint square[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
        c.fillPolygon(c.context, square, 4);
    }
    EXPECT_EQ(pixel(image, 20, 20), qRgb(255, 0, 128) & 0xFFFFFFU);
}

}  // namespace
}  // namespace falbrin::app
