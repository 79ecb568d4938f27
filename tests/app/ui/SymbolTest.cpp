// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Fonts.hpp"
#include "Ink.hpp"
#include "Symbol.hpp"

namespace falbrin::app {
namespace {

constexpr Symbol allSymbols[] = {
    Symbol::folder,
    Symbol::xmark,
    Symbol::squareAndArrowUp,
    Symbol::clock,
    Symbol::checkmarkCircleFill,
    Symbol::checkmarkCircle,
    Symbol::circleDotted,
    Symbol::exclamationmarkTriangleFill,
    Symbol::exclamationmarkTriangle,
    Symbol::waveform,
    Symbol::sliderHorizontal3,
};

struct Coverage {
    int inked = 0;    // pixels with any ink
    long ink = 0;     // sum of coverage, 255 per fully inked pixel
    int outside = 0;  // inked pixels outside the box
};

Coverage draw(Symbol symbol, const QRectF& box) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawSymbol(painter, symbol, box, Ink::text);
    }
    Coverage coverage;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                continue;
            }
            ++coverage.inked;
            coverage.ink += qAlpha(image.pixel(x, y));
            if (!box.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5))) {
                ++coverage.outside;
            }
        }
    }
    return coverage;
}

TEST(Symbol, EveryIconHasItsSymbolNameAndDrawsInsideItsBox) {
    for (const Symbol symbol : allSymbols) {
        const std::string_view name = symbolName(symbol);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(symbolNamed(name), std::optional<Symbol>(symbol)) << name;
        const Coverage coverage = draw(symbol, QRectF(10, 10, 16, 16));
        EXPECT_GT(coverage.inked, 10) << name;
        EXPECT_EQ(coverage.outside, 0) << name;
    }
    EXPECT_EQ(symbolNamed("square.and.arrow.up"), std::optional<Symbol>(Symbol::squareAndArrowUp));
    EXPECT_EQ(symbolNamed("trash"), std::nullopt);
}

TEST(Symbol, FilledVariantsCarryMoreInkThanTheirOutlines) {
    const QRectF box(4, 4, 30, 30);
    EXPECT_GT(draw(Symbol::checkmarkCircleFill, box).ink, draw(Symbol::checkmarkCircle, box).ink * 3 / 2);
    EXPECT_GT(draw(Symbol::exclamationmarkTriangleFill, box).ink,
              draw(Symbol::exclamationmarkTriangle, box).ink * 3 / 2);
}

TEST(Symbol, GrowsWithTheFontItSitsBeside) {
    EXPECT_EQ(symbolExtent(systemFont(12)), 14);
    EXPECT_GT(symbolExtent(systemFont(19)), symbolExtent(systemFont(12)));
    EXPECT_EQ(draw(Symbol::folder, QRectF(0, 0, 0, 16)).inked, 0) << "an empty box draws nothing";
}

}  // namespace
}  // namespace falbrin::app
