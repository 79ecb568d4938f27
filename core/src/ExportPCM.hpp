// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/ExportCancellation.hpp"

namespace falbrin::detail {

/// The split's worker: checks the size limit and the free space, creates one mono file per channel
/// of the source's layout at `paths` (in the layout's listing order, L R C LFE LS RS for 5.1; each
/// must not exist), copies the source's 'bext' chunk into each, then reads the source once in
/// blocks of 65536 frames and appends every channel to its file, reporting the fraction of sample
/// bytes done (steps of at least 0.005) and honouring `cancellation` before every block. Closing
/// the files completes their headers; flushing them is the caller's.
/// Leaves whatever it created in place when it fails; the caller cleans up.
/// Throws SplitError (message or cancelled) or PlatformError.
///
/// `place` says where the outputs go, as the user sees it: `destination` is the folder that messages
/// about their volume name (the outputs' own folder when empty), and `claimSpace`, when given, is
/// told the bytes the outputs will take and answers how many of the volume's free bytes are not
/// this export's to use: those other exports have claimed and not yet written, less what this
/// export's own bookkeeping already took from the free space.
struct OutputPlace {
    std::filesystem::path destination;
    std::function<std::int64_t(std::int64_t bytes)> claimSpace;
};
void exportPCM(const AudioDescriptor& descriptor, const ChannelOrder& order,
               const std::vector<std::filesystem::path>& paths, const ExportCancellation& cancellation,
               const std::function<void(double)>& progress, const OutputPlace& place = {});

}  // namespace falbrin::detail
