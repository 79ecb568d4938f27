// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace falbrin::report {

/// What the loudness-over-time chart draws its figures against.
struct TimelineLimits {
    std::optional<IntegratedTarget> integrated;  // the target and its tolerance band
    std::optional<float> truePeak;               // dBTP
};

/// The loudness log (StandardsFigures::timeline) as one <svg> element of `width` x `height`: above,
/// momentary as a thin line, short-term as a bold one and the integrated loudness so far, over the
/// target and its tolerance band; below, the largest true peak of each second as bars against the
/// limit, and where the file's largest true peak is when it is known. A figure that is absent at a
/// tick leaves a gap. `duration` (seconds) spans the time axis.
[[nodiscard]] std::string timelineSvgElement(const StandardsFigures& figures, double duration,
                                             const TimelineLimits& limits, double width = 680, double height = 330);

}  // namespace falbrin::report
