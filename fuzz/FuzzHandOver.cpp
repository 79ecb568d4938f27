// SPDX-License-Identifier: MIT
// The window's hand-over request parser on arbitrary bytes, whole and in pieces. A request it
// takes must be exactly what the encoder makes of its files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HandOverMessage.hpp"

using falbrin::app::handover::encodeRequest;
using falbrin::app::handover::maximumRequestBytes;
using falbrin::app::handover::RequestParser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    RequestParser whole;
    const RequestParser::State state = whole.feed(bytes);
    if (state == RequestParser::State::complete && encodeRequest(whole.files()) != bytes) {
        std::abort();
    }
    if (state == RequestParser::State::complete && bytes.size() > maximumRequestBytes) {
        std::abort();
    }

    // The same bytes in pieces whose sizes come from the bytes themselves.
    RequestParser pieces;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t piece = 1 + static_cast<unsigned char>(bytes[offset]) % 17;
        pieces.feed(bytes.substr(offset, piece));
        offset += piece;
    }
    if (pieces.state() != state || pieces.files() != whole.files()) {
        std::abort();
    }
    return 0;
}
