// SPDX-License-Identifier: MIT
#include "Plot.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "FileMeter.hpp"
#include "tovra/FalbrinRadar.h"

namespace {

using Options = morvel::radar::Options;

/// The painter draws the columns the engine finishes with.
constexpr int columnCount = FalbrinRadar::columnCount;
constexpr int lastColumn = columnCount - 1;

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

/// Angles start at twelve o'clock and grow clockwise; y grows downward.
FalbrinPoint polar(FalbrinPoint centre, float radius, float angle) noexcept {
    return {centre.x + static_cast<double>(radius * std::sin(angle)),
            centre.y - static_cast<double>(radius * std::cos(angle))};
}

void setFill(const FalbrinCanvas& canvas, std::uint32_t rgb, double alpha) {
    canvas.setFillColor(canvas.context, static_cast<double>((rgb >> 16) & 0xFF) / 255.0,
                        static_cast<double>((rgb >> 8) & 0xFF) / 255.0, static_cast<double>(rgb & 0xFF) / 255.0, alpha);
}

bool drawable(float v) noexcept { return std::isfinite(v) && v > -100.0f; }

}  // namespace

extern "C" void FalbrinRadarPaint(const FalbrinCanvas* canvas, const float* columns, int resolution,
                                  FalbrinPoint centre, double radius, float momentary, float target) {
    if (!(radius >= Options::smallestRadius) || canvas == nullptr || columns == nullptr) {
        return;
    }
    const FalbrinCanvas& c = *canvas;

    const float divisions =
        static_cast<float>(Options::divisions[static_cast<std::size_t>(std::clamp(resolution, 0, 5))]);
    const auto fraction = [&](float loudness) noexcept {
        return std::clamp((loudness - target) / (4 * divisions) + 0.75f, 0.0f, 1.0f);
    };
    const auto R = static_cast<float>(static_cast<double>(Options::dataRadius) * radius);
    const float r0 = 0.2f * R;
    const float span = R - r0;

    c.save(c.context);

    // Outermost band first, so that each inner colour is painted over the outer ones.
    for (int k = 3; k >= 0; --k) {
        setFill(c, Options::colours[static_cast<std::size_t>(k)], 1.0);
        const float lo = Options::bandLimits[static_cast<std::size_t>(k)];
        const float hi = Options::bandLimits[static_cast<std::size_t>(k) + 1];
        for (int i = 0; i < columnCount; ++i) {
            const float v = columns[i];
            if (!drawable(v)) {
                continue;
            }
            const float h = fraction(v);
            const float w = columns[i == lastColumn ? lastColumn : i + 1];  // the outline does not wrap round
            const float m = drawable(w) ? fraction(w) : h;
            if (lo >= std::max(std::min(hi, m), std::min(hi, h))) {
                continue;
            }
            const float a0 = static_cast<float>(i) * twoPi / static_cast<float>(columnCount);
            const float a1 = static_cast<float>(i + 1) * twoPi / static_cast<float>(columnCount);
            const float rA = std::min(hi, h) * span + r0;
            const float rB = std::min(hi, m) * span + r0;
            // Each wedge reaches half a unit past its angles on both sides so no seams show.
            const double ccwX = -0.5 * static_cast<double>(std::cos(a0));
            const double ccwY = -0.5 * static_cast<double>(std::sin(a0));
            const double cwX = 0.5 * static_cast<double>(std::cos(a1));
            const double cwY = 0.5 * static_cast<double>(std::sin(a1));
            FalbrinPoint p[4] = {polar(centre, r0, a0), polar(centre, rA, a0), polar(centre, rB, a1),
                                 polar(centre, r0, a1)};
            p[0].x += ccwX, p[0].y += ccwY;
            p[1].x += ccwX, p[1].y += ccwY;
            p[2].x += cwX, p[2].y += cwY;
            p[3].x += cwX, p[3].y += cwY;
            c.fillPolygon(c.context, p, 4);
        }
    }

    struct Ring {
        float fraction;
        double alpha;
        double width;
    };
    static constexpr Ring rings[] = {
        {0.0f, 0.35, 0.7}, {0.25f, 0.35, 0.7}, {0.5f, 0.35, 0.7}, {0.75f, 0.75, 1.2}, {1.0f, 0.35, 0.7}};
    const double grey = Options::guideGrey;
    for (const Ring& ring : rings) {
        c.setStrokeColor(c.context, grey, grey, grey, ring.alpha);
        c.setLineWidth(c.context, ring.width);
        const auto r = static_cast<double>(ring.fraction * span + r0);
        c.strokeEllipseInRect(c.context, centre.x - r, centre.y - r, 2 * r, 2 * r);
    }

    c.setStrokeColor(c.context, grey, grey, grey, 0.28);
    c.setLineWidth(c.context, 0.7);
    for (int j = 0; j < 12; ++j) {
        const float angle = static_cast<float>(j) * twoPi / 12.0f;
        c.strokeSegment(c.context, polar(centre, r0, angle), polar(centre, R, angle));
    }

    // The momentary meter: 270 degrees from six o'clock, meterBottom to meterTop LU around the target.
    const float delta = momentary - target;
    const auto inner = static_cast<float>(static_cast<double>(Options::meterInner) * radius);
    const auto outer = static_cast<float>(radius);
    // Segment i of n stands at i / (n - 1) of the arc and of the scale, so the first and last sit on
    // the arc's ends and the scale's limits.
    constexpr auto steps = static_cast<float>(Options::meterSegments - 1);
    for (int i = 0; i < Options::meterSegments; ++i) {
        const float theta = static_cast<float>(i) / steps * twoPi * 0.75f + std::numbers::pi_v<float>;
        const float s = static_cast<float>(i * Options::meterSpan) / steps + static_cast<float>(Options::meterBottom);
        if (momentary > -100.0f && delta >= s) {
            setFill(c, s <= -18.0f ? Options::meterLow : s >= 0.0f ? Options::meterHigh : Options::meterMid, 1.0);
        } else {
            c.setFillColor(c.context, grey, grey, grey, 0.34);
        }
        const float before = theta - Options::meterHalfWidth;
        const float after = theta + Options::meterHalfWidth;
        const FalbrinPoint p[4] = {polar(centre, inner, before), polar(centre, outer, before),
                                   polar(centre, outer, after), polar(centre, inner, after)};
        c.fillPolygon(c.context, p, 4);
    }

    c.restore(c.context);
}
