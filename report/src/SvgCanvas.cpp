// SPDX-License-Identifier: MIT
#include "falbrin/report/SvgCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Markup.hpp"

namespace falbrin::report {

namespace {

std::string rgbText(double red, double green, double blue) {
    // Clamped first, so that a component outside 0 to 1 cannot produce more than two hex digits.
    // 0.5 gives 127.5, rounded to 128, hence 80.
    auto component = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", component(red), component(green), component(blue));
    return buffer;
}

std::string rgbHex(unsigned rgb) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06X", rgb & 0xFFFFFFu);
    return buffer;
}

}  // namespace

// Formats a number for an attribute with at most three decimals: 12.5 gives "12.5" and 3 gives
// "3". Infinities and NaN, which SVG cannot hold, become "0".
std::string svgNumber(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text = buffer;
    // The three decimals are always there, so the point stops this loop before the zeros of a
    // whole number: "100.000" becomes "100." and then "100".
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    // A small negative value such as -0.0004 prints as "-0.000" and arrives here as "-0".
    if (text == "-0") {
        text = "0";
    }
    return text;
}

// Fills canvas_ with callbacks that turn drawing calls into SVG text. They capture nothing and
// find their object through context, which is this address, so the object must stay where it was
// built while canvas_ is in use.
SvgCanvas::SvgCanvas(double width, double height) : width_(width), height_(height) {
    canvas_.context = this;
    canvas_.save = [](void* c) { self(c).saved_.push_back(self(c).state_); };
    canvas_.restore = [](void* c) {
        auto& s = self(c);
        // A restore without a matching save leaves the state as it is.
        if (s.saved_.empty()) {
            return;
        }
        s.state_ = s.saved_.back();
        s.saved_.pop_back();
    };
    canvas_.setFillColor = [](void* c, double r, double g, double b, double a) { self(c).state_.fill = {r, g, b, a}; };
    canvas_.fillPolygon = [](void* c, const FalbrinPoint* points, int count) { self(c).polygon(points, count); };
    canvas_.setStrokeColor = [](void* c, double r, double g, double b, double a) {
        self(c).state_.stroke = {r, g, b, a};
    };
    canvas_.setLineWidth = [](void* c, double w) { self(c).state_.lineWidth = w; };
    canvas_.strokeEllipseInRect = [](void* c, double x, double y, double w, double h) { self(c).ellipse(x, y, w, h); };
    canvas_.strokeSegment = [](void* c, FalbrinPoint from, FalbrinPoint to) { self(c).segment(from, to); };
}

// Appends to body_, where later shapes lie over earlier ones. Fewer than three points enclose no
// area and write nothing.
void SvgCanvas::polygon(const FalbrinPoint* points, int count) {
    if (points == nullptr || count < 3) {
        return;
    }
    body_ += "<polygon points=\"";
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            body_ += ' ';
        }
        body_ += svgNumber(points[i].x) + "," + svgNumber(points[i].y);
    }
    const Colour& f = state_.fill;
    body_ += "\" fill=\"" + rgbText(f.red, f.green, f.blue) + "\"";
    if (f.alpha < 1) {
        body_ += " fill-opacity=\"" + svgNumber(f.alpha) + "\"";
    }
    body_ += "/>\n";
}

// Begins with a space, as it is set directly after a shape's last attribute. The fill is switched
// off because SVG would otherwise fill the shape black.
std::string SvgCanvas::strokeAttributes() const {
    const Colour& s = state_.stroke;
    std::string text = " fill=\"none\" stroke=\"" + rgbText(s.red, s.green, s.blue) + "\"";
    if (s.alpha < 1) {
        text += " stroke-opacity=\"" + svgNumber(s.alpha) + "\"";
    }
    text += " stroke-width=\"" + svgNumber(state_.lineWidth) + "\"";
    return text;
}

// Takes the bounding box, while SVG wants centre and radii: a box at 10, 20 of 30 by 40 gives
// centre 25, 40 and radii 15 and 20.
void SvgCanvas::ellipse(double x, double y, double width, double height) {
    body_ += "<ellipse cx=\"" + svgNumber(x + width / 2) + "\" cy=\"" + svgNumber(y + height / 2) + "\" rx=\"" +
             svgNumber(width / 2) + "\" ry=\"" + svgNumber(height / 2) + "\"" + strokeAttributes() + "/>\n";
}

void SvgCanvas::segment(FalbrinPoint from, FalbrinPoint to) {
    body_ += "<line x1=\"" + svgNumber(from.x) + "\" y1=\"" + svgNumber(from.y) + "\" x2=\"" + svgNumber(to.x) +
             "\" y2=\"" + svgNumber(to.y) + "\"" + strokeAttributes() + "/>\n";
}

// Kept apart from body_, so it lies under every shape whenever it is called; a second call
// replaces the first.
void SvgCanvas::background(unsigned rgb) {
    background_ = "<rect width=\"" + svgNumber(width_) + "\" height=\"" + svgNumber(height_) + "\" fill=\"" +
                  rgbHex(rgb) + "\"/>\n";
}

void SvgCanvas::text(std::string_view utf8, double x, double y, unsigned rgb, double size, bool monospaced,
                     int weight) {
    // x and y name the middle of the text. SVG places text by its baseline, so y is moved by a
    // share of the font size. The content is escaped, since characters such as < would break the
    // markup.
    body_ += "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y + baselineBelowCentre * size) +
             "\" text-anchor=\"middle\" font-family=\"" +
             (monospaced ? "ui-monospace, monospace" : "system-ui, sans-serif") + "\" font-size=\"" + svgNumber(size) +
             "\"" + (weight != 400 ? " font-weight=\"" + std::to_string(weight) + "\"" : "") + " fill=\"" +
             rgbHex(rgb) + "\">" + escapeMarkup(utf8) + "</text>\n";
}

std::string SvgCanvas::element() const {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width_) + "\" height=\"" +
           svgNumber(height_) + "\" viewBox=\"0 0 " + svgNumber(width_) + " " + svgNumber(height_) + "\">\n" +
           background_ + body_ + "</svg>\n";
}

// The XML declaration may stand only at the very start of a file, so element() leaves it out for
// use inside a page.
std::string SvgCanvas::document() const { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element(); }

}  // namespace falbrin::report
