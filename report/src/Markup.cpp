// SPDX-License-Identifier: MIT
#include "Markup.hpp"

#include "falbrin/core/Utf8.hpp"

namespace falbrin::report {

namespace {

// Turns arbitrary bytes into text that can stand in HTML or SVG. escapeMarkup walks the input one
// UTF-8 sequence at a time, using the length from utf8SequenceLength, where 0 marks a malformed
// byte. Each sequence is copied, replaced or dropped, and the position moves on by at least one
// byte, so the walk ends.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

/// The UTF-8 of U+2400 + `control` (U+2421 for DEL): "␀", "␛".
std::string controlPicture(unsigned char control) {
    const unsigned codePoint = control == 0x7F ? 0x2421 : 0x2400 + control;
    // Builds the three-byte UTF-8 form: ESC, 0x1B, becomes U+241B and is written E2 90 9B.
    return {static_cast<char>(0xE0 | (codePoint >> 12)), static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
            static_cast<char>(0x80 | (codePoint & 0x3F))};
}

}  // namespace

std::string escapeMarkup(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            out += replacementCharacter;
            // Skips a single byte, so a valid sequence starting right after the bad one is still
            // recognised.
            ++at;
            continue;
        }
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is the first
        // to be copied.
        if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0) {
            out += replacementCharacter;  // U+0080 to U+009F
        } else if (length > 1) {
            out.append(bytes.substr(at, length));
        } else if (lead == '&') {
            out += "&amp;";
        } else if (lead == '<') {
            out += "&lt;";
        } else if (lead == '>') {
            out += "&gt;";
        } else if (lead == '"') {
            out += "&quot;";
        } else if (lead == '\'') {
            out += "&#39;";
        } else if (lead == '\r') {
        } else if (lead == '\t' || lead == '\n' || (lead >= 0x20 && lead < 0x7F)) {
            out += static_cast<char>(lead);
        } else {
            out += controlPicture(lead);
        }
        at += length;
    }
    return out;
}

}  // namespace falbrin::report
