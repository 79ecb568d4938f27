// SPDX-License-Identifier: MIT
#include "falbrin/core/OpenAudioFile.hpp"

#include <string>

#include "falbrin/core/SplitError.hpp"

namespace falbrin {

void check(audiofile::Status status, std::string_view action) {
    if (status == audiofile::noErr) {
        return;
    }
    throw SplitError::message(std::string(action) + "失败（Core Audio " + std::to_string(status) + "）。");
}

OpenAudioFile OpenAudioFile::open(const std::filesystem::path& url) {
    audiofile::FileHandle handle;
    check(audiofile::openForReading(url, handle), "打开音频");
    if (!handle) {
        throw SplitError::message("无法打开音频文件。");
    }
    return OpenAudioFile(std::move(handle));
}

audiofile::StreamDescription OpenAudioFile::dataFormat() const {
    audiofile::StreamDescription format;
    check(id_ ? audiofile::getDataFormat(*id_, format) : audiofile::fileNotOpen, "读取格式");
    return format;
}

std::int64_t OpenAudioFile::byteCount() const {
    std::int64_t count = 0;
    check(id_ ? audiofile::getAudioDataByteCount(*id_, count) : audiofile::fileNotOpen, "读取音频长度");
    if (count < 0) {
        throw SplitError::message("文件长度超出支持范围。");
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
