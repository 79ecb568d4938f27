// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/ExportCancellation.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace falbrin::app {

/// The three blocking core calls the model makes from its background jobs, with the contracts of
/// AudioSplitter::inspect, AudioSplitter::split and FileRadar::analyse.
struct CoreOperations {
    using Inspect = std::function<AudioDescriptor(const std::filesystem::path& url)>;
    using Split = std::function<SplitResult(
        const AudioDescriptor& descriptor, const ChannelOrder& order, const std::filesystem::path& destination,
        const ExportCancellation& cancellation, const std::function<void(double)>& progress)>;
    using Analyse =
        std::function<FileRadar(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                const std::function<bool()>& cancelled, const std::function<void(int)>& progress)>;

    Inspect inspect;
    Split split;
    Analyse analyse;

    /// The real core: AudioSplitter::inspect, AudioSplitter::split, FileRadar::analyse.
    [[nodiscard]] static CoreOperations real();
};

}  // namespace falbrin::app
