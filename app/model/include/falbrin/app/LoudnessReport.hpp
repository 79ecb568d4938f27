// SPDX-License-Identifier: MIT
#pragma once

// The texts that carry the standards meter's figures into the window: the hover read-out of the
// radar pane's reading boxes and the plain-text loudness report that the menu copies to the
// clipboard. Plain UTF-8, one figure per line, "—" for a figure that was not measured.

#include <optional>
#include <string>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace falbrin::app {

class SplitModel;

/// The standards figures, one per line under the heading "EBU R128 · ITU-R BS.1770-4": integrated
/// loudness, loudness range, the largest momentary and short-term loudness, true and sample peak.
[[nodiscard]] std::string standardsReadout(const StandardsFigures& figures);

/// The loudness report of one analysed file: its name, path, length and format, the order its
/// channels were read in, the radar's readings, every standards figure and each channel's peaks.
[[nodiscard]] std::string loudnessReport(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                         const FileRadar& radar);

/// The report of the model's current file and order; none unless its radar is ready.
[[nodiscard]] std::optional<std::string> loudnessReport(const SplitModel& model);

}  // namespace falbrin::app
