// SPDX-License-Identifier: MIT
#pragma once

// Builds WAVE-family files for tests, in memory or on disk: any container (RIFF, RF64, BW64, RIFX),
// any chunk sequence, honest or hostile sizes. Every multi-byte field is written in the container's
// byte order (big-endian for RIFX), except ds64, which is always little-endian.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace falbrin::test {

using Bytes = std::vector<std::uint8_t>;

enum class Container { riff, rf64, bw64, rifx };

/// Sample coding of a format chunk: integer PCM (tag 1) or IEEE float (tag 3).
enum class SampleCoding { pcm, floatingPoint };

/// How an extensible format chunk stores its sub-format GUID. Little-endian files agree; RIFX
/// writers do not: sox writes only the 16-bit format code big-endian and the rest as in a RIFF file,
/// libsndfile reads every GUID field big-endian (00 00 00 01 00 00 00 10 80 ...).
enum class GuidLayout { codeInContainerOrder, fieldsInContainerOrder };

class WaveBuilder {
public:
    explicit WaveBuilder(Container container = Container::riff);

    [[nodiscard]] bool bigEndian() const noexcept { return container_ == Container::rifx; }

    /// Replaces the four identifier bytes (e.g. "riff") or the form type (e.g. "AVI ").
    WaveBuilder& identifier(std::string_view fourBytes);
    WaveBuilder& form(std::string_view fourBytes);
    /// Container size field; by default total size − 8 (RIFF, RIFX) or 0xFFFFFFFF (RF64, BW64).
    WaveBuilder& containerSize(std::uint32_t size);

    /// A chunk whose size field is the payload size; a pad byte follows an odd payload.
    WaveBuilder& chunk(std::string_view id, const Bytes& payload);
    WaveBuilder& chunk(std::string_view id, std::string_view payload);
    /// A chunk with an arbitrary size field and payload; `pad` appends one zero byte after it.
    WaveBuilder& chunkWithSize(std::string_view id, std::uint32_t declaredSize, const Bytes& payload, bool pad = false);
    /// Raw bytes appended as they are (e.g. a truncated header).
    WaveBuilder& raw(const Bytes& bytes);
    /// `count` zero bytes that writeTo() leaves as a hole in a sparse file.
    WaveBuilder& zeros(std::uint64_t count);

    /// A 16-byte PCM / float format chunk.
    WaveBuilder& fmt(int channels, std::uint32_t sampleRate, int bitsPerSample,
                     SampleCoding coding = SampleCoding::pcm);
    /// A 40-byte extensible format chunk: container bits per sample, valid bits, mask, sub-format.
    WaveBuilder& fmtExtensible(int channels, std::uint32_t sampleRate, int bitsPerSample, std::uint32_t mask,
                               SampleCoding coding = SampleCoding::pcm, int validBits = 0,
                               GuidLayout layout = GuidLayout::codeInContainerOrder);
    /// A 28-byte ds64 chunk (RIFF size, data size, sample count, no table).
    WaveBuilder& ds64(std::uint64_t dataSize, std::uint64_t riffSize = 0, std::uint64_t sampleCount = 0);
    /// A 28-byte ds64 chunk whose RIFF and data sizes are filled in from the finished file (the data
    /// size of the last data chunk added by data(), silence() or audio()).
    WaveBuilder& ds64Auto();
    /// A data chunk holding `payload`.
    WaveBuilder& data(const Bytes& payload);
    /// A data chunk of `size` zero bytes, its size field 0xFFFFFFFF when `viaDs64` (RF64 style).
    /// On disk the zeros are a hole, so multi-gigabyte fixtures cost nothing.
    WaveBuilder& silence(std::uint64_t size, bool viaDs64 = false);
    /// A data chunk of `frames` frames of the last format chunk, sample bytes counting up from 0
    /// (mod 256) so reads can be told apart; its size field is 0xFFFFFFFF in RF64 and BW64.
    WaveBuilder& audio(std::uint32_t frames);
    WaveBuilder& ixml(std::string_view document);
    WaveBuilder& bext(const Bytes& payload);
    WaveBuilder& chan(const Bytes& payload);

    /// The whole file in memory (holes materialised as zeros).
    [[nodiscard]] Bytes bytes() const;
    /// Total size of the file.
    [[nodiscard]] std::uint64_t size() const;
    /// Writes the file (sparse where zeros() or silence() were used); throws std::system_error.
    void writeTo(const std::filesystem::path& path) const;

    // Field encoders in this container's byte order.
    [[nodiscard]] Bytes u16(std::uint16_t value) const;
    [[nodiscard]] Bytes u32(std::uint32_t value) const;

private:
    struct Part {
        Bytes bytes;
        std::uint64_t zeros = 0;  // a run of zeros after `bytes`
    };

    [[nodiscard]] std::vector<std::pair<std::uint64_t, Bytes>> layout() const;  // (offset, bytes), holes left out
    void append(Bytes bytes, std::uint64_t zeroCount = 0);
    void appendHeader(std::string_view id, std::uint32_t size);

    Container container_;
    Bytes header_;
    int frameBytes_ = 0;            // from the last format chunk
    std::uint64_t dataSize_ = 0;    // of the last data chunk
    std::ptrdiff_t ds64Part_ = -1;  // part index of a ds64Auto() chunk
    bool containerSizeSet_ = false;
    std::vector<Part> parts_;
};

// --- Encoders ---------------------------------------------------------------------------------

[[nodiscard]] Bytes le16(std::uint16_t value);
[[nodiscard]] Bytes le32(std::uint32_t value);
[[nodiscard]] Bytes le64(std::uint64_t value);
[[nodiscard]] Bytes be16(std::uint16_t value);
[[nodiscard]] Bytes be32(std::uint32_t value);
[[nodiscard]] Bytes concat(std::initializer_list<Bytes> pieces);
[[nodiscard]] Bytes ascii(std::string_view text);

/// An iXML document with a TRACK_LIST; each track is (interleave index text, name). Empty index text
/// leaves INTERLEAVE_INDEX out.
[[nodiscard]] std::string ixmlTrackList(const std::vector<std::pair<std::string, std::string>>& tracks);

/// A 'chan' payload: tag, bitmap, description count, then one 20-byte description per label
/// (label, flags 0, three zero coordinates), every word in the chosen byte order.
[[nodiscard]] Bytes chanPayload(std::uint32_t tag, std::uint32_t bitmap, const std::vector<std::uint32_t>& labels,
                                bool bigEndian = true);

/// The head of a file of `channels` channels: ds64Auto() for RF64 and BW64, then an extensible
/// format chunk with `mask` (a plain one when the mask is 0). Add chunks, then audio(frames).
[[nodiscard]] WaveBuilder master(int channels, Container container, int bitsPerSample,
                                 SampleCoding coding = SampleCoding::pcm, std::uint32_t mask = 0,
                                 std::uint32_t sampleRate = 48000);

/// The head of a six-channel file: ds64Auto() for RF64 and BW64, then an extensible format chunk with
/// `mask` (a plain one when the mask is 0). Add chunks, then audio(frames).
[[nodiscard]] WaveBuilder fiveOne(Container container, int bitsPerSample, SampleCoding coding = SampleCoding::pcm,
                                  std::uint32_t mask = 0x3F, std::uint32_t sampleRate = 48000);

/// Writes bytes to a file, replacing it; throws std::system_error.
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

/// A fresh directory under the test temporary directory, removed with everything in it on destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace falbrin::test
