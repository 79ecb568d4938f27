// SPDX-License-Identifier: MIT
#pragma once

// Every user-facing text of the core, each written once, with a stable English code that scripts
// and logs can rely on while the Chinese text stays free to be reworded.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "falbrin/core/Layout.hpp"

namespace falbrin {

/// One message of the core. A text may hold "{}" placeholders, filled in order by formatMessage().
enum class Message {
    // Generic outcomes
    failed,     // an error that brought no text of its own
    cancelled,  // an export stopped on request
    analysisCancelled,

    // Reading a source
    notWave,
    tooManyChunks,
    chunkTruncated,
    metadataTooLarge,
    metadataIncomplete,
    conflictingFormat,  // two 'fmt ' chunks that differ
    cannotOpenAudio,
    lengthOutOfRange,
    unsupportedChannelCount,  // {} channel count
    compressed,
    unsupportedSampleFormat,
    emptyAudio,
    noSourcesInFolder,  // {} the folder the user named

    // What inspection found out about the channel order
    detectedByMask,
    detectedByIXML,
    detectedByLayout,
    detectedUnmarked,  // {} the layout's name (layoutName)
    conflictingLabels,
    conflictingLabelsOneOrder,  // {} the layout's name: a layout with one order only
    noLabels,

    // Exporting
    noOrder,            // {} the channel count in words (channelsWord): "六"
    presetNotInLayout,  // {} the layout's name, {} the preset, {} the presets it has
    monoSplit,
    sourceChanged,
    sourceRewritten,
    cannotCreateOutput,
    outputTooLong,
    outputRateOutOfRange,  // {} the sample rate in Hz
    noSpace,               // {} the space needed, as formatByteCount() writes it; {} the destination
    formatChanged,
    incompleteRead,
    outputIncomplete,
    outputNameTooLong,  // {} the longest name the destination allows, in bytes; {} the source
    outputPathTooLong,  // {} the destination

    // A file-system call failed on what the user chose: {} "源文件" or "导出位置", {} its path.
    missing,
    noPermission,
    readOnly,
    diskFull,
    quota,
    isAFolder,
    notAFolder,
    notAFile,
    nameTooLong,
    ioError,
    fileTooLarge,
    fileSystemFailed,  // {} the subject, {} the system's error number, {} the path

    // Analysing
    analysisSourceChanged,
    incompleteFrame,
    radarNoOrder,  // {} the channel count in words (countWord): "六"
    radarSampleRate,
    radarEngineFailed,
    radarPCMRefused,
    radarIncomplete,

    // The radar disc the command line writes as SVG: {} the SVG file.
    svgExists,
    svgWriteFailed,
    sheetWriteFailed,  // {} the sheet's path
    sheetExists,       // {} the path chosen for a sheet, taken
    // The loudness log the command line writes as CSV: {} the CSV file.
    logExists,
    logWriteFailed,

    // The audio-file service refused an action: {} the action (see AudioAction), {} its status.
    // Stays last: the table's size is checked against it.
    actionFailed,
};

/// An action of the audio-file service, named in the text of its failure ("创建 WAV失败（…）。").
enum class AudioAction {
    openAudio,
    readFormat,
    readLength,
    createWave,
    keepBroadcastTimestamp,
    readAudio,
    finishWave,
    readAnalysisAudio,
    writeChannel,  // followed by the channel's name; stays last
};

/// The exact text, placeholders included. Every text is a NUL-terminated literal.
[[nodiscard]] std::string_view messageText(Message message) noexcept;
/// The stable code: lower-case English words joined by '-', unique across messages and actions.
[[nodiscard]] std::string_view messageCode(Message message) noexcept;
[[nodiscard]] std::span<const Message> allMessages() noexcept;

[[nodiscard]] std::string_view actionText(AudioAction action) noexcept;
/// The code of the action's failure, e.g. "create-wave-failed".
[[nodiscard]] std::string_view actionCode(AudioAction action) noexcept;
[[nodiscard]] std::span<const AudioAction> allAudioActions() noexcept;

/// The layout's name in texts: "单声道", "立体声", "5.1", "7.1".
[[nodiscard]] std::string_view layoutName(Layout layout) noexcept;
/// The channel count as a word before "声道": "单", "双", "六", "八".
[[nodiscard]] std::string_view channelsWord(Layout layout) noexcept;
/// The channel count as a word before "个": "一", "两", "六", "八".
[[nodiscard]] std::string_view countWord(Layout layout) noexcept;

/// The message's text with its "{}" placeholders replaced by `arguments` in order; placeholders
/// without an argument stay as they are, surplus arguments are ignored.
[[nodiscard]] std::string formatMessage(Message message, std::initializer_list<std::string_view> arguments);

/// `text` with its "{}" placeholders replaced as formatMessage replaces them: for texts of the same
/// form kept elsewhere (the command line's catalogue).
[[nodiscard]] std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> arguments);

}  // namespace falbrin
