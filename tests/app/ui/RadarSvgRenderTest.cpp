// SPDX-License-Identifier: MIT
// The command line's SVG disc rendered by librsvg (rsvg-convert), pixel for pixel beside the window's
// own rendering of the same disc: the scale figures must sit where the window puts them, inside the
// drawing, over the window's panel colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <QImage>
#include <QPainter>

#include "Ink.hpp"
#include "Process.hpp"
#include "RadarDisc.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/report/RadarSvg.hpp"

namespace {

using falbrin::FileRadar;
using falbrin::app::RadarDisc;

FileRadar flatRadar(float level) {
    FileRadar r;
    r.id = "svg-render";
    r.duration = 60;
    r.columns.fill(level);
    r.momentary = level;
    r.integrated = level;
    r.range = 0;
    return r;
}

QImage windowImage(const FileRadar& radar, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(falbrin::app::Ink::surface));
    QPainter painter(&image);
    RadarDisc(radar, -23, 2).render(painter, QSizeF(width, height));
    return image;
}

std::optional<QImage> rsvgImage(const FileRadar& radar, int width, int height) {
    const falbrin::test::TemporaryDirectory dir;
    const std::filesystem::path svg = dir / "disc.svg";
    const std::filesystem::path png = dir / "disc.png";
    std::ofstream(svg, std::ios::binary) << falbrin::report::radarSvg(radar, -23, 2, width, height);
    const auto result = falbrin::test::runProcess({"rsvg-convert", svg.string(), "-o", png.string()});
    if (result.exitStatus != 0) {
        return std::nullopt;
    }
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull()) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

/// The bounding box of the dark text ink inside `area`, or an empty rectangle.
QRect inkBox(const QImage& image, QRect area) {
    int top = -1, bottom = -1, left = -1, right = -1;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 90) {
                top = top < 0 ? y : top;
                bottom = y;
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

struct RenderCase {
    const char* what;
    int width;
    int height;
};

class SvgDiscUnderLibrsvg : public ::testing::TestWithParam<RenderCase> {};

TEST_P(SvgDiscUnderLibrsvg, PlacesTheFiguresWhereTheWindowDoesInsideThePanelColour) {
    ASSERT_TRUE(falbrin::test::findOnPath("rsvg-convert")) << "rsvg-convert (librsvg2-bin) must be installed";
    const RenderCase& c = GetParam();
    const FileRadar radar = flatRadar(-30);
    const QImage window = windowImage(radar, c.width, c.height);
    const std::optional<QImage> svg = rsvgImage(radar, c.width, c.height);
    ASSERT_TRUE(svg) << c.what;
    ASSERT_EQ(svg->size(), window.size()) << c.what;

    // No transparent corner that a dark viewer would show through.
    EXPECT_EQ(svg->pixel(0, 0), QColor(falbrin::app::Ink::surface).rgba()) << c.what;
    EXPECT_EQ(svg->pixel(c.width - 1, c.height - 1), QColor(falbrin::app::Ink::surface).rgba()) << c.what;

    // The twelve o'clock figure lies above the meter, the six o'clock one below it; the centre mark
    // in the hole. Each box holds only its figure's ink.
    const auto [centre, radius] = [&] {
        const double r = std::max(std::min(c.height - 34.0, c.width - 44.0) * 0.5, 1.0);
        return std::pair{QPointF(c.width / 2.0, c.height / 2.0), r};
    }();
    const int meterTop = static_cast<int>(centre.y() - radius);
    const int meterBottom = static_cast<int>(centre.y() + radius) + 1;
    const QRect top(static_cast<int>(centre.x()) - 30, 0, 60, meterTop - 1);
    const QRect bottom(static_cast<int>(centre.x()) - 30, meterBottom + 1, 60, c.height - meterBottom - 1);
    const QRect mark(static_cast<int>(centre.x()) - 12, static_cast<int>(centre.y()) - 12, 24, 24);
    for (const auto& [name, area] : {std::pair{"top", top}, std::pair{"bottom", bottom}, std::pair{"mark", mark}}) {
        const QRect expected = inkBox(window, area);
        const QRect actual = inkBox(*svg, area);
        ASSERT_FALSE(expected.isEmpty()) << c.what << " " << name;
        ASSERT_FALSE(actual.isEmpty()) << c.what << " " << name << ": no ink where the window draws";
        EXPECT_NEAR(actual.top(), expected.top(), 1) << c.what << " " << name;
        EXPECT_NEAR(actual.bottom(), expected.bottom(), 1) << c.what << " " << name;
        EXPECT_NEAR(actual.center().x(), expected.center().x(), 1) << c.what << " " << name;
    }
    // Fully inside: the edge rows hold no ink.
    EXPECT_GT(inkBox(*svg, top).top(), 0) << c.what;
    EXPECT_LT(inkBox(*svg, bottom).bottom(), c.height - 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SvgDiscUnderLibrsvg,
                         ::testing::Values(RenderCase{"default, large figures", 400, 330},
                                           RenderCase{"small disc, small figures", 240, 200},
                                           RenderCase{"wide and low", 640, 300}));

}  // namespace
