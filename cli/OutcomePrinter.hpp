// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Command.hpp"
#include "Failure.hpp"
#include "ProgressBar.hpp"

namespace falbrin::cli {

/// The work of a command that an early stop may leave unfinished.
enum class Work { none, exports, analyses };

/// The line telling that standard output could not be written; with `cancelledWork`, also that
/// the unfinished work of that kind was cancelled.
[[nodiscard]] std::string lostOutputText(Work cancelledWork = Work::none);

/// Prints each file's outcome as it arrives in argument order: results on standard output, failures
/// as a JSON error line (with --json: url, error, errorCode, and hint where the command line offers
/// one) and as "FILE: message" on standard error, FILE as written but in normal form, the hint
/// appended, names escaped as plain text.
class OutcomePrinter {
public:
    OutcomePrinter(const Streams& streams, bool asJson, ProgressBar& bar)
        : streams_(streams), asJson_(asJson), bar_(bar) {}

    /// `text` is the file's JSON line or readable summary, ending in a newline.
    void success(const std::string& text);
    void failure(const std::string& file, const std::filesystem::path& url, const Failure& error);

    [[nodiscard]] bool anyFailed() const noexcept { return anyFailed_; }
    /// When standard output could not be written (a closed pipe, a full disk), says so on standard
    /// error and returns true: the run has then failed, whatever the outcomes of its files.
    bool reportLostOutput();

private:
    const Streams& streams_;
    bool asJson_;
    ProgressBar& bar_;
    bool anyFailed_ = false;
};

}  // namespace falbrin::cli
