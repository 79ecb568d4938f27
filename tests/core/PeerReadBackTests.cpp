// SPDX-License-Identifier: MIT
// Sources of every layout that splits (stereo, 5.1, 7.1) written by ffmpeg and sox are split, and the
// outputs, one per channel, are read back by ffmpeg, sox and libsndfile (python3-soundfile): each
// must report one channel in the source's format, and its samples must equal the source channel's,
// sample for sample, as each peer decodes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"

namespace falbrin {
namespace {

using test::runProcess;
using test::TemporaryDirectory;

struct PeerCase {
    const char* name;
    Layout layout;
    std::vector<std::string> makeSource;  // argv writing "{src}"; "{src}" is replaced
    int bits;
    bool isFloat;
    bool film;
    bool hasBext;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

// A quarter second of independent noise on every channel, in ffmpeg's layout of the same name
// (which writes its standard speaker mask).
std::string noise(Layout layout) {
    std::string exprs;
    for (int channel = 0; channel < layout.channelCount(); ++channel) {
        exprs += (channel == 0 ? "" : "|") + ("random(" + std::to_string(channel) + ")*2-1");
    }
    return "aevalsrc=exprs=" + exprs + ":s=48000:d=0.25:c=" + std::string(layout.rawValue());
}

std::vector<std::string> ffmpegSource(Layout layout, const std::string& codec, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", noise(layout), "-c:a", codec};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.emplace_back("{src}");
    return argv;
}

std::vector<std::string> soxBigEndianSource(Layout layout, const std::string& encoding, int bits) {
    return {"sox",
            "-n",
            "-B",
            "-e",
            encoding,
            "-b",
            std::to_string(bits),
            "-r",
            "44100",
            "-c",
            std::to_string(layout.channelCount()),
            "{src}",
            "synth",
            "0.2",
            "whitenoise",
            "vol",
            "0.5"};
}

// libsndfile's view: format, subtype, rate, frame count and every sample of the channel, against
// the reference decoding of the source (interleaved little-endian raw samples, one slot per output).
const char* const soundfileCheck = R"(
import sys
import numpy as np
import soundfile as sf
reference, subtype, rate, slots, outputs = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(s) for s in sys.argv[4].split(',')], sys.argv[5:]
raw = np.fromfile(reference, dtype=np.uint8)
if subtype == 'FLOAT':
    data, dtype = raw.view('<f4').astype(np.float64), 'float64'
elif subtype == 'DOUBLE':
    data, dtype = raw.view('<f8'), 'float64'
elif subtype == 'PCM_24':
    b = raw.reshape(-1, 3).astype(np.int32)
    data, dtype = (b[:, 0] << 8) | (b[:, 1] << 16) | (b[:, 2] << 24), 'int32'
elif subtype == 'PCM_16':
    data, dtype = raw.view('<i2').astype(np.int32) << 16, 'int32'
else:
    data, dtype = raw.view('<i4'), 'int32'
data = data.reshape(-1, len(slots))
for path, slot in zip(outputs, slots):
    info = sf.info(path)
    seen = (info.format, info.subtype, info.channels, info.samplerate, info.frames)
    wanted = ('WAV', subtype, 1, rate, data.shape[0])
    if seen != wanted:
        sys.exit(f'{path}: {seen} instead of {wanted}')
    mono, _ = sf.read(path, dtype=dtype, always_2d=True)
    if not np.array_equal(mono[:, 0], data[:, slot]):
        sys.exit(f'{path}: samples differ from source slot {slot}')
)";

std::string rawFormat(int bits, bool isFloat) { return (isFloat ? "f" : "s") + std::to_string(bits) + "le"; }

std::string soundfileSubtype(int bits, bool isFloat) {
    if (isFloat) {
        return bits == 32 ? "FLOAT" : "DOUBLE";
    }
    return "PCM_" + std::to_string(bits);
}

/// Bytes of slot `slot` of every frame of `interleaved` frames of `channels` samples.
std::string channelOf(const std::string& interleaved, std::size_t channels, std::size_t slot,
                      std::size_t bytesPerSample) {
    std::string channel;
    const std::size_t frameBytes = channels * bytesPerSample;
    for (std::size_t at = slot * bytesPerSample; at + bytesPerSample <= interleaved.size(); at += frameBytes) {
        channel.append(interleaved, at, bytesPerSample);
    }
    return channel;
}

// ffmpeg's own broadcast chunk, so that the bext that is kept is one a peer wrote.
const std::vector<std::string> withBext{"-write_bext", "1",
                                        "-metadata",   "originator=Falbrin",
                                        "-metadata",   "time_reference=123456789",
                                        "-metadata",   "description=Peer read-back"};

class PeerReadBack : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerReadBack, FfmpegSoxAndLibsndfileReadEachOutputAsItsSourceChannel) {
    const PeerCase& c = GetParam();
    const auto ffmpeg = test::requireTool("ffmpeg").string();
    const auto ffprobe = test::requireTool("ffprobe").string();
    const auto sox = test::requireTool("sox").string();
    const auto python = test::requirePythonWithSoundfile().string();

    TemporaryDirectory folder;
    const auto source = folder / "Peer.wav";
    std::vector<std::string> make = c.makeSource;
    for (auto& arg : make) {
        if (arg == "{src}") {
            arg = source.string();
        }
    }
    const auto made = runProcess(make);
    ASSERT_EQ(made.exitStatus, 0) << made.err;

    const AudioDescriptor descriptor = AudioSplitter::inspect(source);
    ASSERT_EQ(descriptor.layout, c.layout);
    const std::optional<ChannelOrder> preset = c.layout.presetOrder(c.film ? OrderPreset::film : OrderPreset::smpte);
    ASSERT_TRUE(preset);
    const ChannelOrder& order = *preset;
    const ExportCancellation cancellation;
    const SplitResult result = AudioSplitter::split(descriptor, order, folder.path(), cancellation, [](double) {});
    const auto channels = static_cast<std::size_t>(c.layout.channelCount());
    ASSERT_EQ(result.files.size(), channels);

    std::vector<std::size_t> slots;
    std::string slotText;
    for (const Channel channel : c.layout.channels()) {
        slots.push_back(static_cast<std::size_t>(std::find(order.begin(), order.end(), channel) - order.begin()));
        slotText += (slotText.empty() ? "" : ",") + std::to_string(slots.back());
    }

    // Each peer's output decoding is compared with the same peer's decoding of the source, since sox
    // carries float samples through 32-bit integers. ffmpeg does not implement big-endian extensible
    // RIFX; for those sources sox's decoding stands in. Both give interleaved little-endian samples.
    const std::string raw = rawFormat(c.bits, c.isFloat);
    const std::string encoding = c.isFloat ? "floating-point" : "signed-integer";
    const auto soxReference =
        runProcess({sox, source.string(), "-L", "-t", "raw", "-e", encoding, "-b", std::to_string(c.bits), "-"});
    ASSERT_EQ(soxReference.exitStatus, 0) << soxReference.err;
    auto reference = runProcess({ffmpeg, "-v", "error", "-i", source.string(), "-f", raw, "-"});
    if (reference.exitStatus != 0) {
        reference = soxReference;
    }
    ASSERT_EQ(reference.out.size(), static_cast<std::size_t>(descriptor.audioBytes));
    const auto referenceFile = folder / "reference.raw";
    test::writeFile(referenceFile, test::Bytes(reference.out.begin(), reference.out.end()));

    std::vector<std::string> check{python,
                                   "-c",
                                   soundfileCheck,
                                   referenceFile.string(),
                                   soundfileSubtype(c.bits, c.isFloat),
                                   std::to_string(static_cast<int>(descriptor.sampleRate)),
                                   slotText};
    for (const auto& file : result.files) {
        check.push_back(file.string());
    }
    const auto checked = runProcess(check);
    EXPECT_EQ(checked.exitStatus, 0) << "libsndfile: " << checked.out << checked.err;

    const auto bytesPerSample = static_cast<std::size_t>(c.bits / 8);
    const std::string codec = "pcm_" + raw;
    for (std::size_t i = 0; i < channels; ++i) {
        const std::string output = result.files[i].string();
        EXPECT_EQ(result.files[i].filename(), "Peer." + std::string(c.layout.channels()[i].rawValue()) + ".wav");
        SCOPED_TRACE(output);
        const auto probe =
            runProcess({ffprobe, "-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate", "-of",
                        "default=noprint_wrappers=1", output});
        EXPECT_EQ(probe.out, "codec_name=" + codec + "\nsample_rate=" +
                                 std::to_string(static_cast<int>(descriptor.sampleRate)) + "\nchannels=1\n");
        const auto decoded = runProcess({ffmpeg, "-v", "error", "-i", output, "-f", raw, "-"});
        EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
        EXPECT_TRUE(decoded.out == channelOf(reference.out, channels, slots[i], bytesPerSample))
            << "ffmpeg samples differ";

        const auto info = runProcess({sox, "--i", output});
        EXPECT_NE(info.out.find("Channels       : 1"), std::string::npos) << info.out;
        const std::string soxEncoding = "Sample Encoding: " + std::to_string(c.bits) + "-bit " +
                                        (c.isFloat ? "Floating Point PCM" : "Signed Integer PCM");
        EXPECT_NE(info.out.find(soxEncoding), std::string::npos) << info.out;
        EXPECT_EQ(info.err, "") << "sox complains about the header";
        const auto soxRaw = runProcess({sox, output, "-L", "-t", "raw", "-"});
        EXPECT_EQ(soxRaw.exitStatus, 0) << soxRaw.err;
        EXPECT_TRUE(soxRaw.out == channelOf(soxReference.out, channels, slots[i], bytesPerSample))
            << "sox samples differ";
    }

    if (c.hasBext) {
        const auto sourceWave = test::RiffFile::read(source);
        ASSERT_NE(sourceWave.find("bext"), nullptr);
        const auto bext = sourceWave.payload(*sourceWave.find("bext"));
        for (const auto& file : result.files) {
            const auto wave = test::RiffFile::read(file);
            ASSERT_NE(wave.find("bext"), nullptr) << file;
            EXPECT_EQ(wave.payload(*wave.find("bext")), bext) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerReadBack,
    ::testing::Values(
        PeerCase{"FfmpegPcm16", Layout::fivePointOne, ffmpegSource(Layout::fivePointOne, "pcm_s16le"), 16, false, false,
                 false},
        PeerCase{"FfmpegPcm24WithBext", Layout::fivePointOne, ffmpegSource(Layout::fivePointOne, "pcm_s24le", withBext),
                 24, false, false, true},
        PeerCase{"FfmpegPcm32Film", Layout::fivePointOne, ffmpegSource(Layout::fivePointOne, "pcm_s32le"), 32, false,
                 true, false},
        PeerCase{"FfmpegFloat32", Layout::fivePointOne, ffmpegSource(Layout::fivePointOne, "pcm_f32le"), 32, true,
                 false, false},
        PeerCase{"FfmpegFloat64Rf64", Layout::fivePointOne,
                 ffmpegSource(Layout::fivePointOne, "pcm_f64le", {"-rf64", "always"}), 64, true, false, false},
        PeerCase{"SoxRifxPcm24", Layout::fivePointOne, soxBigEndianSource(Layout::fivePointOne, "signed-integer", 24),
                 24, false, false, false},
        PeerCase{"SoxRifxFloat32Film", Layout::fivePointOne,
                 soxBigEndianSource(Layout::fivePointOne, "floating-point", 32), 32, true, true, false},
        PeerCase{"FfmpegStereoPcm16", Layout::stereo, ffmpegSource(Layout::stereo, "pcm_s16le"), 16, false, false,
                 false},
        PeerCase{"FfmpegStereoPcm24WithBext", Layout::stereo, ffmpegSource(Layout::stereo, "pcm_s24le", withBext), 24,
                 false, false, true},
        PeerCase{"FfmpegStereoFloat64Rf64", Layout::stereo,
                 ffmpegSource(Layout::stereo, "pcm_f64le", {"-rf64", "always"}), 64, true, false, false},
        PeerCase{"SoxRifxStereoFloat32", Layout::stereo, soxBigEndianSource(Layout::stereo, "floating-point", 32), 32,
                 true, false, false},
        PeerCase{"Ffmpeg71Pcm24WithBext", Layout::sevenPointOne,
                 ffmpegSource(Layout::sevenPointOne, "pcm_s24le", withBext), 24, false, false, true},
        PeerCase{"Ffmpeg71Pcm32Film", Layout::sevenPointOne, ffmpegSource(Layout::sevenPointOne, "pcm_s32le"), 32,
                 false, true, false},
        PeerCase{"Ffmpeg71Float32Rf64", Layout::sevenPointOne,
                 ffmpegSource(Layout::sevenPointOne, "pcm_f32le", {"-rf64", "always"}), 32, true, false, false},
        PeerCase{"SoxRifx71Pcm16Film", Layout::sevenPointOne,
                 soxBigEndianSource(Layout::sevenPointOne, "signed-integer", 16), 16, false, true, false}),
    [](const ::testing::TestParamInfo<PeerCase>& param) { return std::string(param.param.name); });

// RIFX with an extensible format chunk, whose sub-format GUID comes in two layouts: libsndfile
// reads every GUID field big-endian (it writes no such files itself: it refuses WAVEX with big-endian
// samples), sox writes the 16-bit code big-endian and the rest as in a RIFF file. Both must split
// into the samples that were put in.
struct RifxCase {
    const char* name;
    int bits;
    bool isFloat;
    test::GuidLayout layout;
};

[[maybe_unused]] void PrintTo(const RifxCase& c, std::ostream* out) { *out << c.name; }

// Interleaved little-endian samples of six channels: noise for integers, values in (-1, 1) for floats.
test::Bytes littleEndianSamples(int bits, bool isFloat, std::size_t frames) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
    test::Bytes out;
    for (std::size_t i = 0; i < frames * 6; ++i) {
        std::uint64_t pattern = next();
        if (isFloat && bits == 32) {
            const float value = static_cast<float>(static_cast<double>(pattern >> 11) / 9007199254740992.0 * 2 - 1);
            pattern = std::bit_cast<std::uint32_t>(value);
        } else if (isFloat) {
            pattern = std::bit_cast<std::uint64_t>(static_cast<double>(pattern >> 11) / 9007199254740992.0 * 2 - 1);
        }
        for (std::size_t b = 0; b < bytesPerSample; ++b) {
            out.push_back(static_cast<std::uint8_t>(pattern >> (8 * b)));
        }
    }
    return out;
}

test::Bytes byteSwapped(test::Bytes samples, std::size_t bytesPerSample) {
    for (auto at = samples.begin(); at != samples.end(); at += static_cast<std::ptrdiff_t>(bytesPerSample)) {
        std::reverse(at, at + static_cast<std::ptrdiff_t>(bytesPerSample));
    }
    return samples;
}

// libsndfile's decoding of the source equals the reference samples.
const char* const soundfileSourceCheck = R"(
import sys
import numpy as np
import soundfile as sf
source, reference, subtype = sys.argv[1:4]
raw = np.fromfile(reference, dtype=np.uint8)
wanted = {'FLOAT': '<f4', 'DOUBLE': '<f8', 'PCM_16': '<i2', 'PCM_32': '<i4'}
if subtype == 'PCM_24':
    b = raw.reshape(-1, 3).astype(np.int32)
    data = ((b[:, 0] << 8) | (b[:, 1] << 16) | (b[:, 2] << 24)) >> 8
    dtype = 'int32'
else:
    data = raw.view(wanted[subtype])
    dtype = 'float64' if subtype in ('FLOAT', 'DOUBLE') else 'int32'
info = sf.info(source)
if (info.format, info.subtype, info.channels) != ('WAVEX', subtype, 6):
    sys.exit(f'libsndfile reads {info.format} {info.subtype} {info.channels}')
decoded, _ = sf.read(source, dtype=dtype, always_2d=True)
if subtype == 'PCM_24':
    decoded = decoded >> 8
elif subtype == 'PCM_16':
    decoded = decoded >> 16
if not np.array_equal(decoded, data.astype(decoded.dtype).reshape(-1, 6)):
    sys.exit('libsndfile decodes other samples')
)";

class RifxExtensible : public ::testing::TestWithParam<RifxCase> {};

TEST_P(RifxExtensible, SplitsIntoTheSamplesOfEitherSubFormatLayout) {
    const RifxCase& c = GetParam();
    const auto python = test::requirePythonWithSoundfile().string();
    TemporaryDirectory folder;
    const auto source = folder / "Rifx.wav";
    const auto bytesPerSample = static_cast<std::size_t>(c.bits / 8);
    const test::Bytes samples = littleEndianSamples(c.bits, c.isFloat, 1000);
    test::WaveBuilder(test::Container::rifx)
        .fmtExtensible(6, 48000, c.bits, 0x3F, c.isFloat ? test::SampleCoding::floatingPoint : test::SampleCoding::pcm,
                       0, c.layout)
        .data(byteSwapped(samples, bytesPerSample))
        .writeTo(source);
    const auto referenceFile = folder / "reference.raw";
    test::writeFile(referenceFile, samples);
    const std::string subtype = soundfileSubtype(c.bits, c.isFloat);

    if (c.layout == test::GuidLayout::fieldsInContainerOrder) {
        const auto read =
            runProcess({python, "-c", soundfileSourceCheck, source.string(), referenceFile.string(), subtype});
        ASSERT_EQ(read.exitStatus, 0) << "the source is not libsndfile's layout: " << read.out << read.err;
    }

    const AudioDescriptor descriptor = AudioSplitter::inspect(source);
    EXPECT_EQ(descriptor.formatLabel(), std::to_string(c.bits) + (c.isFloat ? "-bit Float" : "-bit PCM"));
    EXPECT_EQ(descriptor.detectedOrder, Channel::smpte());
    const ExportCancellation cancellation;
    const SplitResult result =
        AudioSplitter::split(descriptor, Channel::smpte(), folder.path(), cancellation, [](double) {});

    std::vector<std::string> check{python,  "-c",    soundfileCheck, referenceFile.string(),
                                   subtype, "48000", "0,1,2,3,4,5"};
    for (const auto& file : result.files) {
        check.push_back(file.string());
    }
    const auto checked = runProcess(check);
    EXPECT_EQ(checked.exitStatus, 0) << "libsndfile: " << checked.out << checked.err;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RifxExtensible,
    ::testing::Values(RifxCase{"GuidFieldsPcm16", 16, false, test::GuidLayout::fieldsInContainerOrder},
                      RifxCase{"GuidFieldsPcm24", 24, false, test::GuidLayout::fieldsInContainerOrder},
                      RifxCase{"GuidFieldsPcm32", 32, false, test::GuidLayout::fieldsInContainerOrder},
                      RifxCase{"GuidFieldsFloat32", 32, true, test::GuidLayout::fieldsInContainerOrder},
                      RifxCase{"GuidFieldsFloat64", 64, true, test::GuidLayout::fieldsInContainerOrder},
                      RifxCase{"CodeFirstPcm24", 24, false, test::GuidLayout::codeInContainerOrder},
                      RifxCase{"CodeFirstFloat32", 32, true, test::GuidLayout::codeInContainerOrder},
                      RifxCase{"CodeFirstFloat64", 64, true, test::GuidLayout::codeInContainerOrder}),
    [](const ::testing::TestParamInfo<RifxCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace falbrin
