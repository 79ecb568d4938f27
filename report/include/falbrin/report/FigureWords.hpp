// SPDX-License-Identifier: MIT
#pragma once

// How the standards figures are named and their places written, in the window's words: one table
// for the loudness sheet and the window's own readout and copied report, so the two never disagree.

#include <optional>
#include <string>
#include <string_view>

#include "falbrin/core/DeliveryProfile.hpp"

namespace falbrin::report {

struct FigureWords {
    std::string_view title;  // 综合响度 I, 响度范围 LRA, 最大瞬时 M, 最大短时 S, 真峰值
    std::string_view unit;   // LUFS, LU, dBTP
};

/// A judged figure as the window titles it in its readout and its verdict lines.
[[nodiscard]] constexpr FigureWords figureWords(DeliveryFigure figure) noexcept {
    switch (figure) {
    case DeliveryFigure::integrated:
        return {"综合响度 I", "LUFS"};
    case DeliveryFigure::truePeak:
        return {"真峰值", "dBTP"};
    case DeliveryFigure::range:
        return {"响度范围 LRA", "LU"};
    case DeliveryFigure::shortTermMax:
        return {"最大短时 S", "LUFS"};
    case DeliveryFigure::momentaryMax:
        return {"最大瞬时 M", "LUFS"};
    }
    return {};
}

/// A length or a place in the file to the millisecond, rounded halves away from zero: "03:25.440",
/// from an hour "1:02:05.060"; "—" when absent, negative or not finite.
[[nodiscard]] std::string lengthText(std::optional<double> seconds);

}  // namespace falbrin::report
