// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Layout.hpp"

namespace falbrin {
namespace {

struct LabelCase {
    std::string label;
    std::optional<Channel> expected;
};

class ChannelFromLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(ChannelFromLabel, MapsNormalisedLabelToChannel) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(Channel::fromLabel(c.label), c.expected) << "label '" << c.label << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Labels, ChannelFromLabel,
    testing::Values(
        LabelCase{"left", Channel::left}, LabelCase{"Left", Channel::left}, LabelCase{" LEFT ", Channel::left},
        LabelCase{"L.", Channel::left}, LabelCase{"Front Left", Channel::left}, LabelCase{"front_left", Channel::left},
        LabelCase{"FL", Channel::left}, LabelCase{"R", Channel::right}, LabelCase{"Front-Right", Channel::right},
        LabelCase{"Centre", Channel::center}, LabelCase{"center", Channel::center}, LabelCase{"fc", Channel::center},
        LabelCase{"Low Frequency Effects", Channel::lfe}, LabelCase{"low-frequency", Channel::lfe},
        LabelCase{"LFE", Channel::lfe}, LabelCase{"SUB", std::nullopt}, LabelCase{"LFE1", std::nullopt},
        LabelCase{"Ls", Channel::leftSurround}, LabelCase{"L-s", Channel::leftSurround}, LabelCase{"Lss", std::nullopt},
        LabelCase{"LSR", std::nullopt}, LabelCase{"Surround Left", Channel::leftSurround},
        LabelCase{"Side Left", std::nullopt}, LabelCase{"SL", Channel::leftSurround},
        LabelCase{"Back Right", Channel::rightSurround}, LabelCase{"sr", Channel::rightSurround},
        LabelCase{"(Rs)", Channel::rightSurround}, LabelCase{"", std::nullopt},
        LabelCase{" - _ . / [ ] ", std::nullopt}, LabelCase{"L1", std::nullopt}, LabelCase{"CH3", std::nullopt},
        // Full-width letters upper-case and survive the letter filter as themselves, so
        // they are not ASCII labels.
        LabelCase{"\xEF\xBD\x8C", std::nullopt},
        // A no-break space and an en dash are dropped like ASCII punctuation.
        LabelCase{"Left\xC2\xA0Surround", Channel::leftSurround}, LabelCase{"L\xE2\x80\x93S", Channel::leftSurround},
        // Ill-formed UTF-8 is not a letter.
        LabelCase{"L\xFF", Channel::left}, LabelCase{"\xC3", std::nullopt}));

TEST(Channel, RawValuesRoundTripCaseSensitively) {
    for (const Channel channel : Channel::allCases()) {
        EXPECT_EQ(Channel::fromRawValue(channel.rawValue()), channel);
    }
    EXPECT_EQ(Channel::fromRawValue("LS"), Channel::leftSurround);
    EXPECT_EQ(Channel::fromRawValue("ls"), std::nullopt);
    EXPECT_EQ(Channel::fromRawValue("L "), std::nullopt);
    EXPECT_EQ(Channel::fromRawValue(""), std::nullopt);
}

TEST(Channel, PresetsHoldTheirOrders) {
    const ChannelOrder smpte{Channel::left, Channel::right,        Channel::center,
                             Channel::lfe,  Channel::leftSurround, Channel::rightSurround};
    const ChannelOrder film{Channel::left,         Channel::center,        Channel::right,
                            Channel::leftSurround, Channel::rightSurround, Channel::lfe};
    EXPECT_EQ(Layout(Layout::fivePointOne).channels(), smpte);
    EXPECT_EQ(Channel::smpte(), smpte);
    EXPECT_EQ(Channel::film(), film);
}

TEST(Channel, CompleteOrderNeedsEachChannelExactlyOnce) {
    EXPECT_TRUE(isCompleteOrder(Channel::smpte()));
    EXPECT_TRUE(isCompleteOrder(Channel::film()));
    EXPECT_FALSE(isCompleteOrder({}));
    ChannelOrder repeated = Channel::smpte();
    repeated[5] = Channel::left;
    EXPECT_FALSE(isCompleteOrder(repeated));
    ChannelOrder seven = Channel::smpte();
    seven.push_back(Channel::lfe);
    EXPECT_FALSE(isCompleteOrder(seven));
    ChannelOrder five = Channel::smpte();
    five.pop_back();
    EXPECT_FALSE(isCompleteOrder(five));
}

}  // namespace
}  // namespace falbrin
