// SPDX-License-Identifier: MIT
#include "falbrin/report/RadarSvg.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "falbrin/report/SvgCanvas.hpp"

namespace falbrin::report {

namespace {

constexpr unsigned textColour = 0x121212;     // the palette's default text colour
constexpr unsigned surfaceColour = 0xA5A5A5;  // the panel colour behind the window's disc

void drawDisc(SvgCanvas& svg, const FileRadar& radar, int target, int resolution, double width, double height) {
    svg.background(surfaceColour);
    const FalbrinPoint centre{width / 2, height / 2};
    const double r = std::max(std::min(height - 34, width - 44) * 0.5, 1.0);
    radar.paint(svg.canvas(), centre, r, static_cast<float>(target), std::clamp(resolution, 0, 5));

    // Figures at the meter's levels every 6 LU, from target - 36 at six o'clock; only every third
    // on a small disc.
    const bool large = r >= 128;
    for (int i = 0; i <= 9; ++i) {
        if (!large && i % 3 != 0) {
            continue;
        }
        const double theta = i * std::numbers::pi / 6 + std::numbers::pi;
        const double distance = r + 11;
        svg.text(std::to_string(target + 6 * i - 36), centre.x + std::sin(theta) * distance,
                 centre.y - std::cos(theta) * distance, textColour, large ? 13 : 11, true);
    }
    svg.text("S", centre.x, centre.y, textColour, 13, false, 600);
}

}  // namespace

std::string radarSvg(const FileRadar& radar, int target, int resolution, double width, double height) {
    SvgCanvas svg(width, height);
    drawDisc(svg, radar, target, resolution, width, height);
    return svg.document();
}

std::string radarSvgElement(const FileRadar& radar, int target, int resolution, double width, double height) {
    SvgCanvas svg(width, height);
    drawDisc(svg, radar, target, resolution, width, height);
    return svg.element();
}

}  // namespace falbrin::report
