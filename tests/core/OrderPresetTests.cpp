// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>

#include "falbrin/core/OrderPreset.hpp"

namespace falbrin {
namespace {

using enum Channel::Case;

struct PresetCase {
    OrderPreset preset;
    const char* raw;
    std::optional<ChannelOrder> fixed;
};

TEST(OrderPreset, EveryCaseHasItsRawValueAndFixedOrderInDeclarationOrder) {
    const PresetCase cases[] = {
        {OrderPreset::automatic, "automatic", std::nullopt},
        {OrderPreset::smpte, "smpte", ChannelOrder{left, right, center, lfe, leftSurround, rightSurround}},
        {OrderPreset::film, "film", ChannelOrder{left, center, right, leftSurround, rightSurround, lfe}},
    };
    const auto all = OrderPreset::allCases();
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(cases[i].raw);
        EXPECT_EQ(all[i], cases[i].preset);
        EXPECT_EQ(all[i].rawValue(), cases[i].raw);
        EXPECT_EQ(all[i].fixedOrder(), cases[i].fixed);
        EXPECT_EQ(OrderPreset::fromRawValue(cases[i].raw), cases[i].preset);
    }
    for (const char* raw : {"", "Automatic", "SMPTE", "film ", " smpte", "auto", "dolby"}) {
        EXPECT_EQ(OrderPreset::fromRawValue(raw), std::nullopt) << '"' << raw << '"';
    }
}

TEST(OrderPreset, AutomaticTakesTheDetectedOrderAndAFixedPresetIgnoresIt) {
    const ChannelOrder detected{right, left, center, lfe, rightSurround, leftSurround};
    EXPECT_EQ(OrderPreset(OrderPreset::automatic).orderFor(detected), detected);
    EXPECT_EQ(OrderPreset(OrderPreset::automatic).orderFor(std::nullopt), std::nullopt);
    EXPECT_EQ(OrderPreset(OrderPreset::film).orderFor(detected), Channel::film());
    EXPECT_EQ(OrderPreset(OrderPreset::smpte).orderFor(std::nullopt), Channel::smpte());
}

}  // namespace
}  // namespace falbrin
