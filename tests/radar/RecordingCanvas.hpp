// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "tovra/FalbrinRadar.h"

namespace radartest {

/// A canvas that records every drawing call, for checking the painter's geometry and state handling.
class RecordingCanvas {
public:
    struct Colour {
        double red, green, blue, alpha;
        friend bool operator==(const Colour&, const Colour&) = default;
    };
    struct Save {};
    struct Restore {};
    struct SetFill {
        Colour colour;
    };
    struct SetStroke {
        Colour colour;
    };
    struct SetLineWidth {
        double width;
    };
    struct Polygon {
        std::vector<FalbrinPoint> points;
        Colour fill;  // the fill colour in force when it was drawn
    };
    struct Ellipse {
        double x, y, width, height;
        Colour stroke;
        double lineWidth;
    };
    struct Segment {
        FalbrinPoint from, to;
        Colour stroke;
        double lineWidth;
    };
    using Op = std::variant<Save, Restore, SetFill, SetStroke, SetLineWidth, Polygon, Ellipse, Segment>;

    RecordingCanvas() {
        canvas_.context = this;
        canvas_.save = [](void* c) { self(c).saveState(); };
        canvas_.restore = [](void* c) { self(c).restoreState(); };
        canvas_.setFillColor = [](void* c, double r, double g, double b, double a) {
            self(c).state_.fill = {r, g, b, a};
            self(c).ops.emplace_back(SetFill{{r, g, b, a}});
        };
        canvas_.fillPolygon = [](void* c, const FalbrinPoint* p, int n) {
            auto& s = self(c);
            s.ops.emplace_back(Polygon{std::vector<FalbrinPoint>(p, p + n), s.state_.fill});
        };
        canvas_.setStrokeColor = [](void* c, double r, double g, double b, double a) {
            self(c).state_.stroke = {r, g, b, a};
            self(c).ops.emplace_back(SetStroke{{r, g, b, a}});
        };
        canvas_.setLineWidth = [](void* c, double w) {
            self(c).state_.lineWidth = w;
            self(c).ops.emplace_back(SetLineWidth{w});
        };
        canvas_.strokeEllipseInRect = [](void* c, double x, double y, double w, double h) {
            auto& s = self(c);
            s.ops.emplace_back(Ellipse{x, y, w, h, s.state_.stroke, s.state_.lineWidth});
        };
        canvas_.strokeSegment = [](void* c, FalbrinPoint from, FalbrinPoint to) {
            auto& s = self(c);
            s.ops.emplace_back(Segment{from, to, s.state_.stroke, s.state_.lineWidth});
        };
    }
    RecordingCanvas(const RecordingCanvas&) = delete;
    RecordingCanvas& operator=(const RecordingCanvas&) = delete;

    [[nodiscard]] const FalbrinCanvas* canvas() const noexcept { return &canvas_; }

    template <class T>
    [[nodiscard]] std::vector<T> all() const {
        std::vector<T> out;
        for (const Op& op : ops) {
            if (const T* t = std::get_if<T>(&op)) {
                out.push_back(*t);
            }
        }
        return out;
    }

    /// Depth of unmatched saves; 0 when every save was restored.
    [[nodiscard]] int depth() const noexcept { return static_cast<int>(stack_.size()); }
    [[nodiscard]] int unmatchedRestores() const noexcept { return unmatchedRestores_; }

    std::vector<Op> ops;

private:
    struct State {
        Colour fill{0, 0, 0, 1};
        Colour stroke{0, 0, 0, 1};
        double lineWidth = 1;
    };

    static RecordingCanvas& self(void* c) { return *static_cast<RecordingCanvas*>(c); }
    void saveState() {
        stack_.push_back(state_);
        ops.emplace_back(Save{});
    }
    void restoreState() {
        if (stack_.empty()) {
            ++unmatchedRestores_;
        } else {
            state_ = stack_.back();
            stack_.pop_back();
        }
        ops.emplace_back(Restore{});
    }

    FalbrinCanvas canvas_{};
    State state_;
    std::vector<State> stack_;
    int unmatchedRestores_ = 0;
};

}  // namespace radartest
