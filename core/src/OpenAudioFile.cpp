// SPDX-License-Identifier: MIT
#include "falbrin/core/OpenAudioFile.hpp"

#include <string>

#include "falbrin/core/SplitError.hpp"

namespace falbrin {

void check(audiofile::Status status, AudioAction action, std::string_view subject) {
    if (status == audiofile::noErr) {
        return;
    }
    throw SplitError::actionFailed(action, status, subject);
}

void check(audiofile::Status status, std::string_view action) {
    if (status == audiofile::noErr) {
        return;
    }
    throw SplitError::message(Message::actionFailed, {action, std::to_string(status)});
}

OpenAudioFile OpenAudioFile::open(const std::filesystem::path& url) {
    audiofile::FileHandle handle;
    check(audiofile::openForReading(url, handle), AudioAction::openAudio);
    if (!handle) {
        throw SplitError::message(Message::cannotOpenAudio);
    }
    return OpenAudioFile(std::move(handle));
}

audiofile::StreamDescription OpenAudioFile::dataFormat() const {
    audiofile::StreamDescription format;
    check(id_ ? audiofile::getDataFormat(*id_, format) : audiofile::fileNotOpen, AudioAction::readFormat);
    return format;
}

std::int64_t OpenAudioFile::byteCount() const {
    std::int64_t count = 0;
    check(id_ ? audiofile::getAudioDataByteCount(*id_, count) : audiofile::fileNotOpen, AudioAction::readLength);
    if (count < 0) {
        throw SplitError::message(Message::lengthOutOfRange);
    }
    return count;
}

audiofile::Status OpenAudioFile::close() noexcept {
    if (!id_) {
        return audiofile::noErr;
    }
    return audiofile::close(id_);
}

}  // namespace falbrin
