// SPDX-License-Identifier: MIT
// The iXML track reader on arbitrary bytes as a chunk payload: it never fails, crashes or grows
// without bound, in every layout an order it gives is a complete order of that layout, and NULs
// after the payload change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "falbrin/core/IXMLTracks.hpp"
#include "falbrin/core/Layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    std::vector<std::uint8_t> terminated;
    // Two NULs are one NUL code unit in UTF-8 and UTF-16 alike, as long as the payload's length
    // keeps its code units aligned and its first two bytes (which tell the encoding) exist.
    const bool terminates = size >= 2 && size % 2 == 0;
    if (terminates) {
        terminated.assign(payload.begin(), payload.end());
        terminated.insert(terminated.end(), 2, 0);
    }
    for (const falbrin::Layout layout : falbrin::Layout::allCases()) {
        const std::optional<falbrin::ChannelOrder> order = falbrin::IXMLTracks::readBytes(payload, layout);
        if (order && !layout.isCompleteOrder(*order)) {
            std::abort();
        }
        if (terminates && falbrin::IXMLTracks::readBytes(terminated, layout) != order) {
            std::abort();
        }
    }
    return 0;
}
