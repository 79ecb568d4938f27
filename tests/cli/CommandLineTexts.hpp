// SPDX-License-Identifier: MIT
#pragma once

// The command line's own words, each once with what makes the program say it, as it says them under
// LC_ALL=C, where the suites run it. The core's texts it prints come from the core's message table
// and are compared with that (see Told.hpp and SpokenTexts.hpp). Tests compare the output with
// these, so that a rewording changes this list alone.

#include <string>
#include <string_view>

namespace falbrin::test::cliText {

/// The hint for a file whose channel order is unknown (a failure coded no-order or radar-no-order):
/// appended to the failure's line on standard error after a space, and the value of the "hint"
/// line of inspect's summary for a file without a detected order.
inline constexpr std::string_view orderHint =
    "Give the channel order with --order smpte|film, or with --fallback-order smpte|film only for the files "
    "whose order is not detected.";

/// The same hint as the JSON line's "hint" carries it in every locale.
inline constexpr std::string_view jsonOrderHint =
    "可用 --order smpte|film 指定声道顺序，"
    "或用 --fallback-order smpte|film 只为无法自动识别顺序的文件指定顺序。";

/// Any command whose standard output could not be written, when no job had to be cancelled for it.
inline constexpr std::string_view lostOutput = "Cannot write to standard output.\n";

/// split whose standard output was lost while exports were still to do, which were cancelled.
inline constexpr std::string_view lostOutputExportsCancelled =
    "Cannot write to standard output; the exports still to do were cancelled.\n";

/// radar likewise, with analyses still to do.
inline constexpr std::string_view lostOutputAnalysesCancelled =
    "Cannot write to standard output; the analyses still to do were cancelled.\n";

/// split interrupted once every folder was published: nothing was cancelled and the run stands.
inline constexpr std::string_view interruptTooLate =
    "The interrupt came too late: the export had finished and was not cancelled.\n";

/// Follows "unknown option --jsn" or "unknown command splt" in a usage error when one name is that
/// close to what was typed: `meant` is that name ("--json", "split").
inline std::string didYouMean(std::string_view meant) { return "; did you mean " + std::string(meant) + "?"; }

/// help followed by more than one command's name.
inline constexpr std::string_view helpTakesOneCommand = "help takes at most one COMMAND";

}  // namespace falbrin::test::cliText
