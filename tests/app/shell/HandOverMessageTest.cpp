// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdexcept>

#include "HandOverMessage.hpp"

namespace falbrin::app::handover {
namespace {

using Paths = std::vector<std::filesystem::path>;

std::string u32(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFFU);
    }
    return out;
}

std::string header(std::uint32_t count) { return std::string("FBHO\x01", 5) + u32(count); }

std::string record(std::string_view bytes) {
    return u32(static_cast<std::uint32_t>(bytes.size())) + std::string(bytes);
}

TEST(HandOverMessage, CarriesAnyNameTheSystemAllowsByteForByte) {
    const Paths cases[] = {
        {},
        {"/media/masters/Reel 1 mix.wav"},
        {"/tmp/mix\nline.wav"},                                     // a line break: once read as two files
        {std::string("/tmp/caf\xFF\xFE.wav")},                      // not UTF-8
        {"/tmp/\xE6\xAF\x8D\xE5\xB8\xA6.wav", "/tmp/\r\n\t \x01"},  // UTF-8, control characters
        {"/" + std::string(maximumPathBytes - 1, 'a')},
    };
    for (const Paths& files : cases) {
        const std::string bytes = encodeRequest(files);
        EXPECT_EQ(parseRequest(bytes), files);

        // The same request arriving one byte at a time.
        RequestParser parser;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(parser.state(), RequestParser::State::incomplete) << "complete before its end at " << i;
            parser.feed(std::string_view(bytes).substr(i, 1));
        }
        EXPECT_EQ(parser.state(), RequestParser::State::complete);
        EXPECT_EQ(parser.files(), files);
    }
}

TEST(HandOverMessage, TheEncoderRefusesWhatTheParserWouldRefuse) {
    const Paths refused[] = {
        {"relative.wav"},
        {""},
        {std::string("/tmp/a\0b.wav", 12)},
        {"/" + std::string(maximumPathBytes, 'a')},
        Paths(maximumFiles + 1, "/x.wav"),
    };
    for (const Paths& files : refused) {
        EXPECT_THROW((void)encodeRequest(files), std::invalid_argument) << files.size();
    }
    EXPECT_NO_THROW((void)encodeRequest(Paths(maximumFiles, "/x.wav")));
    EXPECT_LE(encodeRequest(Paths(maximumFiles, "/" + std::string(maximumPathBytes - 1, 'a'))).size(),
              maximumRequestBytes);
}

TEST(HandOverMessage, RefusesAnythingButExactlyOneWellFormedRequest) {
    const std::string good = header(1) + record("/x.wav");
    const struct {
        const char* name;
        std::string bytes;
        RequestParser::State state;
    } cases[] = {
        {"empty so far", "", RequestParser::State::incomplete},
        {"header cut short", header(1).substr(0, 7), RequestParser::State::incomplete},
        {"path cut short", good.substr(0, good.size() - 1), RequestParser::State::incomplete},
        {"the old newline form", "/x.wav\n\n", RequestParser::State::invalid},
        {"wrong magic", "FBHX" + good.substr(4), RequestParser::State::invalid},
        {"wrong version", std::string("FBHO\x02", 5) + good.substr(5), RequestParser::State::invalid},
        {"too many files", header(maximumFiles + 1), RequestParser::State::invalid},
        {"a count of four billion", header(0xFFFFFFFFU), RequestParser::State::invalid},
        {"an empty path", header(1) + u32(0), RequestParser::State::invalid},
        {"a path longer than any", header(1) + u32(maximumPathBytes + 1), RequestParser::State::invalid},
        {"a length of four billion", header(1) + u32(0xFFFFFFFFU), RequestParser::State::invalid},
        {"a relative path", header(1) + record("x.wav"), RequestParser::State::invalid},
        {"a NUL in the path", header(1) + record(std::string("/x\0.wav", 7)), RequestParser::State::invalid},
        {"bytes after the end", good + "/", RequestParser::State::invalid},
        {"a second request", good + good, RequestParser::State::invalid},
        {"no files", header(0), RequestParser::State::complete},
        {"one file", good, RequestParser::State::complete},
    };
    for (const auto& c : cases) {
        RequestParser parser;
        EXPECT_EQ(parser.feed(c.bytes), c.state) << c.name;
        if (c.state == RequestParser::State::invalid) {
            EXPECT_TRUE(parser.files().empty()) << c.name;
            EXPECT_EQ(parser.feed("/"), RequestParser::State::invalid) << c.name << ": stays refused";
        }
        EXPECT_EQ(parseRequest(c.bytes).has_value(), c.state == RequestParser::State::complete) << c.name;
    }
}

}  // namespace
}  // namespace falbrin::app::handover
