// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Json.hpp"

namespace falbrin::cli {
namespace {

TEST(Json, EscapesStringsAndKeepsUtf8) {
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString("line\nfeed\ttab\r\b\f"), "\"line\\nfeed\\ttab\\r\\b\\f\"");
    EXPECT_EQ(jsonString(std::string_view("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
    EXPECT_EQ(jsonString("声道 /"), "\"声道 /\"");
}

TEST(Json, KeepsEveryStringValidUtf8AndEscapesEveryControlCharacter) {
    using namespace std::string_literals;
    EXPECT_EQ(jsonString("nul\0esc\x1B del\x7F"s), "\"nul\\u0000esc\\u001b del\\u007f\"");
    EXPECT_EQ(jsonString("c1\xC2\x80\xC2\x9F nbsp\xC2\xA0"), "\"c1\\u0080\\u009f nbsp\xC2\xA0\"");
    EXPECT_EQ(jsonString("ls\xE2\x80\xA8ps\xE2\x80\xA9"), "\"ls\\u2028ps\\u2029\"");
    EXPECT_EQ(jsonString("caf\xE9\xE4\xB8.wav"), "\"caf\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.wav\"");
    EXPECT_EQ(jsonString("🎧"), "\"🎧\"");
}

TEST(Json, AddsTheExactBytesOfAPathInBase64OnlyWhenTheyAreNotUtf8) {
    EXPECT_EQ(JsonObject().addPath("url", "/m/声道.wav").str(), "{\"url\": \"/m/声道.wav\"}");
    EXPECT_EQ(JsonObject().addPath("url", "/m/\xFF").str(),
              "{\"url\": \"/m/\xEF\xBF\xBD\", \"urlBase64\": \"L20v/w==\"}");
    EXPECT_EQ(JsonObject().addPaths("files", {"/a", "/b"}).str(), "{\"files\": [\"/a\", \"/b\"]}");
    EXPECT_EQ(JsonObject().addPaths("files", {"/a", "/\xFF"}).str(),
              "{\"files\": [\"/a\", \"/\xEF\xBF\xBD\"], \"filesBase64\": [\"L2E=\", \"L/8=\"]}");
}

TEST(Json, WritesShortestRoundTripNumbersAndNullForNonFinite) {
    EXPECT_EQ(jsonNumber(48000.0), "48000");
    EXPECT_EQ(jsonNumber(0.1), "0.1");
    EXPECT_EQ(jsonNumber(-100.0), "-100");
    EXPECT_EQ(jsonNumber(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(jsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(jsonNumber(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(jsonNumber(std::int64_t{-9'223'372'036'854'775'807} - 1), "-9223372036854775808");
}

TEST(Json, BuildsObjectsInInsertionOrder) {
    JsonObject object;
    object.add("s", "x")
        .add("n", 2)
        .add("b", true)
        .addNull("z")
        .add("o", std::optional<double>{})
        .addRaw("a", jsonArray({"1", "2"}));
    EXPECT_EQ(object.str(), "{\"s\": \"x\", \"n\": 2, \"b\": true, \"z\": null, \"o\": null, \"a\": [1, 2]}");
    EXPECT_EQ(JsonObject().str(), "{}");
}

}  // namespace
}  // namespace falbrin::cli
