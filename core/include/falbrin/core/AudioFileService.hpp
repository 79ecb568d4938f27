// SPDX-License-Identifier: MIT
#pragma once

// The audio-file service: our own small WAVE layer standing in for the platform's. It speaks in
// signed 32-bit statuses, never in exceptions, so that failures read as "…失败（Core Audio N）。".

#include <cstdint>
#include <filesystem>
#include <memory>

namespace falbrin::audiofile {

using Status = std::int32_t;

/// Packs four ASCII characters into a 32-bit code, the first character in the most significant byte.
[[nodiscard]] constexpr std::uint32_t fourCharCode(const char (&code)[5]) noexcept {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

[[nodiscard]] constexpr Status fourCharStatus(const char (&code)[5]) noexcept {
    return static_cast<Status>(fourCharCode(code));
}

// The well-known audio-file status values, so that the numbers in messages keep their meaning.
inline constexpr Status noErr = 0;
inline constexpr Status unspecifiedError = fourCharStatus("wht?");
inline constexpr Status unsupportedFileType = fourCharStatus("typ?");
inline constexpr Status unsupportedDataFormat = fourCharStatus("fmt?");
inline constexpr Status unsupportedProperty = fourCharStatus("pty?");
inline constexpr Status badPropertySize = fourCharStatus("!siz");
inline constexpr Status permissionsError = fourCharStatus("prm?");
inline constexpr Status notOptimized = fourCharStatus("optm");
inline constexpr Status invalidChunk = fourCharStatus("chk?");
inline constexpr Status doesNotAllow64BitDataSize = fourCharStatus("off?");
inline constexpr Status invalidPacketOffset = fourCharStatus("pck?");
inline constexpr Status invalidFile = fourCharStatus("dta?");
inline constexpr Status fileNotOpen = -38;
inline constexpr Status endOfFile = -39;
inline constexpr Status filePosition = -40;
inline constexpr Status fileNotFound = -43;

// Format identifier and flags of a stream description.
inline constexpr std::uint32_t formatLinearPCM = fourCharCode("lpcm");
inline constexpr std::uint32_t formatFlagIsFloat = 0x1;
inline constexpr std::uint32_t formatFlagIsBigEndian = 0x2;
inline constexpr std::uint32_t formatFlagIsSignedInteger = 0x4;
inline constexpr std::uint32_t formatFlagIsPacked = 0x8;
inline constexpr std::uint32_t formatFlagIsNonInterleaved = 0x20;

/// The 40-byte stream description of the platform, field for field.
struct StreamDescription {
    double sampleRate = 0;
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(StreamDescription) == 40);

/// One open audio file of the service. Opaque to callers; owned through FileHandle.
class File;

/// Closes a file, ignoring the status; used when a handle is released without an explicit close.
struct FileCloser {
    void operator()(File* file) const noexcept;
};
using FileHandle = std::unique_ptr<File, FileCloser>;

// --- Reading ---------------------------------------------------------------------------------

/// Opens a WAVE, RF64, BW64 or RIFX file for reading. On success `out` holds the handle.
[[nodiscard]] Status openForReading(const std::filesystem::path& path, FileHandle& out) noexcept;

/// The file's data format ('dfmt').
[[nodiscard]] Status getDataFormat(const File& file, StreamDescription& out) noexcept;

/// The audio data byte count ('bcnt'), through ds64 for RF64 and BW64. The value is the platform's
/// unsigned count carried in a signed integer, so a count beyond 2^63 - 1 reads negative.
[[nodiscard]] Status getAudioDataByteCount(const File& file, std::int64_t& out) noexcept;

/// Size in bytes of the file's channel layout ('cmap'), from its 'chan' chunk.
[[nodiscard]] Status getChannelLayoutSize(const File& file, std::uint32_t& size) noexcept;

/// Copies the channel layout record into `buffer` (`size` bytes, in host byte order: tag, bitmap,
/// description count, then 20-byte descriptions whose first word is the label).
[[nodiscard]] Status getChannelLayout(const File& file, std::uint32_t size, void* buffer) noexcept;

/// Format-level layout expansion: by tag ('cmpl') or by bitmap ('cmpb').
enum class LayoutQuery : std::uint32_t { forTag = 0x636D706C, forBitmap = 0x636D7062 };
[[nodiscard]] Status getExpandedLayoutSize(LayoutQuery query, std::uint32_t specifier, std::uint32_t& size) noexcept;
[[nodiscard]] Status getExpandedLayout(LayoutQuery query, std::uint32_t specifier, std::uint32_t size,
                                       void* buffer) noexcept;

/// Reads up to `byteCount` bytes of the data chunk starting at `startByte` (relative to the
/// chunk's first sample byte). `byteCount` returns the bytes delivered; reaching the end of the
/// data gives endOfFile with the bytes that were there.
[[nodiscard]] Status readBytes(const File& file, std::int64_t startByte, std::uint32_t& byteCount,
                               void* buffer) noexcept;

// --- Writing ---------------------------------------------------------------------------------

/// Creates a new little-endian mono WAVE file with the given description. Never replaces an
/// existing file: creating over one fails.
[[nodiscard]] Status createWave(const std::filesystem::path& path, const StreamDescription& format,
                                FileHandle& out) noexcept;

/// Stores a chunk (e.g. 'bext') to be written before 'data'; index 0 only.
[[nodiscard]] Status setUserData(File& file, std::uint32_t chunkID, std::uint32_t index, std::uint32_t size,
                                 const void* data) noexcept;

/// Writes `byteCount` bytes of sample data at `startByte` of the data chunk; `byteCount` returns
/// the bytes written.
[[nodiscard]] Status writeBytes(File& file, std::int64_t startByte, std::uint32_t& byteCount,
                                const void* data) noexcept;

/// Completes and closes the file; the handle is released whatever the status.
[[nodiscard]] Status close(FileHandle& file) noexcept;

}  // namespace falbrin::audiofile
