// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/ExportCancellation.hpp"

namespace falbrin {

/// What a finished export hands back.
struct SplitResult {
    std::filesystem::path directory;           // the final, visible output folder
    std::vector<std::filesystem::path> files;  // one per channel inside directory, in listing order
    std::int64_t frames = 0;                   // sample frames per channel
};

/// Static operations on a source: inspection and the split into one mono file per channel.
class AudioSplitter {
public:
    AudioSplitter() = delete;

    /// Inspects the file at `url`. Blocking. Throws SplitError::message or the platform's error.
    [[nodiscard]] static AudioDescriptor inspect(const std::filesystem::path& url);

    /// Splits the source into one mono WAVE file per channel of its layout ("<base>.<label>.wav", in
    /// the layout's listing order) in a new "<base>_stems" folder inside `destination`; a mono
    /// source is refused (Message::monoSplit), as is an order that is not complete for the layout.
    /// Blocking; `progress` receives fractions 0..1 on the calling thread.
    /// Throws SplitError (message or cancelled) or the platform's error.
    [[nodiscard]] static SplitResult split(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                           const std::filesystem::path& destination,
                                           const ExportCancellation& cancellation,
                                           const std::function<void(double)>& progress);
};

}  // namespace falbrin
