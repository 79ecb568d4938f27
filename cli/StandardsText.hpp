// SPDX-License-Identifier: MIT
#pragma once

// How `radar` prints the standards meter's figures: the `ebu` object of its JSON line and the lines
// of its readable summary.

#include <string>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin::cli {

/// {"integrated", "range", "momentaryMax", "shortTermMax" (LUFS/LU), "truePeak", "samplePeak" (dB),
/// "channels": six {"label", "truePeak", "samplePeak"} in L R C LFE LS RS order}; null where absent.
[[nodiscard]] std::string standardsJson(const StandardsFigures& figures);

/// Three indented lines: the loudness figures, then every channel's true peaks and sample peaks.
[[nodiscard]] std::string standardsSummary(const StandardsFigures& figures);

}  // namespace falbrin::cli
