// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin::report {

/// The radar disc of one analysis as the window draws it on a canvas of `width` x `height`: the
/// painter's disc, the momentary meter's scale figures every 6 LU and the centre mark.
[[nodiscard]] std::string radarSvg(const FileRadar& radar, int target, int resolution, double width = 400,
                                   double height = 330);

/// The same disc as one <svg> element for an HTML page.
[[nodiscard]] std::string radarSvgElement(const FileRadar& radar, int target, int resolution, double width = 400,
                                          double height = 330);

}  // namespace falbrin::report
