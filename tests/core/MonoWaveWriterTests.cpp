// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "WaveBuilder.hpp"
#include "audiofile/MonoWaveWriter.hpp"
#include "falbrin/core/AudioFileService.hpp"

namespace falbrin::audiofile {
namespace {

using test::ByteVector;
using test::RiffFile;
using test::TemporaryDirectory;

StreamDescription monoFormat(int bytesPerSample, bool isFloat, double rate = 48000) {
    StreamDescription format;
    format.sampleRate = rate;
    format.formatID = formatLinearPCM;
    format.formatFlags =
        isFloat ? (formatFlagIsFloat | formatFlagIsPacked) : (formatFlagIsSignedInteger | formatFlagIsPacked);
    format.bytesPerPacket = static_cast<std::uint32_t>(bytesPerSample);
    format.framesPerPacket = 1;
    format.bytesPerFrame = static_cast<std::uint32_t>(bytesPerSample);
    format.channelsPerFrame = 1;
    format.bitsPerChannel = static_cast<std::uint32_t>(8 * bytesPerSample);
    return format;
}

ByteVector counting(std::size_t size, std::uint8_t first = 1) {
    ByteVector bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

struct LayoutCase {
    const char* name;
    int bytesPerSample;
    bool isFloat;
    std::size_t frames;
    std::size_t bextSize;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class MonoWaveLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MonoWaveLayout, ClosedFileHoldsFormatBextAndExactlyTheWrittenSamples) {
    const LayoutCase& c = GetParam();
    TemporaryDirectory folder;
    const auto path = folder / "out.wav";
    const StreamDescription format = monoFormat(c.bytesPerSample, c.isFloat, 44100);
    const ByteVector bext = counting(c.bextSize, 100);
    const ByteVector samples = counting(c.frames * static_cast<std::size_t>(c.bytesPerSample));

    FileHandle file;
    ASSERT_EQ(createWave(path, format, file), noErr);
    if (!bext.empty()) {
        ASSERT_EQ(setUserData(*file, fourCharCode("bext"), 0, static_cast<std::uint32_t>(bext.size()), bext.data()),
                  noErr);
    }
    // Two writes, the second first, so that the writer must honour the offsets.
    const std::size_t half = (c.frames / 2) * static_cast<std::size_t>(c.bytesPerSample);
    std::uint32_t count = static_cast<std::uint32_t>(samples.size() - half);
    ASSERT_EQ(writeBytes(*file, static_cast<std::int64_t>(half), count, samples.data() + half), noErr);
    ASSERT_EQ(count, samples.size() - half);
    count = static_cast<std::uint32_t>(half);
    ASSERT_EQ(writeBytes(*file, 0, count, samples.data()), noErr);
    std::int64_t byteCount = 0;
    ASSERT_EQ(getAudioDataByteCount(*file, byteCount), noErr);
    EXPECT_EQ(byteCount, static_cast<std::int64_t>(samples.size()));
    ASSERT_EQ(close(file), noErr);

    const RiffFile wave = RiffFile::read(path);
    EXPECT_EQ(wave.identifier, "RIFF");
    EXPECT_EQ(wave.form, "WAVE");
    EXPECT_EQ(wave.riffSize, wave.bytes.size() - 8);

    const auto* fmt = wave.find("fmt ");
    ASSERT_NE(fmt, nullptr);
    EXPECT_EQ(fmt->size, c.isFloat ? 18U : 16U);
    EXPECT_EQ(wave.u16(fmt->offset), c.isFloat ? 3 : 1);
    EXPECT_EQ(wave.u16(fmt->offset + 2), 1);
    EXPECT_EQ(wave.u32(fmt->offset + 4), 44100U);
    EXPECT_EQ(wave.u32(fmt->offset + 8), 44100U * static_cast<std::uint32_t>(c.bytesPerSample));
    EXPECT_EQ(wave.u16(fmt->offset + 12), c.bytesPerSample);
    EXPECT_EQ(wave.u16(fmt->offset + 14), 8 * c.bytesPerSample);

    const auto* fact = wave.find("fact");
    if (c.isFloat) {
        ASSERT_NE(fact, nullptr);
        EXPECT_EQ(wave.u32(fact->offset), c.frames);
    } else {
        EXPECT_EQ(fact, nullptr);
    }

    const auto* bextChunk = wave.find("bext");
    if (bext.empty()) {
        EXPECT_EQ(bextChunk, nullptr);
    } else {
        ASSERT_NE(bextChunk, nullptr);
        EXPECT_EQ(wave.payload(*bextChunk), bext);
    }

    ASSERT_FALSE(wave.chunks.empty());
    const auto& data = wave.chunks.back();
    ASSERT_EQ(data.id, "data");
    if (bextChunk != nullptr) {
        EXPECT_LT(bextChunk->offset, data.offset);
    }
    EXPECT_EQ(wave.payload(data), samples);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MonoWaveLayout,
    ::testing::Values(LayoutCase{"Pcm16", 2, false, 1000, 602}, LayoutCase{"Pcm24OddFrames", 3, false, 1001, 0},
                      LayoutCase{"Pcm32", 4, false, 10, 603}, LayoutCase{"Float32", 4, true, 777, 0},
                      LayoutCase{"Float64OddBext", 8, true, 64, 257}, LayoutCase{"Pcm24NoSamples", 3, false, 0, 602}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

TEST(MonoWaveWriter, NeverCreatesOverAnExistingFile) {
    TemporaryDirectory folder;
    const auto path = folder / "taken.wav";
    test::writeFile(path, test::ascii("keep me"));
    FileHandle file;
    EXPECT_EQ(createWave(path, monoFormat(2, false), file), duplicateFile);
    EXPECT_EQ(file, nullptr);
    const ByteVector after = test::readWholeFile(path);
    EXPECT_EQ(std::string(after.begin(), after.end()), "keep me");
}

TEST(MonoWaveWriter, ReportsAPathUnderARegularFileAsNotFound) {
    TemporaryDirectory folder;
    test::writeFile(folder / "plain", test::ascii("x"));
    FileHandle file;
    EXPECT_EQ(createWave(folder / "plain" / "out.wav", monoFormat(2, false), file), fileNotFound);
}

TEST(MonoWaveWriter, RefusesDescriptionsItCannotWriteAsMonoLittleEndianWave) {
    struct Case {
        const char* what;
        StreamDescription format;
    };
    std::vector<Case> cases;
    auto with = [](const char* what, auto change) {
        StreamDescription format = monoFormat(3, false);
        change(format);
        return Case{what, format};
    };
    cases.push_back(with("stereo", [](auto& f) { f.channelsPerFrame = 2; }));
    cases.push_back(with("big-endian", [](auto& f) { f.formatFlags |= formatFlagIsBigEndian; }));
    cases.push_back(with("not linear PCM", [](auto& f) { f.formatID = fourCharCode("aac "); }));
    cases.push_back(with("24 bits in 4 bytes", [](auto& f) { f.bytesPerFrame = f.bytesPerPacket = 4; }));
    cases.push_back(with("8-bit", [](auto& f) { f.bytesPerFrame = f.bytesPerPacket = 1, f.bitsPerChannel = 8; }));
    cases.push_back(with("24-bit float", [](auto& f) { f.formatFlags = formatFlagIsFloat; }));
    cases.push_back(with("zero rate", [](auto& f) { f.sampleRate = 0; }));
    cases.push_back(with("two frames per packet", [](auto& f) { f.framesPerPacket = 2; }));
    TemporaryDirectory folder;
    for (const Case& c : cases) {
        FileHandle file;
        EXPECT_EQ(createWave(folder / "out.wav", c.format, file), unsupportedDataFormat) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav")) << c.what;
    }
}

TEST(MonoWaveWriter, RefusesUserDataOnceSamplesAreWritten) {
    TemporaryDirectory folder;
    FileHandle file;
    ASSERT_EQ(createWave(folder / "out.wav", monoFormat(2, false), file), noErr);
    const ByteVector samples = counting(8);
    std::uint32_t count = 8;
    ASSERT_EQ(writeBytes(*file, 0, count, samples.data()), noErr);
    const ByteVector bext = counting(10);
    EXPECT_EQ(setUserData(*file, fourCharCode("bext"), 0, 10, bext.data()), notOptimized);
    EXPECT_EQ(setUserData(*file, fourCharCode("data"), 0, 10, bext.data()), invalidChunk);
    ASSERT_EQ(close(file), noErr);
    EXPECT_EQ(RiffFile::read(folder / "out.wav").find("bext"), nullptr);
}

TEST(MonoWaveWriter, RefusesSamplesBeyondTheRiffSizeLimitWithoutWriting) {
    TemporaryDirectory folder;
    FileHandle file;
    ASSERT_EQ(createWave(folder / "out.wav", monoFormat(2, false), file), noErr);
    const ByteVector samples = counting(64);
    std::uint32_t count = 64;
    EXPECT_EQ(writeBytes(*file, 0xFFFFFFFFLL - 80, count, samples.data()), doesNotAllow64BitDataSize);
    EXPECT_EQ(count, 0U);
    ASSERT_EQ(close(file), noErr);
    EXPECT_EQ(std::filesystem::file_size(folder / "out.wav"), 44U);
}

// The ways the system stops a write part-way are told apart: a full volume the way the system
// reports it, as a short count; the file-size limit (and a used-up quota) by a status of its own,
// since a short count would read as a full disk. Either way the count says what was written.
TEST(MonoWaveWriter, ReportsAWriteStoppedByTheFileSizeLimitAsTooLargeWithWhatItWrote) {
    TemporaryDirectory folder;
    const auto path = folder / "out.wav";
    // Each step's expectation is the text the child ends with when it is not met.
    const std::string outcome = test::failureUnderFileSizeLimit(4096, [&] {
        FileHandle file;
        if (createWave(path, monoFormat(2, false), file) != noErr) {
            throw std::runtime_error("create failed");
        }
        const ByteVector samples = counting(10000);
        std::uint32_t count = 10000;
        if (const Status status = writeBytes(*file, 0, count, samples.data()); status != fileTooLarge) {
            throw std::runtime_error("the write up to the limit gave status " + std::to_string(status));
        }
        if (count != 4096 - 44) {
            throw std::runtime_error("wrote " + std::to_string(count) + " bytes, not the 4052 below the limit");
        }
        count = 100;
        if (writeBytes(*file, 10000, count, samples.data()) != fileTooLarge || count != 0) {
            throw std::runtime_error("a write past the limit was not refused as too large");
        }
    });
    EXPECT_EQ(outcome, "succeeded");
}

TEST(MonoWaveWriter, ReportsAWriteStoppedByAFullVolumeAsShortAndAsAFullDisk) {
    test::SmallVolume volume(1024 * 1024);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    FileHandle file;
    ASSERT_EQ(createWave(volume / "out.wav", monoFormat(2, false), file), noErr);
    test::fillVolume(volume / "filler");
    const ByteVector samples = counting(10000);
    std::uint32_t count = 10000;
    EXPECT_EQ(writeBytes(*file, 0, count, samples.data()), diskFull);
    EXPECT_LT(count, 10000U);
}

TEST(MonoWaveWriter, LongFileWrittenInManyRunsWhileTheDiskCatchesUpReadsBackIntact) {
    TemporaryDirectory folder;
    FileHandle file;
    ASSERT_EQ(createWave(folder / "long.wav", monoFormat(3, false), file), noErr);
    const ByteVector piece = counting(196608, 7);  // one block of 65536 24-bit samples
    constexpr int pieces = 120;                    // about 23 MB: several write-back runs
    for (int k = 0; k < pieces; ++k) {
        std::uint32_t count = static_cast<std::uint32_t>(piece.size());
        ASSERT_EQ(writeBytes(*file, std::int64_t{k} * static_cast<std::int64_t>(piece.size()), count, piece.data()),
                  noErr);
        ASSERT_EQ(count, piece.size());
    }
    ASSERT_EQ(close(file), noErr);
    const RiffFile wave = RiffFile::read(folder / "long.wav");
    const auto* data = wave.find("data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->size, piece.size() * pieces);
    for (int k = 0; k < pieces; ++k) {
        const auto begin =
            wave.bytes.begin() + static_cast<std::ptrdiff_t>(data->offset + static_cast<std::size_t>(k) * piece.size());
        ASSERT_TRUE(std::equal(piece.begin(), piece.end(), begin)) << "piece " << k;
    }
}

TEST(MonoWaveWriter, CloseAfterCloseReportsNotOpen) {
    TemporaryDirectory folder;
    FileHandle file;
    ASSERT_EQ(createWave(folder / "out.wav", monoFormat(8, true), file), noErr);
    ASSERT_EQ(close(file), noErr);
    EXPECT_EQ(close(file), fileNotOpen);
    const RiffFile wave = RiffFile::read(folder / "out.wav");
    ASSERT_NE(wave.find("data"), nullptr);
    EXPECT_EQ(wave.find("data")->size, 0U);
}

}  // namespace
}  // namespace falbrin::audiofile
