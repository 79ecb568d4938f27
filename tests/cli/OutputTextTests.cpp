// SPDX-License-Identifier: MIT
// The byte-level helpers behind the outputs: strict UTF-8, base64 and the plain-text escapes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Base64.hpp"
#include "PlainText.hpp"
#include "Utf8.hpp"

namespace falbrin::cli {
namespace {

using namespace std::string_literals;

struct Utf8Case {
    std::string bytes;
    bool valid;
    std::string repaired;  // with each invalid byte as U+FFFD
};

// U+FFFD as UTF-8.
const std::string R = "\xEF\xBF\xBD";

TEST(Utf8, AcceptsOnlyWellFormedSequencesAndReplacesEachOtherByte) {
    const Utf8Case cases[] = {
        {"", true, ""},
        {"Mix 声道 🎧.wav", true, "Mix 声道 🎧.wav"},
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true,
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},  // range ends
        {"a\xFFz", false, "a" + R + "z"},                                                  // never a lead
        {"\xC0\xAF", false, R + R},                                                        // overlong '/'
        {"\xE0\x80\xAF", false, R + R + R},                                                // overlong '/'
        {"\xED\xA0\x80", false, R + R + R},                                                // a surrogate
        {"\xF4\x90\x80\x80", false, R + R + R + R},                                        // above U+10FFFF
        {"\xE4\xB8", false, R + R},                                                        // cut short at the end
        {"\xE4\xB8x", false, R + R + "x"},                                                 // cut short
        {"\x80\xBF", false, R + R},                                                        // lone continuations
        {"Latin-1 caf\xE9.wav", false, "Latin-1 caf" + R + ".wav"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.repaired);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(withInvalidBytesReplaced(c.bytes), c.repaired);
    }
}

TEST(Base64, EncodesEveryPaddingLengthWithTheStandardAlphabet) {
    // RFC 4648's test vectors, and bytes that use '+' and '/'.
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("foob"), "Zm9vYg==");
    EXPECT_EQ(base64("fooba"), "Zm9vYmE=");
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64("\xFB\xEF\xFF"), "++//");
    EXPECT_EQ(base64("\0\n\xFF"s), "AAr/");
}

TEST(PlainText, EscapesControlCharactersBackslashesAndInvalidBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"Mix 声道.wav", "Mix 声道.wav"},
        {"two\nlines.wav", "two\\nlines.wav"},
        {"tab\there", "tab\\x09here"},
        {"\x1B[31mred", "\\x1b[31mred"},
        {"cr\r del\x7F", "cr\\x0d del\\x7f"},
        {"nul\0"s + "x", "nul\\x00x"},
        {"back\\slash", "back\\\\slash"},
        {"a\\nb", "a\\\\nb"},  // a backslash and an n, told apart from a newline
        {"csi\xC2\x9B"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},
        {"caf\xE9\xFF.wav", "caf\\xe9\\xff.wav"},
        {"\xE4\xB8", "\\xe4\\xb8"},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(plainText(bytes), shown);
    }
}

}  // namespace
}  // namespace falbrin::cli
