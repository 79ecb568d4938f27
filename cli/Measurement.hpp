// SPDX-License-Identifier: MIT
#pragma once

// The run that radar and report share: the sources expanded, each file inspected, given its order
// and analysed side by side with the others, the outcomes printed in argument order, interrupts and
// a lost standard output honoured, and the exit status of the whole run.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Arguments.hpp"
#include "Command.hpp"
#include "DeliveryCheck.hpp"
#include "OrderOption.hpp"
#include "SourceFiles.hpp"
#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace falbrin::cli {

/// One analysis, the inspection of its file, the order it was made with and what was written from it.
struct RadarOutcome {
    FileRadar radar;
    AudioDescriptor descriptor;
    ResolvedOrder order;
    std::filesystem::path written;  // report: the sheet's path
};

struct MeasureOptions {
    bool asJson = false;
    bool quiet = false;
    unsigned jobs = 1;
    OrderOptions order;
    std::optional<DeliveryProfile> check;  // judged for every file; a failed verdict exits 3
    SourceArguments sources;
    LoudnessLog log = LoudnessLog::kept;  // skipped where nothing reads the timeline
};

/// What a command adds to the shared run. Both file hooks run on the worker of file `index` of
/// `count` (the sources once expanded); either may throw, which fails that file alone.
struct MeasureHooks {
    /// Before the file is inspected: refuse early what would fail only after a long analysis.
    std::function<void(std::size_t index, std::size_t count)> before;
    /// After the analysis: write what the command writes from it. `cancelled` tells of an interrupt.
    std::function<void(std::size_t index, std::size_t count, RadarOutcome& outcome,
                       const std::function<bool()>& cancelled)>
        after;
    /// The text printed for a file that succeeded, ending in a line break.
    std::function<std::string(const RadarOutcome& outcome, const SourceFile& source,
                              const std::optional<DeliveryVerdict>& verdict)>
        text;
};

/// Runs the command over its sources; returns the exit status (0, 1, 3 or 128 + the signal).
[[nodiscard]] int measureSources(const MeasureOptions& options, const MeasureHooks& hooks, const Streams& streams);

}  // namespace falbrin::cli
