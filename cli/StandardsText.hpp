// SPDX-License-Identifier: MIT
#pragma once

// How `radar` prints the standards meter's figures: the `ebu` object of its JSON line and the lines
// of its readable summary.

#include <string>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin::cli {

/// {"integrated", "range", "momentaryMax", "shortTermMax" (LUFS/LU), "momentaryMaxAt",
/// "shortTermMaxAt" (seconds to the start of the loudest block and window), "truePeak", "samplePeak" (dB),
/// "channels": one {"label", "truePeak", "samplePeak"} per channel of the file's layout, in its listing
/// order}; null where absent.
[[nodiscard]] std::string standardsJson(const StandardsFigures& figures);

/// Three indented lines: the loudness figures, then every channel's true peaks and sample peaks.
[[nodiscard]] std::string standardsSummary(const StandardsFigures& figures);

}  // namespace falbrin::cli
