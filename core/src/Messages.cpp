// SPDX-License-Identifier: MIT
#include "falbrin/core/Messages.hpp"

#include <array>
#include <cstddef>

namespace falbrin {

namespace {

template <typename Id>
struct Entry {
    Id id;
    std::string_view code;
    std::string_view text;
};

// Looked up by index; each entry names its id so that the order is checked at compile time.
template <typename Id, std::size_t count>
constexpr bool inEnumerationOrder(const std::array<Entry<Id>, count>& table) {
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].id != static_cast<Id>(i)) {
            return false;
        }
    }
    return true;
}

using M = Message;
using A = AudioAction;

constexpr std::array messageTable{
    Entry<M>{M::failed, "failed", "操作失败。"},
    Entry<M>{M::cancelled, "cancelled", "导出已取消"},
    Entry<M>{M::analysisCancelled, "analysis-cancelled", "已取消"},

    Entry<M>{M::notWave, "not-wave", "请选择交错存储的 WAV / BWF 文件。"},
    Entry<M>{M::tooManyChunks, "too-many-chunks", "WAV 文件包含异常数量的数据块。"},
    Entry<M>{M::chunkTruncated, "chunk-truncated", "WAV 数据块长度不完整或文件已损坏。"},
    Entry<M>{M::metadataTooLarge, "metadata-too-large", "WAV 元数据块过大，无法安全读取。"},
    Entry<M>{M::metadataIncomplete, "metadata-incomplete", "WAV 元数据不完整。"},
    Entry<M>{M::conflictingFormat, "conflicting-format",
             "WAV 文件含有多个内容不一致的格式（fmt）数据块，无法确定音频格式。"},
    Entry<M>{M::cannotOpenAudio, "cannot-open-audio", "无法打开音频文件。"},
    Entry<M>{M::lengthOutOfRange, "length-out-of-range", "文件长度超出支持范围。"},
    Entry<M>{M::unsupportedChannelCount, "unsupported-channel-count",
             "该文件是 {} 声道；请选择单声道、立体声、六声道 5.1 或八声道 7.1 母带。"},
    Entry<M>{M::compressed, "compressed", "暂只支持未压缩的交错 PCM / Float WAV，不支持压缩音频。"},
    Entry<M>{M::unsupportedSampleFormat, "unsupported-sample-format",
             "支持 16 / 24 / 32-bit PCM，以及 32 / 64-bit Float WAV。"},
    Entry<M>{M::emptyAudio, "empty-audio", "音频数据为空或长度不完整。"},
    Entry<M>{M::noSourcesInFolder, "no-sources-in-folder", "文件夹中没有 WAV、BWF 或 RF64 文件：{}"},

    Entry<M>{M::detectedByMask, "detected-by-mask", "已识别 WAVE 通道掩码"},
    Entry<M>{M::detectedByIXML, "detected-by-ixml", "已识别 iXML 声道名称"},
    Entry<M>{M::detectedByLayout, "detected-by-layout", "已识别 Core Audio 通道布局"},
    Entry<M>{M::detectedUnmarked, "detected-unmarked", "文件没有通道标记，按{}的标准顺序读取"},
    Entry<M>{M::conflictingLabels, "conflicting-labels", "通道标记互相冲突，请手动确认顺序。"},
    Entry<M>{M::conflictingLabelsOneOrder, "conflicting-labels-one-order", "通道标记互相冲突，按{}的标准顺序读取"},
    Entry<M>{M::noLabels, "no-labels", "文件没有可用的通道标记，请确认声道顺序。"},

    Entry<M>{M::noOrder, "no-order", "请先确认完整且不重复的{}声道顺序。"},
    Entry<M>{M::presetNotInLayout, "preset-not-in-layout", "{}母带没有 {} 顺序；可用的顺序：{}。"},
    Entry<M>{M::monoSplit, "mono-split", "单声道文件只有一个声道，无需拆分。"},
    Entry<M>{M::sourceChanged, "source-changed", "源文件已发生变化，请重新导入。"},
    Entry<M>{M::sourceRewritten, "source-rewritten", "导出期间源文件被改写，请重新导入后再试。"},
    Entry<M>{M::cannotCreateOutput, "cannot-create-output", "无法创建输出文件。"},
    Entry<M>{M::outputTooLong, "output-too-long", "单个输出声道将超过 4 GB，当前版本暂不支持此长度。"},
    Entry<M>{M::outputRateOutOfRange, "output-rate-out-of-range",
             "采样率 {} Hz 过高：导出的单声道 WAV 文件无法如实记录采样率和每秒字节数。"},
    Entry<M>{M::noSpace, "no-space", "导出位置空间不足，至少需要 {}：{}"},
    Entry<M>{M::formatChanged, "format-changed", "音频格式已变化，请重新导入。"},
    Entry<M>{M::incompleteRead, "incomplete-read", "读取到不完整的音频采样帧。"},
    Entry<M>{M::outputIncomplete, "output-incomplete", "输出未完整写入，请检查磁盘空间。"},
    Entry<M>{M::outputNameTooLong, "output-name-too-long",
             "源文件名过长：导出的文件夹和文件名称会超过导出位置允许的 {} 字节，请缩短文件名后再试：{}"},
    Entry<M>{M::outputPathTooLong, "output-path-too-long",
             "导出位置的路径过长，放不下导出的文件夹和文件，请选择路径较短的位置：{}"},

    Entry<M>{M::missing, "missing", "找不到{}：{}"},
    Entry<M>{M::noPermission, "no-permission", "没有权限访问{}：{}"},
    Entry<M>{M::readOnly, "read-only", "{}所在的卷是只读的：{}"},
    Entry<M>{M::diskFull, "disk-full", "{}所在的磁盘已满：{}"},
    Entry<M>{M::quota, "quota-exceeded", "{}所在的卷已超出磁盘配额：{}"},
    Entry<M>{M::isAFolder, "is-a-folder", "{}是文件夹，不是文件：{}"},
    Entry<M>{M::notAFolder, "not-a-folder", "{}不是文件夹：{}"},
    Entry<M>{M::notAFile, "not-a-file", "{}不是普通文件：{}"},
    Entry<M>{M::nameTooLong, "name-too-long", "{}的名称或路径过长：{}"},
    Entry<M>{M::ioError, "io-error", "读写{}时发生输入/输出错误：{}"},
    Entry<M>{M::fileTooLarge, "file-too-large", "{}中的文件超出了允许的大小上限：{}"},
    Entry<M>{M::fileSystemFailed, "file-system-failed", "无法访问{}（系统错误 {}）：{}"},

    Entry<M>{M::analysisSourceChanged, "analysis-source-changed", "源文件已变化，请重新导入。"},
    Entry<M>{M::incompleteFrame, "incomplete-frame", "音频采样帧不完整。"},
    Entry<M>{M::radarNoOrder, "radar-no-order", "请先确认{}个输入声道。"},
    Entry<M>{M::radarSampleRate, "radar-sample-rate", "雷达支持 8–384 kHz；仍可单独导出声道。"},
    Entry<M>{M::radarEngineFailed, "radar-engine-failed", "无法创建文件响度分析器。"},
    Entry<M>{M::radarPCMRefused, "radar-pcm-refused", "无法分析此 PCM 数据。"},
    Entry<M>{M::radarIncomplete, "radar-incomplete", "文件未完整分析。"},

    Entry<M>{M::svgExists, "svg-exists", "SVG 文件已存在，未覆盖：{}"},
    Entry<M>{M::svgWriteFailed, "svg-write-failed", "无法写入 SVG 文件：{}"},
    Entry<M>{M::sheetWriteFailed, "sheet-write-failed", "无法写入响度报告：{}"},
    Entry<M>{M::sheetExists, "sheet-exists", "响度报告已存在，未覆盖：{}"},
    Entry<M>{M::logExists, "log-exists", "CSV 文件已存在，未覆盖：{}"},
    Entry<M>{M::logWriteFailed, "log-write-failed", "无法写入 CSV 文件：{}"},

    Entry<M>{M::actionFailed, "action-failed", "{}失败（Core Audio {}）。"},
};

constexpr std::array actionTable{
    Entry<A>{A::openAudio, "open-audio-failed", "打开音频"},
    Entry<A>{A::readFormat, "read-format-failed", "读取格式"},
    Entry<A>{A::readLength, "read-length-failed", "读取音频长度"},
    Entry<A>{A::createWave, "create-wave-failed", "创建 WAV"},
    Entry<A>{A::keepBroadcastTimestamp, "keep-broadcast-timestamp-failed", "保留 BWF 时间戳"},
    Entry<A>{A::readAudio, "read-audio-failed", "读取音频"},
    Entry<A>{A::finishWave, "finish-wave-failed", "完成 WAV 文件写入"},
    Entry<A>{A::readAnalysisAudio, "read-analysis-audio-failed", "读取分析音频"},
    Entry<A>{A::writeChannel, "write-channel-failed", "写入 "},
};

static_assert(messageTable.size() == static_cast<std::size_t>(Message::actionFailed) + 1);
static_assert(actionTable.size() == static_cast<std::size_t>(AudioAction::writeChannel) + 1);
static_assert(inEnumerationOrder(messageTable));
static_assert(inEnumerationOrder(actionTable));

template <typename Id, std::size_t count>
constexpr std::array<Id, count> enumerate() {
    std::array<Id, count> ids{};
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = static_cast<Id>(i);
    }
    return ids;
}

constexpr auto messages = enumerate<Message, messageTable.size()>();
constexpr auto actions = enumerate<AudioAction, actionTable.size()>();

}  // namespace

std::string_view messageText(Message message) noexcept { return messageTable[static_cast<std::size_t>(message)].text; }

std::string_view messageCode(Message message) noexcept { return messageTable[static_cast<std::size_t>(message)].code; }

std::span<const Message> allMessages() noexcept { return messages; }

std::string_view actionText(AudioAction action) noexcept { return actionTable[static_cast<std::size_t>(action)].text; }

std::string_view actionCode(AudioAction action) noexcept { return actionTable[static_cast<std::size_t>(action)].code; }

std::span<const AudioAction> allAudioActions() noexcept { return actions; }

namespace {

// How texts name a layout and count its channels: its name, the count before "声道" and before "个".
struct LayoutWords {
    std::string_view name;
    std::string_view channels;
    std::string_view count;
};

LayoutWords layoutWords(Layout layout) noexcept {
    switch (layout.value()) {
    case Layout::mono:
        return {"单声道", "单", "一"};
    case Layout::stereo:
        return {"立体声", "双", "两"};
    case Layout::fivePointOne:
        return {"5.1", "六", "六"};
    case Layout::sevenPointOne:
        return {"7.1", "八", "八"};
    }
    return {};
}

}  // namespace

std::string_view layoutName(Layout layout) noexcept { return layoutWords(layout).name; }

std::string_view channelsWord(Layout layout) noexcept { return layoutWords(layout).channels; }

std::string_view countWord(Layout layout) noexcept { return layoutWords(layout).count; }

std::string formatMessage(Message message, std::initializer_list<std::string_view> arguments) {
    return fillPlaceholders(messageText(message), arguments);
}

std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> arguments) {
    constexpr std::string_view placeholder = "{}";
    std::string result;
    std::size_t from = 0;
    for (const std::string_view argument : arguments) {
        const std::size_t at = text.find(placeholder, from);
        if (at == std::string_view::npos) {
            break;
        }
        result.append(text.substr(from, at - from)).append(argument);
        from = at + placeholder.size();
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace falbrin
