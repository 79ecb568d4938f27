// SPDX-License-Identifier: MIT
#pragma once

// The loudness sheet handed over with a master: one self-contained HTML page (no scripts, nothing
// fetched) that prints on A4 — the file's identity and checksum, its bext fields, the radar disc,
// the loudness over time, the BS.1770-4 figures, the radar's own figures apart from them, and the
// verdict of a delivery profile. Chinese, in the window's words. Built without any UI toolkit, so
// the command line and the window make the same page.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/SourceAttributes.hpp"
#include "falbrin/report/BroadcastExtension.hpp"

namespace falbrin::report {

/// How the order the file was measured in was arrived at.
enum class OrderOrigin {
    detected,  // the file's own markings (the descriptor's detectionMessage tells which)
    fallback,  // the markings gave none or disagreed; a chosen or the layout's one order stood in
    chosen,    // fixed by the user, whatever the file says
};

/// What the caller holds after an analysis: the inspection, the order and where it came from, the
/// record, the profile to judge by and the sheet's date.
struct SheetInput {
    const AudioDescriptor& descriptor;  // its url is the source
    const ChannelOrder& order;
    OrderOrigin origin = OrderOrigin::detected;
    const FileRadar& radar;
    const DeliveryProfile& profile;
    std::chrono::system_clock::time_point date;
};

/// What only a second read of the source tells: its bytes' checksum and its bext fields.
struct SourceFacts {
    std::int64_t size = 0;
    std::optional<FileTime> modified;
    std::string sha256;  // 64 lower-case hex digits
    std::optional<BroadcastExtension> broadcast;
    bool hasIXML = false;
};

/// Reads the source's facts: its size and modification time, its SHA-256 (the whole file, in
/// blocks; `cancelled` is asked between them) and its bext chunk. Throws SplitError (source-changed)
/// when the file is no longer the one inspected, before or after the read, the platform's error when
/// it cannot be read, CancellationError when cancelled.
[[nodiscard]] SourceFacts readSourceFacts(const AudioDescriptor& descriptor,
                                          const std::function<bool()>& cancelled = {});

/// The page from what the caller holds and the facts read.
[[nodiscard]] std::string loudnessSheetHtml(const SheetInput& input, const SourceFacts& facts);

/// readSourceFacts, then the page: the one call for a caller holding a finished analysis. Reads the
/// whole file: call it off the thread that draws.
[[nodiscard]] std::string loudnessSheet(const SheetInput& input, const std::function<bool()>& cancelled = {});

/// The sheet's file name for the `attempt`th try: "Mix_loudness.html", then "Mix_loudness (2).html"
/// ..., numbered as the split numbers its folders.
[[nodiscard]] std::string loudnessSheetName(const std::filesystem::path& source, unsigned long long attempt);

/// Writes the page into `folder` under the first free name of loudnessSheetName (written beside it
/// first, never replacing anything, not even a dangling link) and returns its path. Throws
/// SplitError (sheet-write-failed) naming the path when it cannot be written.
std::filesystem::path writeLoudnessSheet(const std::filesystem::path& folder, const std::filesystem::path& source,
                                         const std::string& html);

/// Writes the page under exactly the name `path` a save chooser gave (written beside it first, never
/// replacing anything). Throws SplitError: sheet-exists when the name is taken, sheet-write-failed
/// when it cannot be written.
void writeLoudnessSheetAs(const std::filesystem::path& path, const std::string& html);

/// The date a sheet carries: SOURCE_DATE_EPOCH (whole seconds since 1970) when it is set and reads,
/// for builds and tests that must give the same page twice; now otherwise.
[[nodiscard]] std::chrono::system_clock::time_point sheetDate();

}  // namespace falbrin::report
