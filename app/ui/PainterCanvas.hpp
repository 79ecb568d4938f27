// SPDX-License-Identifier: MIT
#pragma once

#include "tovra/FalbrinRadar.h"

class QPainter;

namespace falbrin::app {

/// The radar painter's canvas over a QPainter, antialiased. Fill colour, stroke colour and line
/// width live in the painter's brush and pen, so the canvas's save and restore cover them. Starts
/// like a fresh 2D context: black fill and stroke, 1-unit lines with butt caps and mitred joins.
/// Not copyable: the canvas record points back at this object.
class PainterCanvas {
public:
    explicit PainterCanvas(QPainter& painter);
    PainterCanvas(const PainterCanvas&) = delete;
    PainterCanvas& operator=(const PainterCanvas&) = delete;
    ~PainterCanvas();

    [[nodiscard]] const FalbrinCanvas& canvas() const noexcept { return canvas_; }

private:
    QPainter& painter_;
    FalbrinCanvas canvas_;
    int depth_ = 0;  // saves not yet restored, undone on destruction so the painter is left as found
    friend struct PainterCanvasOps;
};

}  // namespace falbrin::app
