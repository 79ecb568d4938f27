// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "RecordingCanvas.hpp"
#include "tovra/FalbrinRadar.h"

using radartest::RecordingCanvas;
using Colour = RecordingCanvas::Colour;

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr FalbrinPoint centre{200, 150};
constexpr double radius = 100;
// Data radius R and inner radius r0 for a radius of 100.
constexpr double R = 88.066936;
constexpr double r0 = 0.2 * R;
constexpr double span = R - r0;

Colour rgb(unsigned value, double alpha = 1) {
    return {static_cast<double>((value >> 16) & 0xFF) / 255.0, static_cast<double>((value >> 8) & 0xFF) / 255.0,
            static_cast<double>(value & 0xFF) / 255.0, alpha};
}
const Colour teal = rgb(0x20A8A8), green = rgb(0x00B660), lightGreen = rgb(0x4AED5A), amber = rgb(0xF9C600);
const Colour meterBlue = rgb(0x3C62AC), meterGreen = rgb(0x4AED5A), meterAmber = rgb(0xF9C600);
constexpr double grey = 48.0 / 255.0;

std::array<float, 360> noColumns() {
    std::array<float, 360> c{};
    c.fill(nan);
    return c;
}

struct Painting {
    std::vector<RecordingCanvas::Polygon> wedges;  // every polygon before the meter
    std::vector<RecordingCanvas::Polygon> meter;   // the last 100 polygons
    std::vector<RecordingCanvas::Ellipse> rings;
    std::vector<RecordingCanvas::Segment> spokes;
    std::vector<RecordingCanvas::Op> ops;
};

Painting paint(const std::array<float, 360>& columns, int resolution = 2, float momentary = nan, float target = -23,
               double r = radius) {
    RecordingCanvas canvas;
    FalbrinRadarPaint(canvas.canvas(), columns.data(), resolution, centre, r, momentary, target);
    Painting p;
    auto polygons = canvas.all<RecordingCanvas::Polygon>();
    if (polygons.size() >= 100) {
        p.meter.assign(polygons.end() - 100, polygons.end());
        p.wedges.assign(polygons.begin(), polygons.end() - 100);
    }
    p.rings = canvas.all<RecordingCanvas::Ellipse>();
    p.spokes = canvas.all<RecordingCanvas::Segment>();
    p.ops = canvas.ops;
    EXPECT_EQ(canvas.depth(), 0);
    EXPECT_EQ(canvas.unmatchedRestores(), 0);
    return p;
}

double distance(FalbrinPoint a, FalbrinPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool near(FalbrinPoint a, FalbrinPoint b, double tolerance = 1e-3) { return distance(a, b) < tolerance; }

bool colourNear(const Colour& a, const Colour& b) {
    return std::abs(a.red - b.red) < 1e-9 && std::abs(a.green - b.green) < 1e-9 && std::abs(a.blue - b.blue) < 1e-9 &&
           std::abs(a.alpha - b.alpha) < 1e-9;
}

FalbrinPoint at(double r, double angle) { return {centre.x + r * std::sin(angle), centre.y - r * std::cos(angle)}; }

TEST(RadarPainter, DrawsNothingBelowRadiusFourOrWithoutCanvasOrColumns) {
    const auto columns = noColumns();
    EXPECT_TRUE(paint(columns, 2, nan, -23, 3.9).ops.empty());
    const Painting four = paint(columns, 2, nan, -23, 4.0);
    ASSERT_FALSE(four.ops.empty());
    EXPECT_TRUE(std::holds_alternative<RecordingCanvas::Save>(four.ops.front()));
    EXPECT_TRUE(std::holds_alternative<RecordingCanvas::Restore>(four.ops.back()));

    RecordingCanvas canvas;
    FalbrinRadarPaint(canvas.canvas(), nullptr, 2, centre, radius, 0, -23);
    FalbrinRadarPaint(nullptr, columns.data(), 2, centre, radius, 0, -23);
    FalbrinRadarPaint(canvas.canvas(), columns.data(), 2, centre, std::numeric_limits<double>::quiet_NaN(), 0, -23);
    EXPECT_TRUE(canvas.ops.empty());
}

TEST(RadarPainter, WithoutDataDrawsOnlyRingsSpokesAndMeter) {
    const Painting p = paint(noColumns());
    EXPECT_TRUE(p.wedges.empty());
    EXPECT_EQ(p.meter.size(), 100u);
    ASSERT_EQ(p.rings.size(), 5u);
    ASSERT_EQ(p.spokes.size(), 12u);
    const double fractions[5] = {0, 0.25, 0.5, 0.75, 1.0};
    for (std::size_t i = 0; i < 5; ++i) {
        const double r = fractions[i] * span + r0;
        const auto& ring = p.rings[i];
        EXPECT_NEAR(ring.x, centre.x - r, 1e-4);
        EXPECT_NEAR(ring.y, centre.y - r, 1e-4);
        EXPECT_NEAR(ring.width, 2 * r, 1e-4);
        EXPECT_NEAR(ring.height, 2 * r, 1e-4);
        const bool targetRing = i == 3;
        EXPECT_TRUE(colourNear(ring.stroke, {grey, grey, grey, targetRing ? 0.75 : 0.35})) << i;
        EXPECT_EQ(ring.lineWidth, targetRing ? 1.2 : 0.7);
    }
    for (std::size_t j = 0; j < 12; ++j) {
        const double angle = static_cast<double>(j) * std::numbers::pi / 6;
        EXPECT_TRUE(near(p.spokes[j].from, at(r0, angle))) << j;
        EXPECT_TRUE(near(p.spokes[j].to, at(R, angle))) << j;
        EXPECT_TRUE(colourNear(p.spokes[j].stroke, {grey, grey, grey, 0.28}));
        EXPECT_EQ(p.spokes[j].lineWidth, 0.7);
    }
}

TEST(RadarPainter, ColumnAtTargetFillsTheThreeInnerBandsOutermostFirst) {
    auto columns = noColumns();
    columns[90] = -23;  // three o'clock
    const Painting p = paint(columns);
    ASSERT_EQ(p.wedges.size(), 3u);
    const Colour expected[3] = {lightGreen, green, teal};
    const double outer[3] = {0.75, 0.5, 0.25};
    const double a0 = std::numbers::pi / 2, a1 = 91 * std::numbers::pi / 180;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& w = p.wedges[i];
        EXPECT_TRUE(colourNear(w.fill, expected[i])) << i;
        ASSERT_EQ(w.points.size(), 4u);
        const double r = outer[i] * span + r0;
        // Start-angle points move half a unit counter-clockwise, end-angle points half a unit clockwise.
        const FalbrinPoint ccw{-0.5 * std::cos(a0), -0.5 * std::sin(a0)};
        const FalbrinPoint cw{0.5 * std::cos(a1), 0.5 * std::sin(a1)};
        const FalbrinPoint p0 = at(r0, a0), p1 = at(r, a0), p2 = at(r, a1), p3 = at(r0, a1);
        EXPECT_TRUE(near(w.points[0], {p0.x + ccw.x, p0.y + ccw.y}));
        EXPECT_TRUE(near(w.points[1], {p1.x + ccw.x, p1.y + ccw.y}));
        EXPECT_TRUE(near(w.points[2], {p2.x + cw.x, p2.y + cw.y}));
        EXPECT_TRUE(near(w.points[3], {p3.x + cw.x, p3.y + cw.y}));
    }
}

TEST(RadarPainter, ColumnsAtTheInnerLimitDrawNothingAndLoudColumnsReachTheEdge) {
    auto columns = noColumns();
    for (int i = 10; i < 20; ++i) {
        columns[static_cast<std::size_t>(i)] = -41;  // inner circle at 6 LU per ring
    }
    for (int i = 30; i < 40; ++i) {
        columns[static_cast<std::size_t>(i)] = -60;  // below it
    }
    for (int i = 50; i < 60; ++i) {
        columns[static_cast<std::size_t>(i)] = -100;  // the floor
    }
    EXPECT_TRUE(paint(columns).wedges.empty());

    auto loud = noColumns();
    loud[0] = -17;
    loud[1] = -5;
    const Painting p = paint(loud);
    ASSERT_EQ(p.wedges.size(), 8u);  // both columns fill all four bands
    EXPECT_TRUE(colourNear(p.wedges[0].fill, amber));
    const double tangent = std::hypot(R, 0.5);
    EXPECT_NEAR(distance(p.wedges[0].points[1], centre), tangent, 1e-3);
    EXPECT_NEAR(distance(p.wedges[1].points[2], centre), tangent, 1e-3);
}

TEST(RadarPainter, OuterEdgeRunsToTheNextColumnButStaysFlatBeforeNoDataAndAtTheEnd) {
    auto columns = noColumns();
    columns[100] = -29;  // fraction 0.5
    columns[101] = -35;  // fraction 0.25, and followed by NaN
    columns[359] = -29;
    columns[0] = -17;  // column 359 does not look at column 0
    const Painting p = paint(columns);
    // Teal band: the last band drawn, one wedge each for columns 0, 100, 101, 359.
    std::vector<RecordingCanvas::Polygon> tealWedges;
    for (const auto& w : p.wedges) {
        if (colourNear(w.fill, teal)) {
            tealWedges.push_back(w);
        }
    }
    ASSERT_EQ(tealWedges.size(), 4u);
    auto edge = [](const RecordingCanvas::Polygon& w) {
        return std::pair{distance(w.points[1], centre), distance(w.points[2], centre)};
    };
    // Green band wedges show the slope from column 100 to 101.
    std::vector<RecordingCanvas::Polygon> greenWedges;
    for (const auto& w : p.wedges) {
        if (colourNear(w.fill, green)) {
            greenWedges.push_back(w);
        }
    }
    ASSERT_EQ(greenWedges.size(), 3u);  // columns 0, 100, 359 reach past 0.25
    const auto [from100, to100] = edge(greenWedges[1]);
    EXPECT_NEAR(from100, std::hypot(0.5 * span + r0, 0.5), 1e-3);
    EXPECT_NEAR(to100, std::hypot(0.25 * span + r0, 0.5), 1e-3);
    const auto [from101, to101] = edge(tealWedges[2]);
    EXPECT_NEAR(from101, to101, 1e-4);
    const auto [from359, to359] = edge(greenWedges[2]);
    EXPECT_NEAR(from359, to359, 1e-4);
}

struct ResolutionCase {
    int given;
    int clamped;
};

class PainterResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(PainterResolution, ClampsIntoTheSixDivisions) {
    auto columns = noColumns();
    for (std::size_t i = 0; i < 360; ++i) {
        columns[i] = -30.0f + static_cast<float>(i % 17);
    }
    const Painting given = paint(columns, GetParam().given);
    const Painting clamped = paint(columns, GetParam().clamped);
    ASSERT_EQ(given.wedges.size(), clamped.wedges.size());
    for (std::size_t i = 0; i < given.wedges.size(); ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(given.wedges[i].points[k].x, clamped.wedges[i].points[k].x);
            EXPECT_EQ(given.wedges[i].points[k].y, clamped.wedges[i].points[k].y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PainterResolution,
                         ::testing::Values(ResolutionCase{-3, 0}, ResolutionCase{9, 5},
                                           ResolutionCase{std::numeric_limits<int>::min(), 0}));

TEST(RadarPainter, RingStepIsTheDivisionForEachResolution) {
    // A column exactly one division above target reaches the outer edge; one LU less does not.
    const int divisions[6] = {3, 4, 6, 8, 10, 12};
    for (int resolution = 0; resolution < 6; ++resolution) {
        auto columns = noColumns();
        columns[0] = static_cast<float>(-23 + divisions[resolution] - 1);
        const Painting p = paint(columns, resolution);
        ASSERT_EQ(p.wedges.size(), 4u) << resolution;
        const double fraction = 0.75 + static_cast<double>(divisions[resolution] - 1) / (4.0 * divisions[resolution]);
        EXPECT_NEAR(distance(p.wedges[0].points[1], centre), std::hypot(fraction * span + r0, 0.5), 1e-3) << resolution;
    }
}

struct MeterCase {
    const char* what;
    float momentary;
    int blue, green, amber;  // lit segments per colour
};

class PainterMeter : public ::testing::TestWithParam<MeterCase> {};

TEST_P(PainterMeter, LightsSegmentsUpToTheMomentaryLoudness) {
    const MeterCase& c = GetParam();
    const Painting p = paint(noColumns(), 2, c.momentary, -23);
    ASSERT_EQ(p.meter.size(), 100u);
    int litBlue = 0, litGreen = 0, litAmber = 0, unlit = 0;
    for (const auto& s : p.meter) {
        if (colourNear(s.fill, meterBlue)) {
            ++litBlue;
        } else if (colourNear(s.fill, meterGreen)) {
            ++litGreen;
        } else if (colourNear(s.fill, meterAmber)) {
            ++litAmber;
        } else if (colourNear(s.fill, {grey, grey, grey, 0.34})) {
            ++unlit;
        }
    }
    EXPECT_EQ(litBlue, c.blue) << c.what;
    EXPECT_EQ(litGreen, c.green) << c.what;
    EXPECT_EQ(litAmber, c.amber) << c.what;
    EXPECT_EQ(unlit, 100 - c.blue - c.green - c.amber) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PainterMeter,
                         ::testing::Values(MeterCase{"none", nan, 0, 0, 0}, MeterCase{"silent", -100, 0, 0, 0},
                                           MeterCase{"at target", -23, 34, 32, 1},
                                           MeterCase{"18 LU above", -5, 34, 32, 34},
                                           MeterCase{"36 LU below", -59, 1, 0, 0},
                                           MeterCase{"just below the scale", -59.5f, 0, 0, 0}));

TEST(RadarPainter, MeterRunsFromSixOClockClockwiseToThreeOClock) {
    const Painting p = paint(noColumns(), 2, -23, -23);
    const double inner = 0.94055486 * radius;
    const double hw = 0.013613569;
    // Segment 0 at six o'clock, segment 66 (the target) at twelve, segment 99 at three.
    const std::pair<int, double> cases[] = {
        {0, std::numbers::pi}, {66, 2 * std::numbers::pi}, {99, 2.5 * std::numbers::pi}};
    for (const auto& [index, theta] : cases) {
        const auto& s = p.meter[static_cast<std::size_t>(index)];
        EXPECT_TRUE(near(s.points[0], at(inner, theta - hw))) << index;
        EXPECT_TRUE(near(s.points[1], at(radius, theta - hw))) << index;
        EXPECT_TRUE(near(s.points[2], at(radius, theta + hw))) << index;
        EXPECT_TRUE(near(s.points[3], at(inner, theta + hw))) << index;
    }
}

}  // namespace
