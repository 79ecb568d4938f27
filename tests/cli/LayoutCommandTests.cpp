// SPDX-License-Identifier: MIT
// The three commands on masters of every layout written by ffmpeg, and --order / --fallback-order
// against the presets each layout has, run as separate processes. The outputs of split are read
// back by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "Process.hpp"
#include "SpokenTexts.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin {
namespace {

using test::runProcess;
using test::TemporaryDirectory;
using Labels = std::vector<std::string>;

// Runs the built command line program as a child process on WAVE files made for the test, and
// compares its exit status, output and written files with what is expected. The first suite is
// driven by a table of layouts: master() gives the channels distinct amplitudes, so a measured
// peak leads through slotOfPeak() to a source slot, which slotOf() confirms. The second suite runs
// batches of files with order options and checks one JSON line per file plus the error stream.
// ffmpeg makes the masters and, with ffprobe, reads the split files back, so both tools are
// needed.
const std::string cli = FALBRIN_CLI_PATH;

// Half a second of a 997 Hz sine in every channel, source slot k at an amplitude of (k + 1) / 10, so
// that a channel's peak tells which slot it was read from.
std::string master(const std::filesystem::path& path, const std::string& ffmpegLayout, std::size_t channels,
                   const std::string& codec) {
    // aevalsrc takes one expression per channel, separated by a bar. Two channels give
    // 0.100000*sin(997*2*PI*t)|0.200000*sin(997*2*PI*t). Ten channels are the limit, since the
    // tenth already reaches full scale.
    std::string expressions;
    for (std::size_t k = 0; k < channels; ++k) {
        expressions += (k == 0 ? "" : "|") + std::to_string(static_cast<double>(k + 1) / 10) + "*sin(997*2*PI*t)";
    }
    const auto made =
        runProcess({test::requireTool("ffmpeg").string(), "-v", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=" + expressions + ":s=48000:d=0.5:c=" + ffmpegLayout, "-c:a", codec, path.string()});
    // EXPECT instead of ASSERT, because ASSERT leaves with a bare return and this function has to
    // return a string. The caller therefore goes on with the path even when ffmpeg failed.
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return path.string();
}

// 48000 samples a second times the 0.5 s that master() asks for. A change of rate or length there
// has to be followed here and in the duration the radar test expects.
constexpr long long masterFrames = 24000;

/// The slot (0 for the first) whose amplitude a peak of `linear` full scale is.
int slotOfPeak(double linear) { return static_cast<int>(std::lround(linear * 10)) - 1; }

// Writes the list with the spacing the program's JSON uses, so that it can be compared as text: L
// and R become ["L", "R"]. A size above 1 means a label already follows the bracket and a comma is
// due. Nothing is escaped, so labels must be free of quotes and backslashes.
std::string jsonLabels(const Labels& labels) {
    std::string text = "[";
    for (const std::string& label : labels) {
        text += (text.size() > 1 ? ", \"" : "\"") + label + "\"";
    }
    return text + "]";
}

// Without a line break find gives npos, and substr then returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The break that ends the last line adds no empty entry: "a\nb\n" gives two lines, and empty text
// gives none. An empty line in the middle is kept. For a last line without a break the count npos
// - start is far too large, and substr cuts it to what is left.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// One row of the table behind the LayoutCommand tests. slots and listing must hold the same
// labels, differing at most in their order: the size of slots sets how many channels master()
// writes, while the size of listing is the number of files and peaks expected.
struct LayoutCase {
    const char* name;
    const char* ffmpegLayout;
    const char* codec;  // 16-bit stereo gets a plain format chunk from ffmpeg, the others a channel mask
    std::string layout;
    Labels slots;    // what the file's source slots hold, as detected
    Labels listing;  // the layout's channels in listing order
    // The text expected as detectionMessage in the JSON of inspect.
    std::string detection;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Serves as both slots and listing of the 5.1 case, where the two orders agree. It is also why
// only the 7.1 case can tell a mix-up of file order and listing order.
const Labels fiveOneLabels{"L", "R", "C", "LFE", "LS", "RS"};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<LayoutCase>& layoutCases() {
    static const std::vector<LayoutCase> cases{
        {"Mono", "mono", "pcm_s24le", "mono", {"C"}, {"C"}, std::string(messageText(Message::detectedByMask))},
        {"Stereo",
         "stereo",
         "pcm_s16le",
         "stereo",
         {"L", "R"},
         {"L", "R"},
         formatMessage(Message::detectedUnmarked, {layoutName(Layout::stereo)})},
        {"FiveOne", "5.1", "pcm_s24le", "5.1", fiveOneLabels, fiveOneLabels,
         std::string(messageText(Message::detectedByMask))},
        // ffmpeg's 7.1 is the mask 0x63F: the back speakers (rear surrounds) before the side ones.
        {"SevenOne",
         "7.1",
         "pcm_s24le",
         "7.1",
         {"L", "R", "C", "LFE", "LRS", "RRS", "LSS", "RSS"},
         {"L", "R", "C", "LFE", "LSS", "RSS", "LRS", "RRS"},
         std::string(messageText(Message::detectedByMask))},
    };
    return cases;
}

/// The source slot that holds `label` in the case's file.
int slotOf(const LayoutCase& c, const std::string& label) {
    for (std::size_t k = 0; k < c.slots.size(); ++k) {
        if (c.slots[k] == label) {
            return static_cast<int>(k);
        }
    }
    // No slot holds the label. A silent channel also comes out of slotOfPeak() as -1, so the
    // comparison means something only for labels that are in slots.
    return -1;
}

// GoogleTest makes a new fixture object for each test and case, so a test works on a directory and
// master of its own and sees nothing that another one wrote.
class LayoutCommand : public ::testing::TestWithParam<LayoutCase> {
protected:
    TemporaryDirectory dir;
    // Members are initialized in the order they are declared, so dir has to stay above file, whose
    // initializer already uses it. GetParam() can be called here because the parameter is set
    // before the fixture is constructed.
    std::string file = master(dir / "M.wav", GetParam().ffmpegLayout, GetParam().slots.size(), GetParam().codec);
};

TEST_P(LayoutCommand, InspectNamesTheLayoutAndTheDetectedOrderOfItsChannels) {
    const LayoutCase& c = GetParam();
    const auto json = runProcess({cli, "inspect", "--json", file});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    // rfind with position 0 can match only at the start, so a result of 0 means that the output
    // begins with this text.
    EXPECT_EQ(json.out.rfind("{\"url\": \"" + file + "\", \"layout\": \"" + c.layout + "\", \"sampleRate\": 48000,", 0),
              0u)
        << json.out;
    // Here the order is that of the file's slots, not the listing: for 7.1, LRS and RRS come
    // before LSS and RSS.
    EXPECT_NE(json.out.find(", \"detectedOrder\": " + jsonLabels(c.slots) + ", \"detectionMessage\": \"" + c.detection +
                            "\", \"metadataConflict\": false,"),
              std::string::npos)
        << json.out;

    const auto text = runProcess({cli, "inspect", file});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    const std::size_t count = c.listing.size();
    // Mono needs the singular, as in "mono, 1 channel"; 5.1 gives "5.1, 6 channels". The start of
    // the format line is included so that nothing may stand between the two lines.
    EXPECT_NE(text.out.find("\n  layout      " + c.layout + ", " + std::to_string(count) +
                            (count == 1 ? " channel" : " channels") + "\n  format      "),
              std::string::npos)
        << text.out;
}

TEST_P(LayoutCommand, SplitWritesOneMonoFilePerChannelInListingOrder) {
    const LayoutCase& c = GetParam();
    const auto out = dir / "out";
    std::filesystem::create_directory(out);
    const auto result = runProcess({cli, "split", "--json", "--to", out.string(), file});
    // A mono file has nothing to split. The command has to fail with its own error code and leave
    // the output folder empty, and the checks of written files below do not apply.
    if (c.listing.size() == 1) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(firstLine(result.out), "{\"url\": \"" + file + "\", \"error\": \"" +
                                             std::string(messageText(Message::monoSplit)) +
                                             "\", \"errorCode\": \"mono-split\"}");
        EXPECT_TRUE(std::filesystem::is_empty(out));
        return;
    }
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto stems = out / "M_stems";
    std::string files;
    // The paths are expected in listing order, so for 7.1 M.LSS.wav comes before M.LRS.wav
    // although the source holds them the other way round.
    for (const std::string& label : c.listing) {
        files += (files.empty() ? "\"" : ", \"") + (stems / ("M." + label + ".wav")).string() + "\"";
    }
    EXPECT_EQ(firstLine(result.out), "{\"url\": \"" + file + "\", \"layout\": \"" + c.layout + "\", \"directory\": \"" +
                                         stems.string() + "\", \"files\": [" + files +
                                         "], \"frames\": " + std::to_string(masterFrames) +
                                         ", \"order\": " + jsonLabels(c.slots) + ", \"orderSource\": \"detected\"}");
    // Counting the folder's entries catches a leftover or extra file that the list in the JSON
    // would not show. The empty braces become a default directory_iterator, which is the end of
    // the iteration.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(stems), {})),
              c.listing.size());

    const std::string ffprobe = test::requireTool("ffprobe").string();
    const std::string ffmpeg = test::requireTool("ffmpeg").string();
    for (const std::string& label : c.listing) {
        SCOPED_TRACE(label);
        const std::string path = (stems / ("M." + label + ".wav")).string();
        // ffprobe counts duration_ts in the stream's time base, one sample for a WAVE file, so it
        // equals the number of frames.
        const auto probed = runProcess({ffprobe, "-v", "error", "-show_entries", "stream=channels,duration_ts", "-of",
                                        "default=noprint_wrappers=1", path});
        EXPECT_EQ(probed.out, "channels=1\nduration_ts=" + std::to_string(masterFrames) + "\n") << probed.err;
        // ffmpeg decodes the file to 16-bit samples; their peak names the source slot it came from.
        const auto decoded = runProcess({ffmpeg, "-v", "error", "-i", path, "-f", "s16le", "-"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
        int peak = 0;
        // Two bytes make one sample, the low one first. The casts to uint8_t keep a negative char
        // from spilling into the upper bits, and int16_t restores the sign: CD 0C is 0x0CCD, or
        // 3277. The absolute value is taken as int, where that of -32768 still fits.
        for (std::size_t i = 0; i + 1 < decoded.out.size(); i += 2) {
            const auto low = static_cast<std::uint8_t>(decoded.out[i]);
            const auto high = static_cast<std::uint8_t>(decoded.out[i + 1]);
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(low | (high << 8)))));
        }
        EXPECT_EQ(decoded.out.size(), static_cast<std::size_t>(2 * masterFrames));
        // Amplitudes lie a tenth apart, so rounding absorbs the small errors of 16-bit samples.
        // For LSS of 7.1 the amplitude is 0.7 and the peak about 22938; divided by 32768 and
        // multiplied by 10 that rounds to 7, which is slot 6.
        EXPECT_EQ(slotOfPeak(peak / 32768.0), slotOf(c, label)) << peak;
    }
}

TEST_P(LayoutCommand, RadarGivesThePeaksOfEveryChannelInListingOrder) {
    const LayoutCase& c = GetParam();
    const auto result = runProcess({cli, "radar", "--json", file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.rfind("{\"url\": \"" + file + "\", \"layout\": \"" + c.layout + "\", \"duration\": 0.5,", 0),
              0u)
        << result.out.substr(0, 200);
    EXPECT_NE(result.out.find(", \"order\": " + jsonLabels(c.slots) + ", \"orderSource\": \"detected\", \"ebu\": "),
              std::string::npos)
        << result.out;
    // The raw string needs the delimiter re because the pattern itself contains a closing
    // parenthesis followed by a quote, which would end a plain one. Group 1 is the label and group
    // 3 the sample peak; the true peak has to be a number but is not compared.
    const std::regex peaks(R"re(\{"label": "([A-Z]+)", "truePeak": (-?[0-9.]+), "samplePeak": (-?[0-9.]+)\})re");
    Labels labels;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), peaks); it != std::sregex_iterator();
         ++it) {
        const std::string label = (*it)[1];
        labels.push_back(label);
        // Turns decibels back into a linear peak: -20 gives 0.1 and slot 0, about -6.02 gives 0.5
        // and slot 4.
        EXPECT_EQ(slotOfPeak(std::pow(10.0, std::stod((*it)[3]) / 20)), slotOf(c, label)) << it->str();
    }
    // Comparing the whole list also fails when the pattern matched nothing, in which case the loop
    // above checked nothing.
    EXPECT_EQ(labels, c.listing) << result.out;

    const auto text = runProcess({cli, "radar", file});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("\n  layout " + c.layout + ", "), std::string::npos) << text.out;
}

// The case's name becomes the end of the test's name, so it must be unique in the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutCommand, ::testing::ValuesIn(layoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

// ---- The order options per layout ----------------------------------------------------------------

// What one file of a batch ends with: the order used and where it came from, or the failure.
struct FileOutcome {
    // A key of the sources map in the test below, and the file's name in the temporary directory.
    std::string file;
    Labels order;  // empty for a failure
    std::string orderSource;
    test::Told failure;
};

FileOutcome worked(std::string file, Labels order, std::string source) {
    return {std::move(file), std::move(order), std::move(source), {}};
}
// Leaves the order empty, which is the mark by which the test tells a failure from a success.
FileOutcome failed(std::string file, test::Told failure) { return {std::move(file), {}, {}, std::move(failure)}; }

struct OrderCase {
    const char* name;
    // The command has to come first, since the test looks at the front element to decide whether
    // to add --to.
    std::vector<std::string> options;  // the command and its options, before the files
    int status;
    // Both the order of the files on the command line and the order in which their output lines
    // are expected.
    std::vector<FileOutcome> files;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

const Labels film{"L", "C", "R", "LS", "RS", "LFE"};
const Labels sevenOneSmpte{"L", "R", "C", "LFE", "LRS", "RRS", "LSS", "RSS"};

// The message is filled with the layout, the preset asked for and the preset the layout does have.
const test::Told stereoHasNoFilm =
    test::told(Message::presetNotInLayout, {layoutName(Layout::stereo), "film", "smpte"});

class OrderOptionsPerLayout : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderOptionsPerLayout, APresetALayoutLacksFailsThatFileAloneUnlessItDecidesNothing) {
    const OrderCase& c = GetParam();
    TemporaryDirectory dir;
    // The map holds functions rather than files, so a case writes just the sources it names.
    const std::map<std::string, std::function<void(const std::filesystem::path&)>> sources{
        {"five.wav", [](const auto& path) { master(path, "5.1", 6, "pcm_s24le"); }},
        {"seven.wav", [](const auto& path) { master(path, "7.1", 8, "pcm_s24le"); }},
        {"stereo.wav", [](const auto& path) { master(path, "stereo", 2, "pcm_s16le"); }},
        {"mono.wav", [](const auto& path) { master(path, "mono", 1, "pcm_s16le"); }},
        {"unmarked-five.wav",
         [](const auto& path) {
             test::fiveOne(test::Container::riff, 16, test::SampleCoding::pcm, 0).audio(4800).writeTo(path);
         }},
        // Its track names say R L, which no reader takes for a stereo file without them.
        {"disagreeing-stereo.wav",
         [](const auto& path) {
             test::WaveBuilder()
                 .fmt(2, 48000, 16)
                 .ixml(test::ixmlTrackList({{"1", "R"}, {"2", "L"}}))
                 .audio(4800)
                 .writeTo(path);
         }},
    };
    std::vector<std::string> argv{cli};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("--json");
    if (c.options.front() == "split") {
        argv.insert(argv.end(), {"--to", dir.path().string()});
    }
    // The file is written before its path joins the arguments. A name missing from the map makes
    // at() throw, which fails the test.
    for (const FileOutcome& f : c.files) {
        sources.at(f.file)(dir / f.file);
        argv.push_back((dir / f.file).string());
    }
    const auto result = runProcess(argv);
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    const std::vector<std::string> out = lines(result.out);
    // ASSERT, because the loop below indexes out by the position in c.files and would read past
    // its end if lines were missing.
    ASSERT_EQ(out.size(), c.files.size()) << result.out;
    std::string errors;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const FileOutcome& f = c.files[i];
        SCOPED_TRACE(f.file);
        const std::string path = (dir / f.file).string();
        if (f.order.empty()) {
            EXPECT_EQ(out[i], "{\"url\": \"" + path + "\", \"error\": \"" + f.failure.text + "\", \"errorCode\": \"" +
                                  f.failure.code + "\"}");
            // The JSON line carries the failure's text and code, while the error stream gets its
            // spoken form behind the path. Both are expected for the same file.
            errors += path + ": " + test::spoken(f.failure) + "\n";
        } else {
            EXPECT_NE(out[i].find("\"order\": " + jsonLabels(f.order) + ", \"orderSource\": \"" + f.orderSource + "\""),
                      std::string::npos)
                << out[i].substr(0, 600);
        }
    }
    // The whole stream is compared, so a file that worked must add nothing to it, and a batch
    // without failures must leave it empty.
    EXPECT_EQ(result.err, errors);
}

// The film batches put the stereo file once after and once before the 5.1 file, so a failure may
// neither undo the earlier result nor stop the later one; the status is 1 either way. They also
// cover both spellings, --order film and --order=film. For mono with film the expected failure is
// the one about splitting, not the one about the missing preset.
INSTANTIATE_TEST_SUITE_P(
    Batches, OrderOptionsPerLayout,
    ::testing::Values(OrderCase{"SplitFilmOfAStereoBesideA51",
                                {"split", "--order", "film"},
                                1,
                                {worked("five.wav", film, "fixed"), failed("stereo.wav", stereoHasNoFilm)}},
                      OrderCase{"RadarFilmOfAStereoBesideA51",
                                {"radar", "--order=film"},
                                1,
                                {failed("stereo.wav", stereoHasNoFilm), worked("five.wav", film, "fixed")}},
                      // A stereo file always has its order, so the fallback never decides it.
                      OrderCase{"SplitFallbackFilmOfAStereoAndAnUnmarked51",
                                {"split", "--fallback-order", "film"},
                                0,
                                {worked("unmarked-five.wav", film, "fallback"),
                                 worked("stereo.wav", {"L", "R"}, "detected")}},
                      OrderCase{"RadarFallbackFilmOfAStereoWhoseMarkingsDisagree",
                                {"radar", "--fallback-order", "film"},
                                0,
                                {worked("disagreeing-stereo.wav", {"L", "R"}, "fallback")}},
                      OrderCase{"RadarSmpteOfEveryLayout",
                                {"radar", "--order", "smpte"},
                                0,
                                {worked("seven.wav", sevenOneSmpte, "fixed"), worked("stereo.wav", {"L", "R"}, "fixed"),
                                 worked("mono.wav", {"C"}, "fixed")}},
                      OrderCase{"SplitFilmOfAMonoTellsThatItHasNothingToSplit",
                                {"split", "--order", "film"},
                                1,
                                {failed("mono.wav", test::told(Message::monoSplit))}}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace falbrin
