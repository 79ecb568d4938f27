// SPDX-License-Identifier: MIT
#include "falbrin/core/AudioFileService.hpp"

#include "audiofile/File.hpp"

namespace falbrin::audiofile {

Status File::channelLayoutSize(std::uint32_t&) const noexcept { return unsupportedProperty; }
Status File::channelLayout(std::uint32_t, void*) const noexcept { return unsupportedProperty; }
Status File::read(std::int64_t, std::uint32_t& byteCount, void*) const noexcept {
    byteCount = 0;
    return permissionsError;
}
Status File::userData(std::uint32_t, std::uint32_t, std::uint32_t, const void*) noexcept { return permissionsError; }
Status File::write(std::int64_t, std::uint32_t& byteCount, const void*) noexcept {
    byteCount = 0;
    return permissionsError;
}

void FileCloser::operator()(File* file) const noexcept {
    if (file == nullptr) {
        return;
    }
    (void)file->finish();
    delete file;  // the one owner of service objects; everything else holds a FileHandle
}

Status getDataFormat(const File& file, StreamDescription& out) noexcept { return file.dataFormat(out); }
Status getAudioDataByteCount(const File& file, std::int64_t& out) noexcept { return file.audioDataByteCount(out); }
Status getChannelLayoutSize(const File& file, std::uint32_t& size) noexcept { return file.channelLayoutSize(size); }
Status getChannelLayout(const File& file, std::uint32_t size, void* buffer) noexcept {
    return file.channelLayout(size, buffer);
}
Status readBytes(const File& file, std::int64_t startByte, std::uint32_t& byteCount, void* buffer) noexcept {
    return file.read(startByte, byteCount, buffer);
}
Status setUserData(File& file, std::uint32_t chunkID, std::uint32_t index, std::uint32_t size,
                   const void* data) noexcept {
    return file.userData(chunkID, index, size, data);
}
Status writeBytes(File& file, std::int64_t startByte, std::uint32_t& byteCount, const void* data) noexcept {
    return file.write(startByte, byteCount, data);
}

Status close(FileHandle& file) noexcept {
    if (!file) {
        return fileNotOpen;
    }
    const Status status = file->finish();
    delete file.release();
    return status;
}

}  // namespace falbrin::audiofile
