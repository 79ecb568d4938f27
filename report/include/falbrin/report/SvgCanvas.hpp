// SPDX-License-Identifier: MIT
#pragma once

// A drawing canvas that writes SVG elements, so the radar painter can render a disc for the command
// line and the loudness sheet exactly as it draws in the window. Coordinates are SVG user units with y growing downward.

#include <string>
#include <string_view>
#include <vector>

#include "tovra/FalbrinRadar.h"

namespace falbrin::report {

class SvgCanvas {
public:
    SvgCanvas(double width, double height);
    SvgCanvas(const SvgCanvas&) = delete;
    SvgCanvas& operator=(const SvgCanvas&) = delete;

    /// The C canvas to pass to the painter; valid while this object lives.
    [[nodiscard]] const FalbrinCanvas& canvas() const noexcept { return canvas_; }

    /// Fills the whole drawing with one colour (0xRRGGBB), under everything drawn so far.
    void background(unsigned rgb);

    /// Text centred on (x, y) in the given colour (0xRRGGBB), size in pixels and weight. The
    /// baseline is placed explicitly rather than through `dominant-baseline`, which not every
    /// renderer honours (librsvg ignores it).
    void text(std::string_view utf8, double x, double y, unsigned rgb, double size, bool monospaced, int weight = 400);

    /// The finished document, a file of its own.
    [[nodiscard]] std::string document() const;
    /// The drawing as one <svg> element, to stand inside an HTML page.
    [[nodiscard]] std::string element() const;

private:
    struct Colour {
        double red = 0, green = 0, blue = 0, alpha = 1;
    };
    struct State {
        Colour fill;
        Colour stroke;
        double lineWidth = 1;
    };

    static SvgCanvas& self(void* context) { return *static_cast<SvgCanvas*>(context); }
    void polygon(const FalbrinPoint* points, int count);
    void ellipse(double x, double y, double width, double height);
    void segment(FalbrinPoint from, FalbrinPoint to);
    [[nodiscard]] std::string strokeAttributes() const;

    double width_;
    double height_;
    State state_;
    std::vector<State> saved_;
    std::string background_;
    std::string body_;
    FalbrinCanvas canvas_{};
};

/// Distance in em from a line of text's centre down to its baseline when the font's box (ascent
/// plus descent) is centred on the point, as the window centres its figures: (ascent − descent) ÷ 2
/// of DejaVu Sans and DejaVu Sans Mono (ascent 0.928 em, descent 0.236 em), the fonts the window's
/// system and fixed fonts resolve to.
inline constexpr double baselineBelowCentre = 0.346;

/// Formats a coordinate with at most three decimals and no trailing zeros.
[[nodiscard]] std::string svgNumber(double value);

}  // namespace falbrin::report
