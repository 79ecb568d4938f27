// SPDX-License-Identifier: MIT
#include "falbrin/report/TimelineSvg.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "Markup.hpp"
#include "SheetWords.hpp"
#include "falbrin/report/SvgCanvas.hpp"

namespace falbrin::report {

namespace {

// The curve and bar colours serve both the plot and its legend, which keeps the two in agreement.
constexpr std::string_view momentaryColour = "#7FA7D9";
constexpr std::string_view shortTermColour = "#1F4E9A";
constexpr std::string_view integratedColour = "#D0731C";
constexpr std::string_view targetColour = "#2E8B57";
constexpr std::string_view peakColour = "#5A6B7D";
constexpr std::string_view overColour = "#C62828";
constexpr std::string_view gridColour = "#D5D9DE";
constexpr std::string_view inkColour = "#222222";

/// The drawing area of one panel and its value range, top to bottom.
struct Panel {
    double left, right, top, bottom;
    double high, low;  // the values at top and bottom
    double duration;

    // Times outside the file land on the panel's edge. duration must be above zero, which the
    // caller's span ensures.
    [[nodiscard]] double x(double seconds) const {
        return left + (right - left) * std::clamp(seconds / duration, 0.0, 1.0);
    }
    // SVG's y grows downwards, so high maps to top. Between -18 and -66, a value of -42 falls
    // halfway. Nothing is clamped: values beyond the range land outside the panel and are cut off
    // by its clip path.
    [[nodiscard]] double y(double value) const { return top + (bottom - top) * (high - value) / (high - low); }
};

// Here y is the baseline, so callers add a few units to centre a label on a line. The content is
// escaped; anchor and colour go in as they are.
std::string text(std::string_view content, double x, double y, double size, std::string_view anchor,
                 std::string_view colour = inkColour) {
    return "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" font-size=\"" + svgNumber(size) +
           "\" text-anchor=\"" + std::string(anchor) + "\" fill=\"" + std::string(colour) + "\">" +
           escapeMarkup(content) + "</text>\n";
}

// extra is set directly after the last attribute, so it must begin with a space.
std::string line(double x1, double y1, double x2, double y2, std::string_view colour, double width,
                 std::string_view extra = {}) {
    return "<line x1=\"" + svgNumber(x1) + "\" y1=\"" + svgNumber(y1) + "\" x2=\"" + svgNumber(x2) + "\" y2=\"" +
           svgNumber(y2) + "\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + svgNumber(width) + "\"" +
           std::string(extra) + "/>\n";
}

std::string rect(double x, double y, double w, double h, std::string_view fill, std::string_view extra = {}) {
    // SVG does not allow a negative size. One arises when a peak lies below the panel's range, and
    // it becomes an empty bar.
    return "<rect x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" width=\"" + svgNumber(std::max(w, 0.0)) +
           "\" height=\"" + svgNumber(std::max(h, 0.0)) + "\" fill=\"" + std::string(fill) + "\"" + std::string(extra) +
           "/>\n";
}

/// One figure of the log as a path that breaks wherever the figure is absent. A long file has many
/// ticks to a unit of width: each such column is drawn as its highest and lowest value, so that the
/// line keeps its swing and the page stays small however long the file.
std::string trace(const std::vector<LoudnessTick>& ticks, std::optional<float> LoudnessTick::*figure,
                  const Panel& panel, std::string_view colour, double width, std::string_view extra = {}) {
    std::string d;
    bool drawing = false;
    // -1 means that no column is pending. Real columns are not negative, since the panel starts at
    // a positive x.
    long long column = -1;
    double x = 0, high = 0, low = 0;
    const auto flush = [&] {
        if (column < 0) {
            return;
        }
        // Writes the pending column. The first point starts the path with M, a point after a gap
        // starts a new piece with M, and the others continue with L. Values -20 and -26 in one
        // column give a point at -20 and a vertical stroke down to -26.
        d += (drawing ? " L" : (d.empty() ? "M" : " M")) + svgNumber(x) + "," + svgNumber(panel.y(high));
        if (low != high) {
            d += " L" + svgNumber(x) + "," + svgNumber(panel.y(low));
        }
        drawing = true;
        column = -1;
    };
    for (const LoudnessTick& tick : ticks) {
        const std::optional<float>& value = tick.*figure;
        if (!value || !std::isfinite(*value)) {
            // The flush must come first, because it sets drawing to true; clearing it afterwards
            // is what breaks the line.
            flush();
            drawing = false;
            continue;
        }
        const double at = panel.x(tick.time);
        const auto here = static_cast<long long>(std::floor(at));
        const auto v = static_cast<double>(*value);
        // Only the latest column is held, so ticks must come in time order. The column keeps the
        // exact x of its first tick, not the rounded one.
        if (here != column) {
            flush();
            column = here;
            x = at;
            high = low = v;
        } else {
            high = std::max(high, v);
            low = std::min(low, v);
        }
    }
    // The last column has no successor to push it out.
    flush();
    if (d.empty()) {
        return {};
    }
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" +
           svgNumber(width) + "\" stroke-linejoin=\"round\"" + std::string(extra) + "/>\n";
}

/// A step of the time axis that gives at most about eight labels.
double timeStep(double duration) {
    // Takes the first step that divides the duration into eight parts or fewer. For 300 seconds,
    // 30 gives ten parts and 60 gives five, so the labels stand a minute apart.
    constexpr std::array<double, 14> steps{1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    for (const double step : steps) {
        if (duration / step <= 8) {
            return step;
        }
    }
    // Beyond 16 hours the step is a whole number of hours: 20 hours over eight is 2.5, rounded up
    // to 3.
    return std::ceil(duration / 8 / 3600) * 3600;
}

std::string clockText(double seconds) {
    // Rounded once, before the split, so 59.6 reads "1:00" and not "0:60". 3725 gives "1:02:05".
    const auto whole = static_cast<long long>(std::llround(seconds));
    char buffer[32];
    if (whole >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", whole / 60, whole % 60);
    }
    return buffer;
}

/// The downward triangle that marks the largest true peak, its tip at (x, y).
std::string marker(double x, double y) {
    return "<polygon points=\"" + svgNumber(x - 4) + "," + svgNumber(y - 8) + " " + svgNumber(x + 4) + "," +
           svgNumber(y - 8) + " " + svgNumber(x) + "," + svgNumber(y) + "\" fill=\"" + std::string(inkColour) +
           "\"/>\n";
}

/// About how wide a label is set: CJK characters a full em, the rest a little over half of one.
double labelWidth(std::string_view utf8, double size) {
    double width = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xE0) {
            width += size;
        } else if (byte < 0x80 || byte >= 0xC0) {
            width += 0.6 * size;
        }
    }
    return width;
}

/// The largest true peak of each whole second of the log (of each `seconds` seconds, where one
/// second is narrower than a unit of width), by the index of its first second.
std::map<long long, float> peaksPerSecond(const std::vector<LoudnessTick>& ticks, long long seconds) {
    // seconds must be at least 1. With 5, a tick at 7.3 s falls in second 7 and is filed under 5.
    // Spans without a finite peak get no entry, and so no bar.
    std::map<long long, float> peaks;
    for (const LoudnessTick& tick : ticks) {
        if (!tick.truePeak || !std::isfinite(*tick.truePeak)) {
            continue;
        }
        // A tick closes its 100 ms: the one at 1.0 s still belongs to the first second.
        const long long second = std::max(0LL, std::llround(tick.time * 10) - 1) / 10 / seconds * seconds;
        // emplace leaves an existing entry alone, so the larger value has to be stored separately.
        const auto [at, fresh] = peaks.emplace(second, *tick.truePeak);
        if (!fresh) {
            at->second = std::max(at->second, *tick.truePeak);
        }
    }
    return peaks;
}

}  // namespace

// Draws two panels over one time axis, loudness above and true peaks below, with the legend under
// them. The parts are appended in painting order: background, grids, clipped curves and bars, then
// marker, frames and legend. Limits and figures that are absent leave out both their drawing and
// their legend entry.
std::string timelineSvgElement(const StandardsFigures& figures, double duration, const TimelineLimits& limits,
                               double width, double height) {
    const std::vector<LoudnessTick>& ticks = figures.timeline;
    // Without a usable duration the last tick's time stands in. The result is above zero in each
    // case, as Panel::x divides by it.
    const double span = duration > 0 ? duration : (ticks.empty() ? 1.0 : std::max(ticks.back().time, 0.1));

    // The loudness panel reaches 48 LU down from a multiple of 6 above the loudest figure and the band.
    double loudest = limits.integrated ? limits.integrated->target + limits.integrated->tolerance : -23.0;
    for (const LoudnessTick& tick : ticks) {
        for (const auto& value : {tick.momentary, tick.shortTerm}) {
            if (value && std::isfinite(*value)) {
                loudest = std::max(loudest, static_cast<double>(*value));
            }
        }
    }
    // The added 1 keeps the loudest figure at least 1 LU below the top edge, except at the cap:
    // -22 gives a top of -18, while -18 gives -12. The cap of 12 stops extreme figures from
    // pushing the usual range out of view; what lies above it is clipped.
    const double high = std::min(12.0, std::ceil((loudest + 1) / 6) * 6);
    const double left = 46;
    const double right = width - 40;
    const Panel loudness{left, right, 20, height * 0.56, high, high - 48, span};
    // The peak scale is fixed, so bars of different files compare directly. At a height of 400 the
    // loudness panel spans 20 to 224 and this one 242 to 330, leaving room below for time labels
    // and legend.
    const Panel peaks{left, right, height * 0.56 + 18, height - 70, 6, -30, span};

    std::string body;
    // The group around the curves refers to this id, so the two must change together.
    body += "<clipPath id=\"timeline-loudness\">" +
            rect(loudness.left, loudness.top, loudness.right - loudness.left, loudness.bottom - loudness.top, "#000") +
            "</clipPath>\n";
    body += "<clipPath id=\"timeline-peaks\">" +
            rect(peaks.left, peaks.top, peaks.right - peaks.left, peaks.bottom - peaks.top, "#000") + "</clipPath>\n";
    body += rect(0, 0, width, height, "#FFFFFF");

    // Grids and their figures.
    for (double v = loudness.low; v <= loudness.high + 1e-9; v += 6) {
        body += line(left, loudness.y(v), right, loudness.y(v), gridColour, 0.6);
        body += text(svgNumber(v), left - 5, loudness.y(v) + 3.5, 10, "end");
    }
    body += text("LUFS", left - 5, loudness.top - 8, 9, "end");
    for (double v = peaks.low; v <= peaks.high + 1e-9; v += 12) {
        body += line(left, peaks.y(v), right, peaks.y(v), gridColour, 0.6);
        body += text(svgNumber(v), left - 5, peaks.y(v) + 3.5, 10, "end");
    }
    body += text("dBTP", right + 4, peaks.top + 9, 9, "start");
    const double step = timeStep(span);
    // The small allowance keeps the line at the very end when rounding puts t just above span. The
    // lines run through both panels, which share their x scale.
    for (double t = 0; t <= span + 1e-9; t += step) {
        body += line(loudness.x(t), loudness.top, loudness.x(t), peaks.bottom, gridColour, 0.6);
        body += text(clockText(t), loudness.x(t), peaks.bottom + 14, 10, "middle");
    }

    // The target and its tolerance, under the figures.
    std::string plot;
    if (limits.integrated) {
        const double target = limits.integrated->target;
        const double tolerance = limits.integrated->tolerance;
        // The band's upper edge is target plus tolerance, which has the smaller y, so the height
        // is the lower edge's y minus the upper's.
        plot += rect(left, loudness.y(target + tolerance), right - left,
                     loudness.y(target - tolerance) - loudness.y(target + tolerance), std::string(targetColour),
                     " fill-opacity=\"0.18\"");
        plot += line(left, loudness.y(target), right, loudness.y(target), targetColour, 1);
    }
    // Drawn from the busiest curve to the calmest, so that the integrated one stays visible on
    // top. The legend below repeats these widths and dashes by hand.
    plot += trace(ticks, &LoudnessTick::momentary, loudness, momentaryColour, 0.8);
    plot += trace(ticks, &LoudnessTick::shortTerm, loudness, shortTermColour, 2.2);
    plot += trace(ticks, &LoudnessTick::integrated, loudness, integratedColour, 1.4, " stroke-dasharray=\"5 3\"");
    body += "<g clip-path=\"url(#timeline-loudness)\">\n" + plot + "</g>\n";

    std::string bars;
    // Bars cover enough whole seconds to be at least one unit wide. At a width of 800 the panel
    // has 714 units: an hour gives 3600 / 714, about 5.04, rounded up to 6 seconds a bar.
    const auto barSeconds = static_cast<long long>(std::max(1.0, std::ceil(span / (right - left))));
    for (const auto& [second, peak] : peaksPerSecond(ticks, barSeconds)) {
        const double from = peaks.x(static_cast<double>(second));
        // The last bar ends with the file, even if its seconds do not.
        const double to = peaks.x(std::min(static_cast<double>(second + barSeconds), span));
        const double top = peaks.y(static_cast<double>(peak));
        // A peak exactly at the limit is not over it. Without a limit no bar is.
        const bool over = limits.truePeak && peak > *limits.truePeak;
        // A gap of 0.2 on either side separates neighbours, and the least width of 0.6 keeps
        // narrow bars visible.
        bars +=
            rect(from + 0.2, top, std::max(to - from - 0.4, 0.6), peaks.bottom - top, over ? overColour : peakColour);
    }
    if (limits.truePeak) {
        bars += line(left, peaks.y(*limits.truePeak), right, peaks.y(*limits.truePeak), overColour, 1,
                     " stroke-dasharray=\"4 2\"");
    }
    body += "<g clip-path=\"url(#timeline-peaks)\">\n" + bars + "</g>\n";
    if (figures.truePeakAt) {
        // Drawn outside the clipped group, because the triangle stands above the panel, in the gap
        // between the two.
        const double x = peaks.x(*figures.truePeakAt);
        body += line(x, peaks.top, x, peaks.bottom, inkColour, 1, " stroke-dasharray=\"2 2\"");
        body += marker(x, peaks.top);
    }
    // The frames follow the groups, so that curves and bars do not paint over them.
    body += "<rect x=\"" + svgNumber(left) + "\" y=\"" + svgNumber(loudness.top) + "\" width=\"" +
            svgNumber(right - left) + "\" height=\"" + svgNumber(loudness.bottom - loudness.top) +
            "\" fill=\"none\" stroke=\"#9AA3AD\" stroke-width=\"0.8\"/>\n";
    body += "<rect x=\"" + svgNumber(left) + "\" y=\"" + svgNumber(peaks.top) + "\" width=\"" +
            svgNumber(right - left) + "\" height=\"" + svgNumber(peaks.bottom - peaks.top) +
            "\" fill=\"none\" stroke=\"#9AA3AD\" stroke-width=\"0.8\"/>\n";
    // The grids and frames remain, and this notice takes the place of the curves.
    if (ticks.empty()) {
        body +=
            text(words::noTimeline, (left + right) / 2, (loudness.top + loudness.bottom) / 2, 13, "middle", "#6B7480");
    }

    // The legend under the time axis, on a second row when the first is full. Each mark is drawn
    // in a 20 x 10 box whose left edge is `x`, centred on `y`.
    using Mark = std::function<std::string(double x, double y)>;
    constexpr double legendSize = 10.5;
    double legendY = height - 30;
    double x = left;
    const auto entry = [&](std::string_view label, const Mark& mark) {
        // The mark and its gap take 26, and 16 follow the label. "瞬时 M" needs 75.6, so from 46 the
        // next entry starts at 121.6.
        const double room = 26 + labelWidth(label, legendSize) + 16;
        // The second condition keeps an entry wider than the row from wrapping at its start, which
        // would leave an empty row.
        if (x + room > width - 4 && x > left) {
            x = left;
            legendY += 16;
        }
        body += mark(x, legendY);
        body += text(label, x + 26, legendY + 4, legendSize, "start");
        // entry moves x and legendY itself, so the order of the calls below is the order on the
        // page.
        x += room;
    };
    const auto stroke = [](std::string_view colour, double lineWidth, std::string_view extra = {}) {
        // Captured by value, because the mark is drawn after stroke has returned and its
        // parameters are gone.
        return [=](double at, double y) { return line(at, y, at + 20, y, colour, lineWidth, extra); };
    };
    entry(words::momentary, stroke(momentaryColour, 0.8));
    entry(words::shortTerm, stroke(shortTermColour, 2.2));
    entry(words::integratedSoFar, stroke(integratedColour, 1.4, " stroke-dasharray=\"5 3\""));
    if (limits.integrated) {
        entry(words::targetBand,
              [](double at, double y) { return rect(at, y - 5, 20, 10, targetColour, " fill-opacity=\"0.3\""); });
    }
    entry(words::truePeakPerSecond, [](double at, double y) { return rect(at + 4, y - 5, 12, 10, peakColour); });
    if (limits.truePeak) {
        entry(words::truePeakLimit, stroke(overColour, 1, " stroke-dasharray=\"4 2\""));
    }
    if (figures.truePeakAt) {
        // The triangle is 8 high with its tip at the given y, so y + 4 centres it in the row.
        entry(words::largestTruePeak, [](double at, double y) { return marker(at + 10, y + 4); });
    }

    // The font is set once here and inherited by the labels, which name none. Its names are in
    // single quotes, so they fit inside the attribute's double ones.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\" width=\"" + svgNumber(width) + "\" height=\"" +
           svgNumber(height) + "\" viewBox=\"0 0 " + svgNumber(width) + " " + svgNumber(height) + "\" font-family=\"" +
           std::string(words::fontStack) + "\">\n" + body + "</svg>\n";
}

}  // namespace falbrin::report
