// SPDX-License-Identifier: MIT
#include "falbrin/app/DroppedItem.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace falbrin::app {
namespace {

struct DataCase {
    std::string bytes;
    std::optional<std::string> location;
};

TEST(FileLocationFromData, DecodesAbsoluteFileLocationsOnly) {
    const DataCase cases[] = {
        {"file:///Users/me/master.wav", "/Users/me/master.wav"},
        {"file:///tmp/a%20b%E6%AF%8D.wav", "/tmp/a b母.wav"},
        {"FILE:///tmp/x.wav", "/tmp/x.wav"},
        {"file://localhost/tmp/x.wav", "/tmp/x.wav"},
        {"file:/tmp/x.wav", "/tmp/x.wav"},
        {"file:///tmp/x.wav\r\n", "/tmp/x.wav"},
        {"file:///tmp/x.wav#frag", "/tmp/x.wav"},
        {"/tmp/plain.wav", "/tmp/plain.wav"},
        {"file:///tmp/x.wav \r\n", "/tmp/x.wav"},
        {"/tmp/take \r\n", "/tmp/take "},
        {"", std::nullopt},
        {"master.wav", std::nullopt},
        {"file:master.wav", std::nullopt},
        {"file://server/share/x.wav", std::nullopt},
        {"https://example.com/x.wav", std::nullopt},
        {"file:///tmp/bad%2", std::nullopt},
        {"file:///tmp/bad%zz.wav", std::nullopt},
        {"file:///tmp/nul%00.wav", std::nullopt},
        {std::string("/tmp/nul\0.wav", 13), std::nullopt},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto location = fileLocationFromData(c.bytes);
        if (c.location) {
            ASSERT_TRUE(location.has_value());
            EXPECT_EQ(location->string(), *c.location);
        } else {
            EXPECT_FALSE(location.has_value());
        }
    }
}

}  // namespace
}  // namespace falbrin::app
