// SPDX-License-Identifier: MIT
// The layout table itself: every row's channels, presets and choices, and what its markings name
// (mask bits, track names, layout labels) read one by one. Whole files are InspectionTests'.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "falbrin/core/Layout.hpp"

namespace falbrin {
namespace {

constexpr Channel L = Channel::left;
constexpr Channel R = Channel::right;
constexpr Channel C = Channel::center;
constexpr Channel LFE = Channel::lfe;
constexpr Channel LS = Channel::leftSurround;
constexpr Channel RS = Channel::rightSurround;
constexpr Channel LSS = Channel::leftSideSurround;
constexpr Channel RSS = Channel::rightSideSurround;
constexpr Channel LRS = Channel::leftRearSurround;
constexpr Channel RRS = Channel::rightRearSurround;

const Layout mono = Layout::mono;
const Layout stereo = Layout::stereo;
const Layout fiveOne = Layout::fivePointOne;
const Layout sevenOne = Layout::sevenPointOne;

struct RowCase {
    Layout layout;
    std::string raw;
    ChannelOrder channels;
    std::vector<OrderPreset> presets;
    std::optional<ChannelOrder> smpte;
    std::optional<ChannelOrder> film;
    std::optional<ChannelOrder> unmarked;
    std::vector<SpeakerRole> roles;
};

using enum SpeakerRole;

const std::vector<RowCase>& rows() {
    static const std::vector<RowCase> cases{
        {mono, "mono", {C}, {OrderPreset::smpte}, ChannelOrder{C}, std::nullopt, ChannelOrder{C}, {front}},
        {stereo,
         "stereo",
         {L, R},
         {OrderPreset::smpte},
         ChannelOrder{L, R},
         std::nullopt,
         ChannelOrder{L, R},
         {front, front}},
        {fiveOne,
         "5.1",
         {L, R, C, LFE, LS, RS},
         {OrderPreset::smpte, OrderPreset::film},
         Channel::smpte(),
         Channel::film(),
         std::nullopt,
         {front, front, front, lfe, surround, surround}},
        // smpte is the mask's bit order (back bits 4, 5 before side bits 9, 10); film puts the sides
        // before the rears and the LFE last, as 5.1's film does.
        {sevenOne,
         "7.1",
         {L, R, C, LFE, LSS, RSS, LRS, RRS},
         {OrderPreset::smpte, OrderPreset::film},
         ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS},
         ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE},
         std::nullopt,
         {front, front, front, lfe, surround, surround, rear, rear}},
    };
    return cases;
}

TEST(Layout, EveryCaseHasItsRow) {
    const auto all = Layout::allCases();
    ASSERT_EQ(all.size(), rows().size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const RowCase& row = rows()[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.layout);
        EXPECT_EQ(row.layout.rawValue(), row.raw);
        EXPECT_EQ(Layout::fromRawValue(row.raw), row.layout);
        EXPECT_EQ(row.layout.channels(), row.channels);
        EXPECT_EQ(row.layout.channelCount(), static_cast<int>(row.channels.size()));
        EXPECT_EQ(row.layout.fixedPresets(), row.presets);
        EXPECT_EQ(row.layout.offersOrderChoice(), row.presets.size() > 1);
        EXPECT_EQ(row.layout.presetOrder(OrderPreset::smpte), row.smpte);
        EXPECT_EQ(row.layout.presetOrder(OrderPreset::film), row.film);
        EXPECT_EQ(row.layout.presetOrder(OrderPreset::automatic), std::nullopt);
        EXPECT_EQ(row.layout.unmarkedOrder(), row.unmarked);
        for (std::size_t k = 0; k < row.channels.size(); ++k) {
            EXPECT_EQ(row.layout.indexOf(row.channels[k]), k) << row.channels[k].rawValue();
            EXPECT_EQ(row.layout.role(row.channels[k]), row.roles[k]) << row.channels[k].rawValue();
        }
    }
}

TEST(Layout, ChannelsAreDistinctKnownChannelsAndNoOtherLayoutsOrder) {
    for (const Layout layout : Layout::allCases()) {
        SCOPED_TRACE(std::string(layout.rawValue()));
        const ChannelOrder& own = layout.channels();
        for (std::size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(Channel::fromRawValue(own[i].rawValue()), own[i]);
            for (std::size_t k = i + 1; k < own.size(); ++k) {
                EXPECT_NE(own[i], own[k]);
            }
        }
        EXPECT_TRUE(layout.isCompleteOrder(own));
        EXPECT_EQ(Layout::forOrder(own), layout);
        EXPECT_EQ(Layout::forChannelCount(layout.channelCount()), layout);
        for (const Layout other : Layout::allCases()) {
            EXPECT_EQ(other.isCompleteOrder(own), other == layout) << other.rawValue();
        }
        for (const Channel channel : Channel::allCases()) {
            const bool listed = std::ranges::find(own, channel) != own.end();
            EXPECT_EQ(layout.indexOf(channel).has_value(), listed) << channel.rawValue();
        }
    }
}

TEST(Layout, PresetsAreCompleteOrdersOfTheirLayout) {
    for (const Layout layout : Layout::allCases()) {
        SCOPED_TRACE(std::string(layout.rawValue()));
        ASSERT_FALSE(layout.fixedPresets().empty());
        for (const OrderPreset preset : layout.fixedPresets()) {
            const std::optional<ChannelOrder> order = layout.presetOrder(preset);
            ASSERT_TRUE(order.has_value()) << preset.rawValue();
            EXPECT_TRUE(layout.isCompleteOrder(*order)) << preset.rawValue();
            EXPECT_EQ(Layout::forOrder(*order), layout) << preset.rawValue();
        }
    }
    // The 5.1 presets are the ones OrderPreset has always held.
    EXPECT_EQ(fiveOne.presetOrder(OrderPreset::smpte), OrderPreset(OrderPreset::smpte).fixedOrder());
    EXPECT_EQ(fiveOne.presetOrder(OrderPreset::film), OrderPreset(OrderPreset::film).fixedOrder());
}

TEST(Layout, RawValuesAreExact) {
    for (const char* raw : {"", "Mono", "STEREO", "5.1 ", " 7.1", "5.1(side)", "7.1(wide)", "6", "quad", "5.0"}) {
        EXPECT_EQ(Layout::fromRawValue(raw), std::nullopt) << '"' << raw << '"';
    }
}

TEST(Layout, ForChannelCountTakesOneTwoSixAndEight) {
    const std::vector<std::pair<std::int64_t, std::optional<Layout>>> cases{
        {1, mono},
        {2, stereo},
        {6, fiveOne},
        {8, sevenOne},
        {0, std::nullopt},
        {3, std::nullopt},
        {4, std::nullopt},
        {5, std::nullopt},
        {7, std::nullopt},
        {9, std::nullopt},
        {10, std::nullopt},
        {16, std::nullopt},
        {-1, std::nullopt},
        {-6, std::nullopt},
        {std::int64_t{6} << 32, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& [count, layout] : cases) {
        EXPECT_EQ(Layout::forChannelCount(count), layout) << count;
    }
}

TEST(Layout, ForOrderNeedsEveryChannelOfOneLayoutOnce) {
    const std::vector<std::pair<ChannelOrder, std::optional<Layout>>> cases{
        {{R, L}, stereo},
        {{C}, mono},
        {{L, C, R, LS, RS, LFE}, fiveOne},
        {{RRS, LRS, RSS, LSS, LFE, C, R, L}, sevenOne},
        {{}, std::nullopt},
        {{L}, std::nullopt},
        {{L, L}, std::nullopt},
        {{L, C}, std::nullopt},
        {{C, C}, std::nullopt},
        // 5.1's surrounds are not 7.1's, nor the other way round.
        {{L, R, C, LFE, LSS, RSS}, std::nullopt},
        {{L, R, C, LFE, LS, RS, LRS, RRS}, std::nullopt},
        {{L, R, C, LFE, LSS, RSS, LSS, RRS}, std::nullopt},
        {{L, R, C, LFE, LS, RS, L}, std::nullopt},
    };
    for (const auto& [order, layout] : cases) {
        EXPECT_EQ(Layout::forOrder(order), layout) << orderText(order);
    }
}

TEST(Layout, OrderForFallsBackToASingleOrderOnly) {
    const ChannelOrder swapped{R, L};
    const ChannelOrder detected71{L, R, C, LFE, LSS, RSS, LRS, RRS};
    struct Case {
        Layout layout;
        OrderPreset preset;
        std::optional<ChannelOrder> detected;
        std::optional<ChannelOrder> order;
    };
    const std::vector<Case> cases{
        {stereo, OrderPreset::automatic, std::nullopt, ChannelOrder{L, R}},
        {stereo, OrderPreset::automatic, swapped, swapped},
        {stereo, OrderPreset::smpte, swapped, ChannelOrder{L, R}},
        {stereo, OrderPreset::film, std::nullopt, std::nullopt},
        {mono, OrderPreset::automatic, std::nullopt, ChannelOrder{C}},
        {mono, OrderPreset::film, ChannelOrder{C}, std::nullopt},
        {fiveOne, OrderPreset::automatic, std::nullopt, std::nullopt},
        {fiveOne, OrderPreset::automatic, Channel::film(), Channel::film()},
        {fiveOne, OrderPreset::smpte, Channel::film(), Channel::smpte()},
        {fiveOne, OrderPreset::film, std::nullopt, Channel::film()},
        {sevenOne, OrderPreset::automatic, std::nullopt, std::nullopt},
        {sevenOne, OrderPreset::automatic, detected71, detected71},
        {sevenOne, OrderPreset::smpte, detected71, ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
        {sevenOne, OrderPreset::film, std::nullopt, ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.layout.orderFor(c.preset, c.detected), c.order)
            << c.layout.rawValue() << " " << c.preset.rawValue();
    }
}

struct MaskCase {
    Layout layout;
    std::uint32_t mask;
    std::optional<ChannelOrder> order;
};

class LayoutMask : public testing::TestWithParam<MaskCase> {};

TEST_P(LayoutMask, NamesOneChannelPerBitInBitOrder) {
    EXPECT_EQ(GetParam().layout.maskOrder(GetParam().mask), GetParam().order)
        << GetParam().layout.rawValue() << " 0x" << std::hex << GetParam().mask;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, LayoutMask,
    testing::Values(MaskCase{mono, 0x4, ChannelOrder{C}}, MaskCase{mono, 0x1, std::nullopt},
                    MaskCase{mono, 0x3, std::nullopt}, MaskCase{mono, 0x8, std::nullopt},
                    MaskCase{mono, 0x80000000, std::nullopt}, MaskCase{stereo, 0x3, ChannelOrder{L, R}},
                    MaskCase{stereo, 0x1, std::nullopt}, MaskCase{stereo, 0x7, std::nullopt},
                    MaskCase{stereo, 0x5, std::nullopt},
                    MaskCase{stereo, 0x30, std::nullopt},   // back pair: no front stereo
                    MaskCase{stereo, 0x600, std::nullopt},  // side pair
                    MaskCase{stereo, 0x60000000, std::nullopt}, MaskCase{fiveOne, 0x3F, Channel::smpte()},
                    MaskCase{fiveOne, 0x60F, Channel::smpte()}, MaskCase{fiveOne, 0x41F, Channel::smpte()},
                    MaskCase{fiveOne, 0x63F, std::nullopt}, MaskCase{fiveOne, 0x3, std::nullopt},
                    // 7.1: back (bits 4, 5) are the rear surrounds, side (9, 10) the side surrounds.
                    MaskCase{sevenOne, 0x63F, ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
                    MaskCase{sevenOne, 0xFF, std::nullopt},   // 7.1 wide: front left and right of centre
                    MaskCase{sevenOne, 0x6CF, std::nullopt},  // centres of front instead of back
                    MaskCase{sevenOne, 0x73F, std::nullopt},  // back centre too: nine bits
                    MaskCase{sevenOne, 0x3F, std::nullopt}, MaskCase{sevenOne, 0x60F, std::nullopt},
                    MaskCase{sevenOne, 0x8000063Fu & ~0x1u, std::nullopt},  // an unknown bit for the left
                    MaskCase{sevenOne, 0x0, std::nullopt}, MaskCase{sevenOne, 0xFFFFFFFF, std::nullopt}));

struct NameCase {
    Layout layout;
    std::vector<std::string> names;
    std::vector<Channel> channels;
};

TEST(Layout, TrackNamesInCommonSpellings) {
    const std::vector<Channel> plainLeft{LSS, LRS};
    const std::vector<Channel> plainRight{RSS, RRS};
    const std::vector<NameCase> cases{
        {mono, {"C", "Center", "centre", "FC", "M", "Mono", "MONO"}, {C}},
        {mono, {"L", "R", "Left", "LFE", "Ls", "Dialog", ""}, {}},
        {stereo, {"L", "Left", "left", "FL", "Front Left", "L."}, {L}},
        {stereo, {"R", "Right", "FR", "front_right"}, {R}},
        {stereo, {"C", "Mono", "M", "Ls", "SL", "Lss", "LFE", "L1"}, {}},
        {fiveOne, {"Ls", "SL", "BL", "Left Surround", "Surround Left", "Back Left", "L-s"}, {LS}},
        {fiveOne, {"Rs", "SR", "BR", "Right Surround", "Surround Right", "Back Right"}, {RS}},
        {fiveOne, {"Lss", "Lsr", "Lrs", "Side Left", "Mono", "M"}, {}},
        {sevenOne,
         {"Lss", "LSS", "SL", "Side Left", "Left Side", "L Side", "Left Side Surround", "Left Surround Side", "Lsd"},
         {LSS}},
        {sevenOne,
         {"Rss", "SR", "Side Right", "Right Side", "R-Side", "Right Side Surround", "Right Surround Side", "Rsd"},
         {RSS}},
        {sevenOne,
         {"Lrs", "Lsr", "Rls", "BL", "Lb", "SBL", "L Rear", "L Back", "Back Left", "Left Back", "Rear Left",
          "Left Rear", "Left Rear Surround", "Left Back Surround", "Left Surround Rear", "Rear Left Surround",
          "Surround Back Left"},
         {LRS}},
        {sevenOne,
         {"Rrs", "Rsr", "BR", "Rb", "SBR", "R Rear", "R Back", "Back Right", "Right Back", "Rear Right", "Right Rear",
          "Right Rear Surround", "Right Back Surround", "Right Surround Rear", "Rear Right Surround",
          "Surround Back Right"},
         {RRS}},
        {sevenOne, {"Ls", "L-s", "Left Surround", "Surround Left"}, plainLeft},
        {sevenOne, {"Rs", "Right Surround", "Surround Right"}, plainRight},
        {sevenOne, {"L", "Front Left"}, {L}},
        {sevenOne, {"LFE", "Low Frequency Effects"}, {LFE}},
        {sevenOne, {"Lc", "Rc", "Cs", "Mono", "Lw", "Vhl", "Dialog"}, {}},
    };
    for (const NameCase& c : cases) {
        for (const std::string& name : c.names) {
            EXPECT_EQ(c.layout.channelsForName(name), c.channels) << c.layout.rawValue() << " '" << name << "'";
        }
    }
}

TEST(Layout, EveryChannelHasANameOfItsOwn) {
    for (const Layout layout : Layout::allCases()) {
        for (const Channel channel : layout.channels()) {
            EXPECT_EQ(layout.channelsForName(channel.rawValue()), std::vector<Channel>{channel})
                << layout.rawValue() << " " << channel.rawValue();
        }
    }
}

struct ResolveCase {
    std::string name;
    Layout layout;
    std::vector<std::string> tracks;
    std::optional<ChannelOrder> order;
};

class LayoutResolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(LayoutResolve, TakesAPlainSurroundAsThePairNotNamed) {
    const ResolveCase& c = GetParam();
    std::vector<std::vector<Channel>> candidates;
    for (const std::string& track : c.tracks) {
        candidates.push_back(c.layout.channelsForName(track));
    }
    EXPECT_EQ(c.layout.resolve(candidates), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LayoutResolve,
    testing::Values(
        ResolveCase{"ProToolsFilm",
                    sevenOne,
                    {"L", "C", "R", "Lss", "Rss", "Lsr", "Rsr", "LFE"},
                    ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}},
        ResolveCase{"DolbyNames",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs"},
                    ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
        ResolveCase{"FfmpegNames",
                    sevenOne,
                    {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"},
                    ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
        ResolveCase{"PlainSurroundsBesideSides",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Ls", "Rs", "SL", "SR"},
                    ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
        ResolveCase{"PlainSurroundsBesideRears",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Left Surround", "Right Surround", "Rear Left", "Rear Right"},
                    ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
        ResolveCase{"PlainSurroundsAfterRears",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Lsr", "Rsr", "Ls", "Rs"},
                    ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
        ResolveCase{"OnePlainSurroundEachSide",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Ls", "Rss", "Lrs", "Rs"},
                    ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
        // Which "Ls" is the side one is a guess: no order.
        ResolveCase{"TwoPlainPairsAreAGuess", sevenOne, {"L", "R", "C", "LFE", "Ls", "Rs", "Ls", "Rs"}, std::nullopt},
        ResolveCase{"PlainLeftTwiceIsAGuess", sevenOne, {"L", "R", "C", "LFE", "Ls", "Rss", "Ls", "Rrs"}, std::nullopt},
        ResolveCase{"PlainSurroundBesideBothOfItsSide",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Ls"},
                    std::nullopt},
        ResolveCase{"SideNamedTwice", sevenOne, {"L", "R", "C", "LFE", "Lss", "Rss", "SL", "Rrs"}, std::nullopt},
        ResolveCase{"FiveOneSurroundsAreNoSevenOne",
                    sevenOne,
                    {"L", "R", "C", "LFE", "Ls", "Rs", "Dialog", "Boom"},
                    std::nullopt},
        ResolveCase{"FiveOneFilm", fiveOne, {"L", "C", "R", "Ls", "Rs", "LFE"}, Channel::film()},
        ResolveCase{"FiveOneRepeat", fiveOne, {"L", "C", "R", "Ls", "SL", "LFE"}, std::nullopt},
        ResolveCase{"StereoSwapped", stereo, {"Right", "Left"}, ChannelOrder{R, L}},
        ResolveCase{"StereoTwoLefts", stereo, {"L", "FL"}, std::nullopt},
        ResolveCase{"StereoUnnamedTrack", stereo, {"L", "Ch2"}, std::nullopt},
        ResolveCase{"Mono", mono, {"Mono"}, ChannelOrder{C}}, ResolveCase{"NoTracks", stereo, {}, std::nullopt},
        ResolveCase{"TooFewTracks", sevenOne, {"L", "R", "C", "LFE", "Lss", "Rss", "Lrs"}, std::nullopt},
        ResolveCase{"TooManyTracks", mono, {"C", "Mono"}, std::nullopt}),
    [](const auto& p) { return p.param.name; });

struct LabelCase {
    Layout layout;
    std::vector<std::uint32_t> labels;
    std::optional<ChannelOrder> order;
};

TEST(Layout, ChannelLayoutLabels) {
    const std::vector<LabelCase> cases{
        {mono, {42}, ChannelOrder{C}},
        {mono, {3}, ChannelOrder{C}},
        {mono, {1}, std::nullopt},
        {mono, {42, 42}, std::nullopt},
        {stereo, {1, 2}, ChannelOrder{L, R}},
        {stereo, {2, 1}, ChannelOrder{R, L}},
        {stereo, {1, 1}, std::nullopt},
        {stereo, {42, 42}, std::nullopt},
        {stereo, {1, 2, 3}, std::nullopt},
        {stereo, {5, 6}, std::nullopt},
        {fiveOne, {1, 2, 3, 4, 5, 6}, Channel::smpte()},
        {fiveOne, {1, 2, 3, 4, 10, 11}, Channel::smpte()},
        {fiveOne, {1, 2, 3, 4, 33, 34}, std::nullopt},
        // 7.1: beside rear labels the plain surrounds are the sides (MPEG 7.1 C, WAVE 7.1); beside
        // direct (side) labels they are the rears (the bitmap of 0x63F).
        {sevenOne, {1, 2, 3, 4, 5, 6, 33, 34}, ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
        {sevenOne, {1, 2, 3, 4, 33, 34, 5, 6}, ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
        {sevenOne, {1, 2, 3, 4, 5, 6, 10, 11}, ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
        {sevenOne, {1, 2, 3, 4, 10, 11, 33, 34}, ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
        {sevenOne, {1, 3, 2, 10, 11, 33, 34, 4}, ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}},
        {sevenOne, {1, 2, 3, 4, 5, 6, 5, 6}, std::nullopt},       // a guess
        {sevenOne, {1, 2, 3, 4, 10, 11, 10, 11}, std::nullopt},   // sides twice
        {sevenOne, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},       // left and right centre
        {sevenOne, {1, 2, 3, 4, 5, 6, 35, 36}, std::nullopt},     // wide
        {sevenOne, {1, 2, 3, 4, 5, 6, 33}, std::nullopt},         // seven labels
        {sevenOne, {1, 2, 3, 4, 5, 6, 33, 34, 9}, std::nullopt},  // nine
    };
    for (const LabelCase& c : cases) {
        std::string labels;
        for (const std::uint32_t label : c.labels) {
            labels += std::to_string(label) + ' ';
        }
        EXPECT_EQ(c.layout.labelOrder(c.labels), c.order) << c.layout.rawValue() << ": " << labels;
    }
}

}  // namespace
}  // namespace falbrin
