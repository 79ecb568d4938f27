// SPDX-License-Identifier: MIT
// The iXML track reader on arbitrary bytes as a chunk payload: it never fails, crashes or grows
// without bound, an order it gives is complete, and NULs after the payload change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "falbrin/core/IXMLTracks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    const std::optional<falbrin::ChannelOrder> order = falbrin::IXMLTracks::readBytes(payload);
    if (order && !falbrin::isCompleteOrder(*order)) {
        std::abort();
    }

    // Two NULs are one NUL code unit in UTF-8 and UTF-16 alike, as long as the payload's length
    // keeps its code units aligned and its first two bytes (which tell the encoding) exist.
    if (size >= 2 && size % 2 == 0) {
        std::vector<std::uint8_t> terminated(payload.begin(), payload.end());
        terminated.insert(terminated.end(), 2, 0);
        if (falbrin::IXMLTracks::readBytes(terminated) != order) {
            std::abort();
        }
    }
    return 0;
}
