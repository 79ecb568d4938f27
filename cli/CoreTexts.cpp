// SPDX-License-Identifier: MIT
#include "CoreTexts.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "Translate.hpp"

// Marks a text of a table for the catalogue with its context (xgettext's NC_:1c,2).
#define NC_(context, text) text

namespace falbrin::cli {

namespace {

using M = Message;
using A = AudioAction;

// What the first argument of a message is, when it is one of the core's words rather than a
// path or a number.
enum class Word { none, layout, channels, count, subject, action };

struct English {
    Message id;
    const char* text;
    Word first = Word::none;
};

// In the order of Message, checked at compile time; the context of each is the message's code.
constexpr std::array englishTable{
    English{M::failed, NC_("failed", "The operation failed.")},
    English{M::cancelled, NC_("cancelled", "Export cancelled")},
    English{M::analysisCancelled, NC_("analysis-cancelled", "Cancelled")},

    English{M::notWave, NC_("not-wave", "Choose an interleaved WAV / BWF file.")},
    English{M::tooManyChunks, NC_("too-many-chunks", "The WAV file holds an unusual number of chunks.")},
    English{M::chunkTruncated, NC_("chunk-truncated", "A WAV chunk's length is incomplete, or the file is damaged.")},
    English{M::metadataTooLarge, NC_("metadata-too-large", "A WAV metadata chunk is too large to be read safely.")},
    English{M::metadataIncomplete, NC_("metadata-incomplete", "The WAV metadata is incomplete.")},
    English{M::conflictingFormat, NC_("conflicting-format",
                                      "The WAV file holds several format (fmt) chunks that disagree; its audio "
                                      "format cannot be told.")},
    English{M::cannotOpenAudio, NC_("cannot-open-audio", "Cannot open the audio file.")},
    English{M::lengthOutOfRange, NC_("length-out-of-range", "The file's length is beyond the supported range.")},
    English{M::unsupportedChannelCount, NC_("unsupported-channel-count",
                                            "The file has {} channels; choose a mono, stereo, six-channel 5.1 or "
                                            "eight-channel 7.1 master.")},
    English{M::compressed, NC_("compressed",
                               "Only uncompressed interleaved PCM / Float WAV is supported for now, "
                               "not compressed audio.")},
    English{M::unsupportedSampleFormat,
            NC_("unsupported-sample-format", "16 / 24 / 32-bit PCM and 32 / 64-bit Float WAV are supported.")},
    English{M::emptyAudio, NC_("empty-audio", "The audio data is empty or its length is incomplete.")},
    English{M::noSourcesInFolder, NC_("no-sources-in-folder", "The folder holds no WAV, BWF or RF64 file: {}")},

    English{M::detectedByMask, NC_("detected-by-mask", "WAVE channel mask recognised")},
    English{M::detectedByIXML, NC_("detected-by-ixml", "iXML track names recognised")},
    English{M::detectedByLayout, NC_("detected-by-layout", "Core Audio channel layout recognised")},
    English{M::detectedUnmarked,
            NC_("detected-unmarked", "The file has no channel markings; read in the standard {} order"), Word::layout},
    English{M::conflictingLabels,
            NC_("conflicting-labels", "The channel markings contradict each other; confirm the order by hand.")},
    English{M::conflictingLabelsOneOrder,
            NC_("conflicting-labels-one-order",
                "The channel markings contradict each other; read in the standard {} order"),
            Word::layout},
    English{M::noLabels, NC_("no-labels", "The file has no usable channel markings; confirm the channel order.")},

    English{M::noOrder, NC_("no-order", "First confirm a complete {}-channel order without repeats."), Word::channels},
    English{M::presetNotInLayout, NC_("preset-not-in-layout", "A {} master has no {} order; the orders it has: {}."),
            Word::layout},
    English{M::monoSplit, NC_("mono-split", "A mono file has one channel only; there is nothing to split.")},
    English{M::sourceChanged, NC_("source-changed", "The source file has changed; import it again.")},
    English{M::sourceRewritten,
            NC_("source-rewritten", "The source file was rewritten during the export; import it again and retry.")},
    English{M::cannotCreateOutput, NC_("cannot-create-output", "Cannot create the output file.")},
    English{M::outputTooLong,
            NC_("output-too-long",
                "A single output channel would exceed 4 GB; this version does not support that length yet.")},
    English{M::outputRateOutOfRange, NC_("output-rate-out-of-range",
                                         "The sample rate {} Hz is too high: an exported mono WAV file cannot "
                                         "record its sample rate and bytes per second faithfully.")},
    English{M::noSpace, NC_("no-space", "Not enough space at the destination, at least {} needed: {}")},
    English{M::formatChanged, NC_("format-changed", "The audio format has changed; import it again.")},
    English{M::incompleteRead, NC_("incomplete-read", "An incomplete audio sample frame was read.")},
    English{M::outputIncomplete,
            NC_("output-incomplete", "The output was not written completely; check the disk space.")},
    English{M::outputNameTooLong,
            NC_("output-name-too-long",
                "The source file's name is too long: the exported folder and file names would exceed the {} "
                "bytes the destination allows; shorten the file name and retry: {}")},
    English{M::outputPathTooLong, NC_("output-path-too-long",
                                      "The destination's path is too long to hold the exported folder and "
                                      "files; choose a place with a shorter path: {}")},

    English{M::missing, NC_("missing", "Cannot find the {}: {}"), Word::subject},
    English{M::noPermission, NC_("no-permission", "No permission to access the {}: {}"), Word::subject},
    English{M::readOnly, NC_("read-only", "The volume of the {} is read-only: {}"), Word::subject},
    English{M::diskFull, NC_("disk-full", "The disk of the {} is full: {}"), Word::subject},
    English{M::quota, NC_("quota-exceeded", "The volume of the {} is over its disk quota: {}"), Word::subject},
    English{M::isAFolder, NC_("is-a-folder", "The {} is a folder, not a file: {}"), Word::subject},
    English{M::notAFolder, NC_("not-a-folder", "The {} is not a folder: {}"), Word::subject},
    English{M::notAFile, NC_("not-a-file", "The {} is not a regular file: {}"), Word::subject},
    English{M::nameTooLong, NC_("name-too-long", "The name or path of the {} is too long: {}"), Word::subject},
    English{M::ioError, NC_("io-error", "An input/output error occurred reading or writing the {}: {}"), Word::subject},
    English{M::fileTooLarge, NC_("file-too-large", "A file in the {} exceeds the allowed size: {}"), Word::subject},
    English{M::fileSystemFailed, NC_("file-system-failed", "Cannot access the {} (system error {}): {}"),
            Word::subject},

    English{M::analysisSourceChanged, NC_("analysis-source-changed", "The source file has changed; import it again.")},
    English{M::incompleteFrame, NC_("incomplete-frame", "An audio sample frame is incomplete.")},
    English{M::radarNoOrder, NC_("radar-no-order", "First confirm the {} input channels."), Word::count},
    English{M::radarSampleRate,
            NC_("radar-sample-rate", "The radar supports 8-384 kHz; the channels can still be exported one by one.")},
    English{M::radarEngineFailed, NC_("radar-engine-failed", "Cannot create the file's loudness analyser.")},
    English{M::radarPCMRefused, NC_("radar-pcm-refused", "Cannot analyse this PCM data.")},
    English{M::radarIncomplete, NC_("radar-incomplete", "The file was not analysed completely.")},

    English{M::svgExists, NC_("svg-exists", "The SVG file already exists and was not overwritten: {}")},
    English{M::svgWriteFailed, NC_("svg-write-failed", "Cannot write the SVG file: {}")},
    English{M::sheetWriteFailed, NC_("sheet-write-failed", "Cannot write the loudness sheet: {}")},
    English{M::sheetExists, NC_("sheet-exists", "The loudness sheet already exists and was not overwritten: {}")},
    English{M::logExists, NC_("log-exists", "The CSV file already exists and was not overwritten: {}")},
    English{M::logWriteFailed, NC_("log-write-failed", "Cannot write the CSV file: {}")},

    English{M::actionFailed, NC_("action-failed", "{} failed (Core Audio {})."), Word::action},
};

struct EnglishAction {
    AudioAction id;
    const char* text;
};

constexpr std::array englishActions{
    EnglishAction{A::openAudio, NC_("open-audio-failed", "Opening the audio")},
    EnglishAction{A::readFormat, NC_("read-format-failed", "Reading the format")},
    EnglishAction{A::readLength, NC_("read-length-failed", "Reading the audio's length")},
    EnglishAction{A::createWave, NC_("create-wave-failed", "Creating the WAV")},
    EnglishAction{A::keepBroadcastTimestamp, NC_("keep-broadcast-timestamp-failed", "Keeping the BWF time stamp")},
    EnglishAction{A::readAudio, NC_("read-audio-failed", "Reading the audio")},
    EnglishAction{A::finishWave, NC_("finish-wave-failed", "Finishing the WAV file")},
    EnglishAction{A::readAnalysisAudio, NC_("read-analysis-audio-failed", "Reading the audio to analyse")},
    EnglishAction{A::writeChannel, NC_("write-channel-failed", "Writing ")},
};

template <typename Table, typename Id>
constexpr bool inOrder(const Table& table, Id last) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id != static_cast<Id>(i)) {
            return false;
        }
    }
    return table.size() == static_cast<std::size_t>(last) + 1;
}
static_assert(inOrder(englishTable, Message::actionFailed));
static_assert(inOrder(englishActions, AudioAction::writeChannel));

// The layout whose word `word` is, as `wordOf` gives the core's words.
template <typename WordOf>
std::optional<Layout> layoutOfWord(std::string_view word, WordOf wordOf) {
    for (const Layout layout : Layout::allCases()) {
        if (wordOf(layout) == word) {
            return layout;
        }
    }
    return std::nullopt;
}

// The core's word in the user's language: the English word through the catalogue.
std::string spokenWord(Word kind, std::string_view word) {
    std::optional<Layout> layout;
    switch (kind) {
    case Word::none:
    case Word::action:
        break;
    case Word::subject:
        for (const FileRole role : {FileRole::source, FileRole::destination}) {
            if (PlatformError(ENOENT, role, {}).arguments().front() == word) {
                return trIn("subject", englishSubject(role));
            }
        }
        break;
    case Word::layout:
        layout = layoutOfWord(word, layoutName);
        return layout ? trIn("layout", englishLayoutName(*layout)) : std::string(word);
    case Word::channels:
        layout = layoutOfWord(word, channelsWord);
        return layout ? trIn("channels", englishChannelsWord(*layout)) : std::string(word);
    case Word::count:
        layout = layoutOfWord(word, countWord);
        return layout ? trIn("count", englishCountWord(*layout)) : std::string(word);
    }
    return std::string(word);
}

std::string filled(std::string_view text, std::span<const std::string> arguments) {
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    views.resize(3);
    return arguments.size() <= 3 ? fill(text, {views[0], views[1], views[2]}) : std::string(text);
}

}  // namespace

const char* englishText(Message message) noexcept { return englishTable[static_cast<std::size_t>(message)].text; }

const char* englishText(AudioAction action) noexcept { return englishActions[static_cast<std::size_t>(action)].text; }

const char* englishLayoutName(Layout layout) noexcept {
    switch (layout.value()) {
    case Layout::mono:
        return NC_("layout", "mono");
    case Layout::stereo:
        return NC_("layout", "stereo");
    case Layout::fivePointOne:
        return NC_("layout", "5.1");
    case Layout::sevenPointOne:
        return NC_("layout", "7.1");
    }
    return "";
}

const char* englishChannelsWord(Layout layout) noexcept {
    switch (layout.value()) {
    case Layout::mono:
        return NC_("channels", "one");
    case Layout::stereo:
        return NC_("channels", "two");
    case Layout::fivePointOne:
        return NC_("channels", "six");
    case Layout::sevenPointOne:
        return NC_("channels", "eight");
    }
    return "";
}

const char* englishCountWord(Layout layout) noexcept {
    switch (layout.value()) {
    case Layout::mono:
        return NC_("count", "one");
    case Layout::stereo:
        return NC_("count", "two");
    case Layout::fivePointOne:
        return NC_("count", "six");
    case Layout::sevenPointOne:
        return NC_("count", "eight");
    }
    return "";
}

const char* englishSubject(FileRole role) noexcept {
    return role == FileRole::source ? NC_("subject", "source file") : NC_("subject", "destination");
}

std::string spokenMessage(Message message, std::span<const std::string> arguments) {
    const English& english = englishTable[static_cast<std::size_t>(message)];
    std::vector<std::string> spoken(arguments.begin(), arguments.end());
    if (!spoken.empty()) {
        spoken.front() = spokenWord(english.first, spoken.front());
    }
    return filled(trIn(messageCode(message).data(), english.text), spoken);
}

std::string spokenText(const SplitError& error) {
    const std::string_view code = error.code();
    const std::vector<std::string>& arguments = error.arguments();
    if (const auto message = std::ranges::find(allMessages(), code, messageCode); message != allMessages().end()) {
        if (*message == Message::failed && error.errorDescription() != messageText(Message::failed)) {
            return error.errorDescription();  // a text of the caller's own
        }
        return spokenMessage(*message, arguments);
    }
    const auto action = std::ranges::find(allAudioActions(), code, actionCode);
    if (action != allAudioActions().end() && arguments.size() == 2) {
        // The core names the action with its subject appended: a channel's name, which stays.
        const std::string_view named = arguments[0];
        const std::string_view subject = named.substr(std::min(named.size(), actionText(*action).size()));
        const std::string spokenAction = trIn(actionCode(*action).data(), englishText(*action)) + std::string(subject);
        return fill(trIn(messageCode(Message::actionFailed).data(), englishText(Message::actionFailed)),
                    {spokenAction, arguments[1]});
    }
    return error.errorDescription();
}

std::string spokenText(const PlatformError& error) { return spokenMessage(error.message(), error.arguments()); }

std::string spokenDetection(std::string_view detectionMessage, Layout layout) {
    for (const Message message : allMessages()) {
        const std::string name(layoutName(layout));
        if (formatMessage(message, {name}) == detectionMessage) {
            return spokenMessage(message, std::span(&name, 1));
        }
    }
    return std::string(detectionMessage);
}

}  // namespace falbrin::cli
