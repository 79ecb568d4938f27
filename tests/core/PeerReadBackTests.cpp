// SPDX-License-Identifier: MIT
// Sources written by ffmpeg and sox are split, and the six outputs are read back by ffmpeg, sox and
// libsndfile (python3-soundfile): each must report one channel in the source's format, and its
// samples must equal the source channel's, sample for sample, as each peer decodes them.

#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<std::string> makeSource;  // argv writing "{src}"; "{src}" is replaced
    int bits;
    bool isFloat;
    bool film;
    bool hasBext;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

const char* const noise6 =
    "aevalsrc=exprs=random(0)*2-1|random(1)*2-1|random(2)*2-1|random(3)*2-1|random(4)*2-1|random(5)*2-1"
    ":s=48000:d=0.25:c=5.1";

std::vector<std::string> ffmpegSource(const std::string& codec, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", noise6, "-c:a", codec};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.emplace_back("{src}");
    return argv;
}

std::vector<std::string> soxBigEndianSource(const std::string& encoding, int bits) {
    return {"sox",   "-n",    "-B",  "-e",         encoding, "-b", std::to_string(bits), "-r", "44100", "-c", "6",
            "{src}", "synth", "0.2", "whitenoise", "vol",    "0.5"};
}

// libsndfile's view: format, subtype, rate, frame count and every sample of the channel, against
// the reference decoding of the source (interleaved little-endian raw samples).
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
data = data.reshape(-1, 6)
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

/// Bytes of slot `slot` of every frame of interleaved `frames`.
std::string channelOf(const std::string& interleaved, std::size_t slot, std::size_t bytesPerSample) {
    std::string channel;
    const std::size_t frameBytes = 6 * bytesPerSample;
    for (std::size_t at = slot * bytesPerSample; at + bytesPerSample <= interleaved.size(); at += frameBytes) {
        channel.append(interleaved, at, bytesPerSample);
    }
    return channel;
}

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
    const ChannelOrder order = c.film ? Channel::film() : Channel::smpte();
    const ExportCancellation cancellation;
    const SplitResult result = AudioSplitter::split(descriptor, order, folder.path(), cancellation, [](double) {});

    std::vector<std::size_t> slots;
    std::string slotText;
    for (const Channel channel : Channel::allCases()) {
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
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string output = result.files[i].string();
        SCOPED_TRACE(output);
        const auto probe =
            runProcess({ffprobe, "-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate", "-of",
                        "default=noprint_wrappers=1", output});
        EXPECT_EQ(probe.out, "codec_name=" + codec + "\nsample_rate=" +
                                 std::to_string(static_cast<int>(descriptor.sampleRate)) + "\nchannels=1\n");
        const auto decoded = runProcess({ffmpeg, "-v", "error", "-i", output, "-f", raw, "-"});
        EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
        EXPECT_TRUE(decoded.out == channelOf(reference.out, slots[i], bytesPerSample)) << "ffmpeg samples differ";

        const auto info = runProcess({sox, "--i", output});
        EXPECT_NE(info.out.find("Channels       : 1"), std::string::npos) << info.out;
        const std::string soxEncoding = "Sample Encoding: " + std::to_string(c.bits) + "-bit " +
                                        (c.isFloat ? "Floating Point PCM" : "Signed Integer PCM");
        EXPECT_NE(info.out.find(soxEncoding), std::string::npos) << info.out;
        EXPECT_EQ(info.err, "") << "sox complains about the header";
        const auto soxRaw = runProcess({sox, output, "-L", "-t", "raw", "-"});
        EXPECT_EQ(soxRaw.exitStatus, 0) << soxRaw.err;
        EXPECT_TRUE(soxRaw.out == channelOf(soxReference.out, slots[i], bytesPerSample)) << "sox samples differ";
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
        PeerCase{"FfmpegPcm16", ffmpegSource("pcm_s16le"), 16, false, false, false},
        PeerCase{"FfmpegPcm24WithBext",
                 ffmpegSource("pcm_s24le", {"-write_bext", "1", "-metadata", "originator=Falbrin", "-metadata",
                                            "time_reference=123456789", "-metadata", "description=Peer read-back"}),
                 24, false, false, true},
        PeerCase{"FfmpegPcm32Film", ffmpegSource("pcm_s32le"), 32, false, true, false},
        PeerCase{"FfmpegFloat32", ffmpegSource("pcm_f32le"), 32, true, false, false},
        PeerCase{"FfmpegFloat64Rf64", ffmpegSource("pcm_f64le", {"-rf64", "always"}), 64, true, false, false},
        PeerCase{"SoxRifxPcm24", soxBigEndianSource("signed-integer", 24), 24, false, false, false},
        PeerCase{"SoxRifxFloat32Film", soxBigEndianSource("floating-point", 32), 32, true, true, false}),
    [](const ::testing::TestParamInfo<PeerCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace falbrin
