// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <set>
#include <string>

#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/PlatformError.hpp"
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

// The core's words: each text once, with what makes it. Every other test compares with what the
// message table gives, so that rewording a text changes the table and this list alone.
TEST(Messages, EachTextReadsAsWritten) {
    using test::told;
    struct Case {
        test::Told made;
        std::string code;
        std::string text;
    };
    const std::string path = "/m/Mix.wav";
    const Case cases[] = {
        {told(SplitError::message(std::string())), "failed", "操作失败。"},
        {told(SplitError::cancelled()), "cancelled", "导出已取消"},
        {test::toldBy([] { throw CancellationError(); }), "analysis-cancelled", "已取消"},

        {told(Message::notWave), "not-wave", "请选择交错存储的 WAV / BWF 文件。"},
        {told(Message::tooManyChunks), "too-many-chunks", "WAV 文件包含异常数量的数据块。"},
        {told(Message::chunkTruncated), "chunk-truncated", "WAV 数据块长度不完整或文件已损坏。"},
        {told(Message::metadataTooLarge), "metadata-too-large", "WAV 元数据块过大，无法安全读取。"},
        {told(Message::metadataIncomplete), "metadata-incomplete", "WAV 元数据不完整。"},
        {told(Message::conflictingFormat), "conflicting-format",
         "WAV 文件含有多个内容不一致的格式（fmt）数据块，无法确定音频格式。"},
        {told(Message::cannotOpenAudio), "cannot-open-audio", "无法打开音频文件。"},
        {told(Message::lengthOutOfRange), "length-out-of-range", "文件长度超出支持范围。"},
        {told(Message::unsupportedChannelCount, {"4"}), "unsupported-channel-count",
         "该文件是 4 声道；请选择单声道、立体声、六声道 5.1 或八声道 7.1 母带。"},
        {told(Message::compressed), "compressed", "暂只支持未压缩的交错 PCM / Float WAV，不支持压缩音频。"},
        {told(Message::unsupportedSampleFormat), "unsupported-sample-format",
         "支持 16 / 24 / 32-bit PCM，以及 32 / 64-bit Float WAV。"},
        {told(Message::emptyAudio), "empty-audio", "音频数据为空或长度不完整。"},
        {told(Message::noSourcesInFolder, {"/m/empty"}), "no-sources-in-folder",
         "文件夹中没有 WAV、BWF 或 RF64 文件：/m/empty"},

        {told(Message::detectedByMask), "detected-by-mask", "已识别 WAVE 通道掩码"},
        {told(Message::detectedByIXML), "detected-by-ixml", "已识别 iXML 声道名称"},
        {told(Message::detectedByLayout), "detected-by-layout", "已识别 Core Audio 通道布局"},
        {told(Message::conflictingLabels), "conflicting-labels", "通道标记互相冲突，请手动确认顺序。"},
        {told(Message::conflictingLabelsOneOrder, {"立体声"}), "conflicting-labels-one-order",
         "通道标记互相冲突，按立体声的标准顺序读取"},
        {told(Message::detectedUnmarked, {"立体声"}), "detected-unmarked", "文件没有通道标记，按立体声的标准顺序读取"},
        {told(Message::noLabels), "no-labels", "文件没有可用的通道标记，请确认声道顺序。"},

        // Surplus arguments are ignored.
        {told(Message::noOrder, {"六", "ignored"}), "no-order", "请先确认完整且不重复的六声道顺序。"},
        {told(Message::noOrder, {"八"}), "no-order", "请先确认完整且不重复的八声道顺序。"},
        {told(Message::presetNotInLayout, {"立体声", "film", "smpte"}), "preset-not-in-layout",
         "立体声母带没有 film 顺序；可用的顺序：smpte。"},
        {told(Message::monoSplit), "mono-split", "单声道文件只有一个声道，无需拆分。"},
        {told(Message::sourceChanged), "source-changed", "源文件已发生变化，请重新导入。"},
        {told(Message::sourceRewritten), "source-rewritten", "导出期间源文件被改写，请重新导入后再试。"},
        {told(Message::cannotCreateOutput), "cannot-create-output", "无法创建输出文件。"},
        {told(Message::outputTooLong), "output-too-long", "单个输出声道将超过 4 GB，当前版本暂不支持此长度。"},
        {told(Message::outputRateOutOfRange, {"2147483648"}), "output-rate-out-of-range",
         "采样率 2147483648 Hz 过高：导出的单声道 WAV 文件无法如实记录采样率和每秒字节数。"},
        // Placeholders are filled in order.
        {told(Message::noSpace, {"1.5 GB", "/media/exports"}), "no-space",
         "导出位置空间不足，至少需要 1.5 GB：/media/exports"},
        {told(Message::formatChanged), "format-changed", "音频格式已变化，请重新导入。"},
        {told(Message::incompleteRead), "incomplete-read", "读取到不完整的音频采样帧。"},
        {told(Message::outputIncomplete), "output-incomplete", "输出未完整写入，请检查磁盘空间。"},
        {told(Message::outputNameTooLong, {"255", path}), "output-name-too-long",
         "源文件名过长：导出的文件夹和文件名称会超过导出位置允许的 255 字节，请缩短文件名后再试：/m/Mix.wav"},
        {told(Message::outputPathTooLong, {"/m/deep"}), "output-path-too-long",
         "导出位置的路径过长，放不下导出的文件夹和文件，请选择路径较短的位置：/m/deep"},

        // A failed file-system call names what the user chose in one of two words.
        {told(platformError(ENOENT, path, FileRole::source)), "missing", "找不到源文件：/m/Mix.wav"},
        {told(platformError(ENOENT, path, FileRole::destination)), "missing", "找不到导出位置：/m/Mix.wav"},
        {told(platformError(EACCES, path, FileRole::source)), "no-permission", "没有权限访问源文件：/m/Mix.wav"},
        {told(platformError(EPERM, path, FileRole::destination)), "no-permission", "没有权限访问导出位置：/m/Mix.wav"},
        {told(platformError(EROFS, path, FileRole::destination)), "read-only", "导出位置所在的卷是只读的：/m/Mix.wav"},
        {told(platformError(ENOSPC, path, FileRole::destination)), "disk-full", "导出位置所在的磁盘已满：/m/Mix.wav"},
        {told(platformError(EDQUOT, path, FileRole::destination)), "quota-exceeded",
         "导出位置所在的卷已超出磁盘配额：/m/Mix.wav"},
        {told(platformError(EISDIR, path, FileRole::source)), "is-a-folder", "源文件是文件夹，不是文件：/m/Mix.wav"},
        {told(platformError(ENOTDIR, path, FileRole::destination)), "not-a-folder", "导出位置不是文件夹：/m/Mix.wav"},
        {told(platformError(ESPIPE, path, FileRole::source)), "not-a-file", "源文件不是普通文件：/m/Mix.wav"},
        {told(platformError(ENAMETOOLONG, path, FileRole::destination)), "name-too-long",
         "导出位置的名称或路径过长：/m/Mix.wav"},
        {told(platformError(EIO, path, FileRole::source)), "io-error", "读写源文件时发生输入/输出错误：/m/Mix.wav"},
        {told(platformError(EFBIG, path, FileRole::destination)), "file-too-large",
         "导出位置中的文件超出了允许的大小上限：/m/Mix.wav"},
        {told(platformError(ELOOP, path, FileRole::source)), "file-system-failed",
         "无法访问源文件（系统错误 " + std::to_string(ELOOP) + "）：/m/Mix.wav"},

        {told(Message::analysisSourceChanged), "analysis-source-changed", "源文件已变化，请重新导入。"},
        {told(Message::incompleteFrame), "incomplete-frame", "音频采样帧不完整。"},
        {told(Message::radarNoOrder, {"六"}), "radar-no-order", "请先确认六个输入声道。"},
        {told(Message::radarNoOrder, {"八"}), "radar-no-order", "请先确认八个输入声道。"},
        {told(Message::radarSampleRate), "radar-sample-rate", "雷达支持 8–384 kHz；仍可单独导出声道。"},
        {told(Message::radarEngineFailed), "radar-engine-failed", "无法创建文件响度分析器。"},
        {told(Message::radarPCMRefused), "radar-pcm-refused", "无法分析此 PCM 数据。"},
        {told(Message::radarIncomplete), "radar-incomplete", "文件未完整分析。"},

        {told(Message::svgExists, {"/m/disc.svg"}), "svg-exists", "SVG 文件已存在，未覆盖：/m/disc.svg"},
        {told(Message::svgWriteFailed, {"/x.svg"}), "svg-write-failed", "无法写入 SVG 文件：/x.svg"},
        {told(Message::sheetExists, {"/m/Mix_loudness.html"}), "sheet-exists",
         "响度报告已存在，未覆盖：/m/Mix_loudness.html"},
        {told(Message::sheetWriteFailed, {"/m/Mix_loudness.html"}), "sheet-write-failed",
         "无法写入响度报告：/m/Mix_loudness.html"},
        {told(Message::logExists, {"/m/log.csv"}), "log-exists", "CSV 文件已存在，未覆盖：/m/log.csv"},
        {told(Message::logWriteFailed, {"/x.csv"}), "log-write-failed", "无法写入 CSV 文件：/x.csv"},

        // A placeholder without an argument stays as it is.
        {told(Message::actionFailed, {"x"}), "action-failed", "x失败（Core Audio {}）。"},
        {told(SplitError::actionFailed(AudioAction::openAudio, 1685348671)), "open-audio-failed",
         "打开音频失败（Core Audio 1685348671）。"},
        {told(SplitError::actionFailed(AudioAction::readFormat, -50)), "read-format-failed",
         "读取格式失败（Core Audio -50）。"},
        {told(SplitError::actionFailed(AudioAction::readLength, -50)), "read-length-failed",
         "读取音频长度失败（Core Audio -50）。"},
        {told(SplitError::actionFailed(AudioAction::createWave, 2003334207)), "create-wave-failed",
         "创建 WAV失败（Core Audio 2003334207）。"},
        {told(SplitError::actionFailed(AudioAction::keepBroadcastTimestamp, -36)), "keep-broadcast-timestamp-failed",
         "保留 BWF 时间戳失败（Core Audio -36）。"},
        {told(SplitError::actionFailed(AudioAction::readAudio, -39)), "read-audio-failed",
         "读取音频失败（Core Audio -39）。"},
        {told(SplitError::actionFailed(AudioAction::finishWave, -36)), "finish-wave-failed",
         "完成 WAV 文件写入失败（Core Audio -36）。"},
        {told(SplitError::actionFailed(AudioAction::readAnalysisAudio, -39)), "read-analysis-audio-failed",
         "读取分析音频失败（Core Audio -39）。"},
        {told(SplitError::actionFailed(AudioAction::writeChannel, -34, "LFE")), "write-channel-failed",
         "写入 LFE失败（Core Audio -34）。"},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.made, (test::Told{c.code, c.text}));
        covered.insert(c.code);
    }
    // A new message is pinned here too.
    for (const Message message : allMessages()) {
        EXPECT_TRUE(covered.contains(std::string(messageCode(message)))) << messageCode(message);
    }
    for (const AudioAction action : allAudioActions()) {
        EXPECT_TRUE(covered.contains(std::string(actionCode(action)))) << actionCode(action);
    }
}

TEST(SplitError, CarriesTheCodeOfItsMessage) {
    struct Case {
        SplitError error;
        test::Told told;
    };
    const std::string callersText = formatMessage(Message::svgWriteFailed, {"/x.svg"});
    const Case cases[] = {
        {SplitError::message(Message::noOrder, {"六"}), test::told(Message::noOrder, {"六"})},
        {SplitError::message(Message::unsupportedChannelCount, {"3"}),
         test::told(Message::unsupportedChannelCount, {"3"})},
        {SplitError::cancelled(), test::told(Message::cancelled)},
        {SplitError::actionFailed(AudioAction::createWave, 2003334207),
         test::told(AudioAction::createWave, 2003334207)},
        {SplitError::actionFailed(AudioAction::writeChannel, -34, "LFE"),
         test::told(AudioAction::writeChannel, -34, "LFE")},
        // A text of the caller's own is kept as it is, under the code of a failure of no kind.
        {SplitError::message(callersText), {"failed", callersText}},
        {SplitError::message(std::string()), test::told(Message::failed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.text);
        EXPECT_EQ(c.error.errorDescription(), c.told.text);
        EXPECT_STREQ(c.error.what(), c.told.text.c_str());
        EXPECT_EQ(c.error.code(), c.told.code);
        EXPECT_EQ(c.error.isCancelled(), c.told.code == "cancelled");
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
        EXPECT_EQ(test::told(error), test::told(AudioAction::readAudio, -39));
        EXPECT_EQ(error.code(), "read-audio-failed");
    }
    try {
        check(-39, actionText(AudioAction::readAudio));
        FAIL() << "expected an error";
    } catch (const SplitError& error) {
        EXPECT_EQ(error.code(), "action-failed");
    }
}

}  // namespace
}  // namespace falbrin
