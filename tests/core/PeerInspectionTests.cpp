// SPDX-License-Identifier: MIT
// Inspection of files written by real tools: ffmpeg, sox and libsndfile (through python3-soundfile).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Process.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {
namespace {

// The tools are part of the build's dependencies: a missing one fails the test, never skips it.
void run(const std::vector<std::string>& argv) {
    ASSERT_TRUE(test::findOnPath(argv[0]).has_value())
        << argv[0] << " is not on PATH; scripts/install-deps.sh installs it";
    const test::ProcessResult result = test::runProcess(argv);
    ASSERT_EQ(result.exitStatus, 0) << argv[0] << " failed: " << result.err;
}

std::vector<std::string> ffmpeg(const std::string& layout, const std::vector<std::string>& options,
                                const std::filesystem::path& out, const std::string& seconds = "0.1") {
    std::vector<std::string> argv{"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000:duration=" + seconds,
                                  "-af",
                                  "pan=" + layout + "|c0=c0|c1=0.5*c0|c2=0.25*c0|c3=0.1*c0|c4=0.3*c0|c5=0.2*c0"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out.string());
    return argv;
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every byte of the data chunk, through the service.
std::vector<std::uint8_t> dataThroughService(const std::filesystem::path& path) {
    OpenAudioFile file = OpenAudioFile::open(path);
    const std::int64_t count = file.byteCount();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    std::uint32_t delivered = static_cast<std::uint32_t>(count);
    const audiofile::Status status = audiofile::readBytes(file.id(), 0, delivered, bytes.data());
    EXPECT_EQ(status, audiofile::noErr);
    EXPECT_EQ(delivered, bytes.size());
    std::uint32_t more = 16;
    std::array<std::uint8_t, 16> tail{};
    EXPECT_EQ(audiofile::readBytes(file.id(), count, more, tail.data()), audiofile::endOfFile);
    EXPECT_EQ(more, 0u);
    return bytes;
}

struct FfmpegCase {
    std::string name;
    std::string layout;
    std::vector<std::string> options;
    std::string formatLabel;
    bool broadcast;
};

class FfmpegSource : public testing::TestWithParam<FfmpegCase> {};

TEST_P(FfmpegSource, InspectsWithMaskOrderAndFormat) {
    const FfmpegCase& c = GetParam();
    test::TemporaryDirectory dir;
    const auto path = dir / "master.wav";
    run(ffmpeg(c.layout, c.options, path));
    const AudioDescriptor d = AudioSplitter::inspect(path);
    EXPECT_EQ(d.formatLabel(), c.formatLabel);
    EXPECT_EQ(d.sampleRate, 48000.0);
    EXPECT_EQ(d.frames, 4800);
    EXPECT_EQ(d.detectedOrder, Channel::smpte());
    EXPECT_EQ(d.detectionMessage, messageText(Message::detectedByMask));
    EXPECT_FALSE(d.metadataConflict);
    EXPECT_EQ(d.hasBroadcastMetadata, c.broadcast);

    // The service's data bytes are ffmpeg's own samples.
    const auto raw = dir / "raw.bin";
    const std::string codec = c.options[1];
    run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path.string(), "-c:a", codec, "-f", codec.substr(4),
         raw.string()});
    EXPECT_EQ(dataThroughService(path), readAll(raw));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FfmpegSource,
    testing::Values(FfmpegCase{"Pcm24BackSurrounds", "5.1", {"-c:a", "pcm_s24le"}, "24-bit PCM", false},
                    FfmpegCase{"Pcm16SideSurrounds", "5.1(side)", {"-c:a", "pcm_s16le"}, "16-bit PCM", false},
                    FfmpegCase{"Pcm32", "5.1", {"-c:a", "pcm_s32le"}, "32-bit PCM", false},
                    FfmpegCase{"Float32Rf64", "5.1", {"-c:a", "pcm_f32le", "-rf64", "always"}, "32-bit Float", false},
                    FfmpegCase{"Float64", "5.1(side)", {"-c:a", "pcm_f64le"}, "64-bit Float", false},
                    FfmpegCase{"Pcm24WithBext", "5.1", {"-c:a", "pcm_s24le", "-write_bext", "1"}, "24-bit PCM", true},
                    FfmpegCase{"Pcm16Rf64WithBext",
                               "5.1",
                               {"-c:a", "pcm_s16le", "-rf64", "always", "-write_bext", "1"},
                               "16-bit PCM",
                               true}),
    [](const auto& p) { return p.param.name; });

// ffmpeg's own reading of the file's channels: ffprobe's layout name, spelt out by ffmpeg's table
// of layouts ("7.1  FL+FR+FC+LFE+BL+BR+SL+SR"), each name read as the layout's track names are.
// None when ffprobe knows no layout for the file.
std::optional<ChannelOrder> ffmpegOrder(const std::filesystem::path& path, Layout layout) {
    const test::ProcessResult probe = test::runProcess(
        {"ffprobe", "-v", "error", "-show_entries", "stream=channel_layout", "-of", "csv=p=0", path.string()});
    EXPECT_EQ(probe.exitStatus, 0) << probe.err;
    std::string name = probe.out;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) {
        name.pop_back();
    }
    const test::ProcessResult table = test::runProcess({"ffmpeg", "-hide_banner", "-layouts"});
    EXPECT_EQ(table.exitStatus, 0) << table.err;
    std::istringstream lines(table.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string layoutName;
        std::string decomposition;
        if (!(words >> layoutName >> decomposition) || layoutName != name) {
            continue;
        }
        std::vector<std::vector<Channel>> candidates;
        std::istringstream parts(decomposition);
        for (std::string part; std::getline(parts, part, '+');) {
            candidates.push_back(layout.channelsForName(part));
        }
        return layout.resolve(candidates);
    }
    return std::nullopt;
}

struct PeerLayoutCase {
    std::string name;
    std::vector<std::string> command;  // writes the file named by the argument "OUT"
    Layout layout;
    std::optional<ChannelOrder> order;
    Message message;
    bool ffmpegReads = true;  // ffmpeg reads no RIFX
};

class PeerLayoutSource : public testing::TestWithParam<PeerLayoutCase> {};

TEST_P(PeerLayoutSource, DetectsWhatTheWriterMarked) {
    const PeerLayoutCase& c = GetParam();
    test::TemporaryDirectory dir;
    const auto path = dir / "master.wav";
    std::vector<std::string> command = c.command;
    std::ranges::replace(command, std::string("OUT"), path.string());
    run(command);
    const AudioDescriptor d = AudioSplitter::inspect(path);
    EXPECT_EQ(d.layout, c.layout);
    EXPECT_EQ(d.detectedOrder, c.order);
    EXPECT_EQ(d.metadataConflict, false);
    EXPECT_EQ(d.detectionMessage, formatMessage(c.message, {layoutName(c.layout)}));
    // Where ffmpeg itself knows the layout, it reads the same order; a file it knows none of is one
    // without a mask, read in the standard order.
    if (!c.ffmpegReads) {
        return;
    }
    const std::optional<ChannelOrder> peer = ffmpegOrder(path, c.layout);
    if (c.message == Message::detectedByMask) {
        EXPECT_EQ(peer, c.order);
    } else if (c.message == Message::detectedUnmarked) {
        EXPECT_EQ(peer, std::nullopt);
    }
}

std::vector<std::string> ffmpegTone(const std::string& layout, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000:duration=0.05",
                                  "-af",
                                  "pan=" + layout + "|c0=c0|c1=0.5*c0"};
    if (layout == "mono") {
        argv.back() = "pan=mono|c0=c0";
    }
    argv.insert(argv.end(), options.begin(), options.end());
    argv.emplace_back("OUT");
    return argv;
}

// Eight, two or one channel of sine tones from sox, `format` its options before the output.
std::vector<std::string> soxTone(const std::string& channels, const std::vector<std::string>& format) {
    std::vector<std::string> argv{"sox", "-V1", "-n", "-c", channels, "-r", "48000"};
    argv.insert(argv.end(), format.begin(), format.end());
    argv.insert(argv.end(), {"-t", "wav", "OUT", "synth", "0.05", "sine", "300"});
    return argv;
}

constexpr Channel L = Channel::left;
constexpr Channel R = Channel::right;
constexpr Channel C = Channel::center;
constexpr Channel LFE = Channel::lfe;
const ChannelOrder maskOrder71{L,
                               R,
                               C,
                               LFE,
                               Channel::leftRearSurround,
                               Channel::rightRearSurround,
                               Channel::leftSideSurround,
                               Channel::rightSideSurround};

INSTANTIATE_TEST_SUITE_P(
    Tools, PeerLayoutSource,
    testing::Values(
        // ffmpeg writes a plain format chunk, no mask, for 16-bit mono and stereo and an extensible
        // one (0x4, 0x3) from 24 bits on; for 7.1 always 0x63F.
        PeerLayoutCase{"FfmpegMono16", ffmpegTone("mono", {"-c:a", "pcm_s16le"}), Layout::mono, ChannelOrder{C},
                       Message::detectedUnmarked},
        PeerLayoutCase{"FfmpegMono24", ffmpegTone("mono", {"-c:a", "pcm_s24le"}), Layout::mono, ChannelOrder{C},
                       Message::detectedByMask},
        PeerLayoutCase{"FfmpegStereo16WithBext", ffmpegTone("stereo", {"-c:a", "pcm_s16le", "-write_bext", "1"}),
                       Layout::stereo, ChannelOrder{L, R}, Message::detectedUnmarked},
        PeerLayoutCase{"FfmpegStereoFloatRf64", ffmpegTone("stereo", {"-c:a", "pcm_f32le", "-rf64", "always"}),
                       Layout::stereo, ChannelOrder{L, R}, Message::detectedByMask},
        PeerLayoutCase{"FfmpegStereo24", ffmpegTone("stereo", {"-c:a", "pcm_s24le"}), Layout::stereo,
                       ChannelOrder{L, R}, Message::detectedByMask},
        PeerLayoutCase{"FfmpegSevenOne", ffmpegTone("7.1", {"-c:a", "pcm_s24le"}), Layout::sevenPointOne, maskOrder71,
                       Message::detectedByMask},
        PeerLayoutCase{"FfmpegSevenOne16Rf64WithBext",
                       ffmpegTone("7.1", {"-c:a", "pcm_s16le", "-rf64", "always", "-write_bext", "1"}),
                       Layout::sevenPointOne, maskOrder71, Message::detectedByMask},
        PeerLayoutCase{"FfmpegEightChannelsDefault",
                       {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.05", "-ac",
                        "8", "-c:a", "pcm_f64le", "OUT"},
                       Layout::sevenPointOne,
                       maskOrder71,
                       Message::detectedByMask},
        // 7.1 wide (0xFF: front left and right of centre instead of sides) is no 7.1 of ours.
        PeerLayoutCase{"FfmpegSevenOneWide", ffmpegTone("7.1(wide)", {"-c:a", "pcm_s24le"}), Layout::sevenPointOne,
                       std::nullopt, Message::noLabels},
        // sox writes the mask from 24 bits on for one and two channels, and 0x63F for eight.
        PeerLayoutCase{"SoxMono16", soxTone("1", {"-b", "16"}), Layout::mono, ChannelOrder{C},
                       Message::detectedUnmarked},
        PeerLayoutCase{"SoxStereo24", soxTone("2", {"-b", "24"}), Layout::stereo, ChannelOrder{L, R},
                       Message::detectedByMask},
        PeerLayoutCase{"SoxSevenOne24", soxTone("8", {"-b", "24"}), Layout::sevenPointOne, maskOrder71,
                       Message::detectedByMask},
        PeerLayoutCase{"SoxSevenOneRifx16", soxTone("8", {"-B", "-b", "16"}), Layout::sevenPointOne, maskOrder71,
                       Message::detectedByMask, false}),
    [](const auto& p) { return p.param.name; });

test::Told failureOf(const std::filesystem::path& path) {
    return test::toldBy([&] { (void)AudioSplitter::inspect(path); });
}

TEST(FfmpegSource, RefusesWhatIsNoPcmMasterOfALayout) {
    struct Case {
        std::string layout;
        std::string codec;
        test::Told failure;
    };
    const std::vector<Case> cases{
        {"3.0", "pcm_s16le", test::told(Message::unsupportedChannelCount, {"3"})},
        {"quad", "pcm_s16le", test::told(Message::unsupportedChannelCount, {"4"})},
        {"5.0", "pcm_s24le", test::told(Message::unsupportedChannelCount, {"5"})},
        {"7.0", "pcm_s24le", test::told(Message::unsupportedChannelCount, {"7"})},
        {"5.1", "pcm_alaw", test::told(Message::compressed)},
        {"5.1", "pcm_mulaw", test::told(Message::compressed)},
        {"5.1", "pcm_u8", test::told(Message::unsupportedSampleFormat)},
    };
    for (const Case& c : cases) {
        test::TemporaryDirectory dir;
        const auto path = dir / "in.wav";
        // pan fills the first six outputs; the others stay silent.
        run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.05", "-af",
             "pan=" + c.layout + "|c0=c0|c1=c0", "-c:a", c.codec, path.string()});
        EXPECT_EQ(failureOf(path), c.failure) << c.layout << " " << c.codec;
    }
}

struct SoxCase {
    std::string bits;
    std::string encoding;
    std::string formatLabel;
    bool masked;  // sox writes an extensible format chunk (mask 0x3F) for integer PCM only
};

class SoxRifx : public testing::TestWithParam<SoxCase> {};

TEST_P(SoxRifx, ReadsBigEndianContainerAndSamples) {
    const SoxCase& c = GetParam();
    test::TemporaryDirectory dir;
    const auto path = dir / "rifx.wav";
    run({"sox", "-V1",      "-n",          "-B",    "-c",   "6",    "-r",   "44100", "-b",  c.bits,
         "-e",  c.encoding, path.string(), "synth", "0.05", "sine", "300",  "sine",  "500", "sine",
         "700", "sine",     "900",         "sine",  "1100", "sine", "1300", "gain",  "-3"});
    const std::vector<std::uint8_t> bytes = readAll(path);
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<std::uint8_t>{'R', 'I', 'F', 'X'}));
    const AudioDescriptor d = AudioSplitter::inspect(path);
    EXPECT_EQ(d.formatLabel(), c.formatLabel);
    EXPECT_EQ(d.sampleRate, 44100.0);
    EXPECT_EQ(d.frames, 2205);
    EXPECT_EQ(d.detectedOrder, c.masked ? std::optional(Channel::smpte()) : std::nullopt);

    OpenAudioFile file = OpenAudioFile::open(path);
    EXPECT_NE(file.dataFormat().formatFlags & audiofile::formatFlagIsBigEndian, 0u);
    (void)file.close();
    // sox decodes RIFX itself: its big-endian raw output is the data chunk byte for byte.
    const auto raw = dir / "raw.bin";
    run({"sox", "-V1", path.string(), "-B", "-t", "raw", raw.string()});
    EXPECT_EQ(dataThroughService(path), readAll(raw));
}

INSTANTIATE_TEST_SUITE_P(Tools, SoxRifx,
                         testing::Values(SoxCase{"16", "signed-integer", "16-bit PCM", true},
                                         SoxCase{"24", "signed-integer", "24-bit PCM", true},
                                         SoxCase{"32", "signed-integer", "32-bit PCM", true},
                                         SoxCase{"32", "floating-point", "32-bit Float", false},
                                         SoxCase{"64", "floating-point", "64-bit Float", false}),
                         [](const auto& p) { return p.param.encoding.substr(0, 5) + p.param.bits; });

struct SoundfileCase {
    std::string name;
    std::string format;
    std::string subtype;
    std::string endian;
    std::string formatLabel;
    bool masked;  // libsndfile writes an extensible format chunk (mask 0x3F) for these
};

class SoundfileSource : public testing::TestWithParam<SoundfileCase> {};

TEST_P(SoundfileSource, InspectsLibsndfileOutput) {
    const SoundfileCase& c = GetParam();
    const auto python = test::pythonWithSoundfile();
    ASSERT_TRUE(python.has_value())
        << "python3 with soundfile and numpy is missing; scripts/install-deps.sh installs it";
    test::TemporaryDirectory dir;
    const auto path = dir / "sf.wav";
    const std::string script =
        "import sys, numpy, soundfile\n"
        "t = numpy.arange(960) / 48000.0\n"
        "data = numpy.stack([0.1 * (k + 1) * numpy.sin(2 * numpy.pi * 220 * (k + 1) * t) for k in range(6)], axis=1)\n"
        "soundfile.write(sys.argv[1], data, 48000, format=sys.argv[2], subtype=sys.argv[3], endian=sys.argv[4])\n";
    const test::ProcessResult result =
        test::runProcess({python->string(), "-c", script, path.string(), c.format, c.subtype, c.endian});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const AudioDescriptor d = AudioSplitter::inspect(path);
    EXPECT_EQ(d.formatLabel(), c.formatLabel);
    EXPECT_EQ(d.frames, 960);
    EXPECT_EQ(d.detectedOrder, c.masked ? std::optional(Channel::smpte()) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Tools, SoundfileSource,
                         testing::Values(SoundfileCase{"WavPcm24", "WAV", "PCM_24", "FILE", "24-bit PCM", false},
                                         SoundfileCase{"WavexFloat", "WAVEX", "FLOAT", "FILE", "32-bit Float", true},
                                         SoundfileCase{"WavexPcm16", "WAVEX", "PCM_16", "FILE", "16-bit PCM", true},
                                         SoundfileCase{"Rf64Double", "RF64", "DOUBLE", "FILE", "64-bit Float", true},
                                         SoundfileCase{"RifxPcm32", "WAV", "PCM_32", "BIG", "32-bit PCM", false}),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace falbrin
