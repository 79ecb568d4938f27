// SPDX-License-Identifier: MIT
#pragma once

// How `radar` prints the standards meter's figures: the `ebu` object of its JSON line and the lines
// of its readable summary.

#include <string>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin::cli {

/// {"integrated", "range", "momentaryMax", "shortTermMax" (LUFS/LU), "momentaryMaxAt",
/// "shortTermMaxAt" (seconds to the start of the loudest block and window), "truePeakAt" (seconds to the
/// largest true peak), "truePeakChannel" (the label of its channel), "truePeak", "samplePeak" (dB),
/// "channels": one {"label", "truePeak", "samplePeak"} per channel of the file's layout, in its listing
/// order}; null where absent.
[[nodiscard]] std::string standardsJson(const StandardsFigures& figures);

/// The loudness log as CSV: a header, then a row per tick of `timeline`: its time (s, three decimals),
/// momentary, short-term and integrated loudness (LUFS) and the tick's true peak (dBTP), two decimals,
/// '.' as the decimal mark whatever the locale; an absent figure leaves its field empty.
[[nodiscard]] std::string loudnessLogCsv(const StandardsFigures& figures);

/// Three indented lines: the loudness figures, then every channel's true peaks and sample peaks.
[[nodiscard]] std::string standardsSummary(const StandardsFigures& figures);

}  // namespace falbrin::cli
