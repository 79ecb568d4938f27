// SPDX-License-Identifier: MIT
#pragma once

// The texts that carry the standards meter's figures into the window: the hover read-out of the
// radar pane's reading boxes and the plain-text loudness report that the menu copies to the
// clipboard. Plain UTF-8, one figure per line, "—" for a figure that was not measured.

#include <optional>
#include <string>
#include <vector>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace falbrin::app {

class SplitModel;

/// A time from the start of a file, to the millisecond (halves away from zero): "00:00.250",
/// "03:25.440", from an hour "1:02:05.060"; "—" when absent or not a time.
[[nodiscard]] std::string timeText(std::optional<double> seconds);

/// The standards figures, one per line under the heading "EBU R128 · ITU-R BS.1770-4": integrated
/// loudness, loudness range, the largest momentary and short-term loudness each followed by where its
/// block or window starts, the true peak followed by where it is and its channel ("00:47.123 · L"),
/// and the sample peak.
[[nodiscard]] std::string standardsReadout(const StandardsFigures& figures);

/// A delivery's verdict: "EBU R128：通过", or "EBU R128：未通过" followed by a line for each failing
/// criterion, "真峰值 -0.3 dBTP（上限 -1 dBTP）", its figure printed as the command line's check
/// prints it, so that it never contradicts the verdict.
[[nodiscard]] std::string deliveryReadout(const DeliveryProfile& profile,
                                          const std::vector<CriterionVerdict>& verdicts);

/// The loudness report of one analysed file: its name, path, length and format, the order its
/// channels were read in, the radar's readings, every standards figure, each channel's peaks and,
/// last, the verdict of `profile`. The standards section is the hover's read-out, but as the radar's
/// integrated figure stands above it, the two are titled by whose they are: "雷达综合 I" and
/// "EBU 综合响度 I" (also in the verdict).
[[nodiscard]] std::string loudnessReport(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                         const FileRadar& radar, const DeliveryProfile& profile);

/// The report of the model's current file, order and delivery profile; none unless its radar is ready.
[[nodiscard]] std::optional<std::string> loudnessReport(const SplitModel& model);

}  // namespace falbrin::app
