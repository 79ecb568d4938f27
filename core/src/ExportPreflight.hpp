// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

#include "falbrin/core/AudioDescriptor.hpp"

namespace falbrin::detail {

/// The longest channel label in an output file name ("LFE", "LSS", "RRS"), and the room kept in a
/// folder name for the numbered variant of a taken name, " (9999)".
inline constexpr std::size_t longestChannelName = 3;
inline constexpr std::size_t numberedVariantRoom = 7;

/// Checks, before anything is written, what would otherwise fail part-way through or leave a
/// cryptic status: that `destination` exists, is a folder and may be written in, and that the
/// names and paths the export makes there (the work folder, "<base>_stems (n)", "<base>.LFE.wav")
/// fit its file system's NAME_MAX and PATH_MAX, in bytes. Throws PlatformError (the destination's
/// own failures) or SplitError (a name or path too long, naming the source or the destination).
void checkDestination(const std::filesystem::path& destination, const std::string& baseName,
                      const std::filesystem::path& source);

/// Refuses (SplitError) a source whose mono files could not state their own sample rate and byte
/// rate truthfully in the 32-bit fields of their header.
void checkMonoFormat(const AudioDescriptor& descriptor);

}  // namespace falbrin::detail
