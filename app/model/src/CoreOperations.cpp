// SPDX-License-Identifier: MIT
#include "falbrin/app/CoreOperations.hpp"

namespace falbrin::app {

CoreOperations CoreOperations::real() {
    return CoreOperations{
        .inspect = [](const std::filesystem::path& url) { return AudioSplitter::inspect(url); },
        .split =
            [](const AudioDescriptor& descriptor, const ChannelOrder& order, const std::filesystem::path& destination,
               const ExportCancellation& cancellation, const std::function<void(double)>& progress) {
                return AudioSplitter::split(descriptor, order, destination, cancellation, progress);
            },
        .analyse =
            [](const AudioDescriptor& descriptor, const ChannelOrder& order, const std::function<bool()>& cancelled,
               const std::function<void(int)>& progress) {
                return FileRadar::analyse(descriptor, order, cancelled, progress);
            },
    };
}

}  // namespace falbrin::app
