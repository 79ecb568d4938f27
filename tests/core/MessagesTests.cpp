// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "WaveBuilder.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin {
namespace {

bool wellFormed(std::string_view code) {
    static const std::regex words("[a-z0-9]+(-[a-z0-9]+)*");
    return std::regex_match(code.begin(), code.end(), words);
}

TEST(Messages, EveryMessageAndActionHasATextAndAUniqueWellFormedCode) {
    std::set<std::string_view> codes;
    for (const Message message : allMessages()) {
        const auto index = static_cast<int>(message);
        EXPECT_FALSE(messageText(message).empty()) << index;
        EXPECT_TRUE(wellFormed(messageCode(message))) << index << " " << messageCode(message);
        EXPECT_TRUE(codes.insert(messageCode(message)).second) << "duplicate " << messageCode(message);
    }
    for (const AudioAction action : allAudioActions()) {
        const auto index = static_cast<int>(action);
        EXPECT_FALSE(actionText(action).empty()) << index;
        EXPECT_TRUE(wellFormed(actionCode(action))) << index << " " << actionCode(action);
        EXPECT_TRUE(codes.insert(actionCode(action)).second) << "duplicate " << actionCode(action);
    }
    EXPECT_EQ(allMessages().size() + allAudioActions().size(), codes.size());
    EXPECT_FALSE(wellFormed("No-Order"));
    EXPECT_FALSE(wellFormed("no--order"));
    EXPECT_FALSE(wellFormed("no_order"));
}

TEST(Messages, PlaceholdersAreFilledInOrder) {
    EXPECT_EQ(formatMessage(Message::notSixChannels, {"2"}), "该文件是 2 声道；请选择六声道 5.1 母带。");
    EXPECT_EQ(formatMessage(Message::noSpace, {"1.5 GB", "/media/exports"}),
              "导出位置空间不足，至少需要 1.5 GB：/media/exports");
    EXPECT_EQ(formatMessage(Message::actionFailed, {"读取音频", "-39"}), "读取音频失败（Core Audio -39）。");
    EXPECT_EQ(formatMessage(Message::noOrder, {"ignored"}), "请先确认完整且不重复的六声道顺序。");
    EXPECT_EQ(formatMessage(Message::actionFailed, {"x"}), "x失败（Core Audio {}）。");
}

TEST(SplitError, CarriesTheCodeOfItsMessage) {
    struct Case {
        SplitError error;
        std::string text;
        std::string code;
    };
    const Case cases[] = {
        {SplitError::message(Message::noOrder), "请先确认完整且不重复的六声道顺序。", "no-order"},
        {SplitError::message(Message::notSixChannels, {"8"}), "该文件是 8 声道；请选择六声道 5.1 母带。",
         "not-six-channels"},
        {SplitError::cancelled(), "导出已取消", "cancelled"},
        {SplitError::actionFailed(AudioAction::createWave, 2003334207), "创建 WAV失败（Core Audio 2003334207）。",
         "create-wave-failed"},
        {SplitError::actionFailed(AudioAction::writeChannel, -34, "LFE"), "写入 LFE失败（Core Audio -34）。",
         "write-channel-failed"},
        {SplitError::message("无法写入 SVG 文件：/x.svg"), "无法写入 SVG 文件：/x.svg", "failed"},
        {SplitError::message(std::string()), "操作失败。", "failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.c_str());
        EXPECT_EQ(c.error.code(), c.code) << c.text;
        EXPECT_EQ(c.error.isCancelled(), c.code == "cancelled");
    }
}

TEST(SplitError, ReachesTheCallerWithItsCode) {
    try {
        (void)WaveMetadata::read(test::concat({test::ascii("RIFF"), test::le32(4), test::ascii("AVI ")}));
        FAIL() << "expected an error";
    } catch (const SplitError& error) {
        EXPECT_EQ(error.code(), "not-wave");
    }
    try {
        check(-39, AudioAction::readAudio);
        FAIL() << "expected an error";
    } catch (const SplitError& error) {
        EXPECT_EQ(error.errorDescription(), "读取音频失败（Core Audio -39）。");
        EXPECT_EQ(error.code(), "read-audio-failed");
    }
    try {
        check(-39, "读取音频");
        FAIL() << "expected an error";
    } catch (const SplitError& error) {
        EXPECT_EQ(error.code(), "action-failed");
    }
}

}  // namespace
}  // namespace falbrin
