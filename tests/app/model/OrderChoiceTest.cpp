// SPDX-License-Identifier: MIT
#include "falbrin/app/OrderChoice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "WindowTexts.hpp"
#include "falbrin/app/RadarState.hpp"
#include "falbrin/app/SplitPane.hpp"

namespace falbrin::app {
namespace {

struct ChoiceCase {
    OrderChoice choice;
    const char* raw;
    std::string help;
};

const ChoiceCase kChoices[] = {
    {OrderChoice::automatic, "automatic", windowText::automaticHelp},
    {OrderChoice::smpte, "smpte", "L  R  C  LFE  LS  RS"},
    {OrderChoice::film, "film", "L  C  R  LS  RS  LFE"},
};

TEST(OrderChoice, CasesCarryTheirRawValueIdAndHelpInDeclarationOrder) {
    const auto all = OrderChoice::allCases();
    ASSERT_EQ(all.size(), std::size(kChoices));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kChoices[i].raw);
        EXPECT_EQ(all[i], kChoices[i].choice);
        EXPECT_EQ(kChoices[i].choice.rawValue(), kChoices[i].raw);
        EXPECT_EQ(kChoices[i].choice.id(), kChoices[i].raw);
        EXPECT_EQ(kChoices[i].choice.help(Layout::fivePointOne), kChoices[i].help);
        EXPECT_EQ(OrderChoice::fromRawValue(kChoices[i].raw), kChoices[i].choice);
    }
}

TEST(OrderChoice, HelpIsThePresetsOrderInTheSourcesLayout) {
    struct Case {
        Layout layout;
        OrderChoice choice;
        std::string help;
    };
    const Case cases[] = {
        {Layout::mono, OrderChoice::smpte, "C"},
        {Layout::mono, OrderChoice::film, ""},
        {Layout::stereo, OrderChoice::smpte, "L  R"},
        {Layout::stereo, OrderChoice::film, ""},
        {Layout::fivePointOne, OrderChoice::smpte, "L  R  C  LFE  LS  RS"},
        {Layout::fivePointOne, OrderChoice::film, "L  C  R  LS  RS  LFE"},
        {Layout::sevenPointOne, OrderChoice::smpte, "L  R  C  LFE  LRS  RRS  LSS  RSS"},
        {Layout::sevenPointOne, OrderChoice::film, "L  C  R  LSS  RSS  LRS  RRS  LFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout.rawValue()) + " " + std::string(c.choice.rawValue()));
        EXPECT_EQ(c.choice.help(c.layout), c.help);
        EXPECT_EQ(OrderChoice(OrderChoice::automatic).help(c.layout), windowText::automaticHelp);
    }
}

TEST(OrderChoice, ConstructionFromRawValueAcceptsOnlyTheExactThree) {
    for (const char* raw : {"", "Automatic", "SMPTE", "film ", " smpte", "auto", "filmx", "L  R  C  LFE  LS  RS"}) {
        EXPECT_EQ(OrderChoice::fromRawValue(raw), std::nullopt) << '"' << raw << '"';
    }
}

TEST(OrderChoice, HashesApartForEveryCase) {
    std::unordered_set<OrderChoice> set;
    for (const OrderChoice choice : OrderChoice::allCases()) {
        set.insert(choice);
    }
    EXPECT_EQ(set.size(), 3U);
}

TEST(SplitPane, ListsChannelsBeforeRadar) {
    EXPECT_EQ(allSplitPanes[0], SplitPane::channels);
    EXPECT_EQ(allSplitPanes[1], SplitPane::radar);
}

TEST(RadarState, StartsEmptyAndExposesOnlyItsOwnPayload) {
    EXPECT_TRUE(RadarState().isEmpty());

    const RadarState analysing = RadarState::analysing(42);
    EXPECT_EQ(analysing.kind(), RadarState::Kind::analysing);
    EXPECT_EQ(analysing.percent(), 42);
    EXPECT_EQ(analysing.report(), nullptr);
    EXPECT_EQ(analysing.failureMessage(), nullptr);

    const RadarState failed = RadarState::failed("读取失败");
    ASSERT_NE(failed.failureMessage(), nullptr);
    EXPECT_EQ(*failed.failureMessage(), "读取失败");
    EXPECT_EQ(failed.percent(), std::nullopt);

    FileRadar report;
    report.id = "A";
    const RadarState ready = RadarState::ready(report);
    ASSERT_NE(ready.report(), nullptr);
    EXPECT_EQ(ready.report()->id, "A");
    EXPECT_TRUE(RadarState::needsOrder().isNeedsOrder());
}

TEST(RadarState, ComparesCaseAndPayload) {
    FileRadar a;
    a.id = "A";
    FileRadar b;
    b.id = "B";
    EXPECT_EQ(RadarState::analysing(3), RadarState::analysing(3));
    EXPECT_NE(RadarState::analysing(3), RadarState::analysing(4));
    EXPECT_EQ(RadarState::ready(a), RadarState::ready(a));
    EXPECT_NE(RadarState::ready(a), RadarState::ready(b));
    EXPECT_NE(RadarState::failed("x"), RadarState::failed("y"));
    EXPECT_NE(RadarState::empty(), RadarState::needsOrder());
    EXPECT_NE(RadarState::analysing(0), RadarState::empty());
}

}  // namespace
}  // namespace falbrin::app
