// SPDX-License-Identifier: MIT
#include "PlainText.hpp"

#include "Utf8.hpp"

namespace falbrin::cli {

namespace {

void appendHexEscape(std::string& text, unsigned char byte) {
    static constexpr char hex[] = "0123456789abcdef";
    text += "\\x";
    text.push_back(hex[byte >> 4]);
    text.push_back(hex[byte & 0xF]);
}

// U+0080 to U+009F, which some terminals take as control sequences (U+009B opens one).
bool isC1Control(std::string_view sequence) noexcept {
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string plainText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = utf8SequenceLength(bytes, at);
        const std::string_view sequence = bytes.substr(at, length == 0 ? 1 : length);
        if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\\') {
            text += "\\\\";
        } else if (length == 0 || byte < 0x20 || byte == 0x7F || isC1Control(sequence)) {
            for (const char c : sequence) {
                appendHexEscape(text, static_cast<unsigned char>(c));
            }
        } else {
            text.append(sequence);
        }
        at += sequence.size();
    }
    return text;
}

}  // namespace falbrin::cli
