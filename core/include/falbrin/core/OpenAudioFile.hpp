// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "falbrin/core/AudioFileService.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin {

/// Throws SplitError::actionFailed(action, status, subject) for a non-zero status.
void check(audiofile::Status status, AudioAction action, std::string_view subject = {});
/// The same for an action named by the caller; the error's code is that of Message::actionFailed.
void check(audiofile::Status status, std::string_view action);

/// Owns one audio-file handle and closes it exactly once: explicitly through close(), which
/// reports the status, or on destruction, which ignores it.
class OpenAudioFile {
public:
    /// Opens a source for reading; throws through check(…, AudioAction::openAudio) or Message::cannotOpenAudio.
    [[nodiscard]] static OpenAudioFile open(const std::filesystem::path& url);

    /// Takes over a handle the service created.
    explicit OpenAudioFile(audiofile::FileHandle handle) noexcept : id_(std::move(handle)) {}

    OpenAudioFile(OpenAudioFile&&) noexcept = default;
    OpenAudioFile& operator=(OpenAudioFile&&) noexcept = default;
    OpenAudioFile(const OpenAudioFile&) = delete;
    OpenAudioFile& operator=(const OpenAudioFile&) = delete;
    ~OpenAudioFile() = default;

    [[nodiscard]] audiofile::File& id() const noexcept { return *id_; }
    [[nodiscard]] bool closed() const noexcept { return id_ == nullptr; }

    /// The data format; throws through check(…, AudioAction::readFormat).
    [[nodiscard]] audiofile::StreamDescription dataFormat() const;

    /// The audio data byte count; throws through check(…, AudioAction::readLength), or
    /// Message::lengthOutOfRange when the count is negative.
    [[nodiscard]] std::int64_t byteCount() const;

    /// Closes now and returns the status; later calls return noErr.
    [[nodiscard]] audiofile::Status close() noexcept;

private:
    audiofile::FileHandle id_;
};

}  // namespace falbrin
