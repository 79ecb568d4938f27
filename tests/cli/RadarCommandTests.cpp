// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sched.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLineTexts.hpp"
#include "Process.hpp"
#include "SpokenTexts.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/report/RadarSvg.hpp"
#include "falbrin/report/SvgCanvas.hpp"

namespace {

using falbrin::FileRadar;
using falbrin::test::TemporaryDirectory;

std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

/// The texts of the <text> elements, in document order.
std::vector<std::string> texts(const std::string& svg) {
    std::vector<std::string> out;
    const std::regex element("<text[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

FileRadar flatRadar(float level) {
    FileRadar r;
    r.id = "X";
    r.columns.fill(level);
    r.momentary = level;
    return r;
}

// ---- The disc as SVG ---------------------------------------------------------------------------

struct DiscCase {
    const char* what;
    double width, height;
    int target;
    std::vector<std::string> figures;
    std::size_t polygons;  // wedges of columns at -23 LUFS plus 100 meter segments; 0 for no disc
};

class RadarDiscSvg : public ::testing::TestWithParam<DiscCase> {};

TEST_P(RadarDiscSvg, DrawsTheDiscItsScaleFiguresAndTheCentreMark) {
    const DiscCase& c = GetParam();
    const std::string svg = falbrin::report::radarSvg(flatRadar(-23), c.target, 2, c.width, c.height);
    std::vector<std::string> expected = c.figures;
    expected.push_back("S");
    EXPECT_EQ(texts(svg), expected) << c.what;
    const bool painted = c.polygons > 0;
    EXPECT_EQ(countOf(svg, "<ellipse"), painted ? 5u : 0u) << c.what;
    EXPECT_EQ(countOf(svg, "<line"), painted ? 12u : 0u) << c.what;
    EXPECT_EQ(countOf(svg, "<polygon"), c.polygons) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RadarDiscSvg,
    ::testing::Values(DiscCase{"small disc, r 83", 300, 200, -23, {"-59", "-41", "-23", "-5"}, 100 + 3 * 360},
                      DiscCase{"large disc, r 148",
                               400,
                               330,
                               -14,
                               {"-50", "-44", "-38", "-32", "-26", "-20", "-14", "-8", "-2", "4"},
                               100 + 2 * 360},
                      DiscCase{"radius 3 paints no disc", 50, 200, -23, {"-59", "-41", "-23", "-5"}, 0}));

TEST(RadarDiscSvg, PlacesFiguresAroundTheMeterAndTheMarkAtTheCentre) {
    const std::string svg = falbrin::report::radarSvg(flatRadar(-23), -23, 2, 400, 330);
    // r = 148: the figure for the target stands straight above the centre at r + 11, large type,
    // its baseline 0.346 em below that point because renderers do not all honour dominant-baseline.
    EXPECT_NE(svg.find("<text x=\"200\" y=\"10.498\" text-anchor=\"middle\" "
                       "font-family=\"ui-monospace, monospace\" font-size=\"13\" fill=\"#121212\">-23</text>"),
              std::string::npos);
    EXPECT_NE(svg.find("x=\"200\" y=\"169.498\""), std::string::npos);
    EXPECT_NE(svg.find("font-weight=\"600\" fill=\"#121212\">S</text>"), std::string::npos);
    EXPECT_EQ(svg.find("dominant-baseline"), std::string::npos);
    // The panel colour under everything, so the dark figures show on any viewer.
    EXPECT_NE(svg.find("viewBox=\"0 0 400 330\">\n<rect width=\"400\" height=\"330\" fill=\"#A5A5A5\"/>\n"),
              std::string::npos);
}

TEST(SvgCanvas, RestoresColoursAndLineWidthSavedBeforeTheDrawing) {
    falbrin::report::SvgCanvas svg(10, 10);
    const FalbrinCanvas& c = svg.canvas();
    c.setStrokeColor(c.context, 1, 0, 0, 1);
    c.setLineWidth(c.context, 3);
    c.save(c.context);
    c.setStrokeColor(c.context, 0, 0, 1, 0.5);
    c.setLineWidth(c.context, 0.7);
    c.strokeSegment(c.context, {0, 0}, {1, 1});
    c.restore(c.context);
    c.strokeSegment(c.context, {0, 0}, {2, 2});
    const std::string doc = svg.document();
    EXPECT_NE(doc.find("stroke=\"#0000FF\" stroke-opacity=\"0.5\" stroke-width=\"0.7\""), std::string::npos);
    EXPECT_NE(doc.find("x2=\"2\" y2=\"2\" fill=\"none\" stroke=\"#FF0000\" stroke-width=\"3\""), std::string::npos);
}

// ---- The command ---------------------------------------------------------------------------------

using falbrin::test::ProcessResult;
using falbrin::test::runProcess;

const std::string cli = FALBRIN_CLI_PATH;

std::string makeTone(const TemporaryDirectory& dir, const char* name, double seconds) {
    const std::string path = (dir / name).string();
    const ProcessResult r =
        runProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=0.5*sin(997*2*PI*t)|0|0|0|0|0:s=48000:d=" + std::to_string(seconds) + ":c=5.1", "-c:a",
                    "pcm_s24le", path});
    EXPECT_EQ(r.exitStatus, 0) << "ffmpeg must be installed: " << r.err;
    return path;
}

/// Half an hour of sparse silence: long enough to be still being analysed when the test acts.
std::string makeLongSilence(const TemporaryDirectory& dir) {
    auto builder = falbrin::test::fiveOne(falbrin::test::Container::riff, 16);
    builder.silence(48000ull * 1800 * 12);
    const std::string path = (dir / "long.wav").string();
    builder.writeTo(path);
    return path;
}

TEST(RadarCommand, PrintsOneJsonObjectPerFileThatAStandardParserReads) {
    TemporaryDirectory dir;
    const std::string tone = makeTone(dir, "tone.wav", 5);
    const std::string brief = makeTone(dir, "brief.wav", 0.2);
    const ProcessResult r = runProcess({cli, "radar", "--json", tone, brief});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::ofstream(dir / "out.json") << r.out;
    const std::string check =
        "import json, sys\n"
        "lines = open(sys.argv[1]).read().splitlines()\n"
        "assert len(lines) == 2, lines\n"
        "a, b = (json.loads(l) for l in lines)\n"
        "keys = ['url', 'layout', 'duration', 'integrated', 'range', 'momentary', 'hasShortTerm', 'columns',"
        " 'order', 'orderSource', 'ebu']\n"
        "assert list(a) == keys and list(b) == keys, (list(a), list(b))\n"
        "assert a['layout'] == '5.1' and b['layout'] == '5.1'\n"
        "assert a['url'] == sys.argv[2] and a['duration'] == 5\n"
        "assert a['order'] == ['L', 'R', 'C', 'LFE', 'LS', 'RS'] and a['orderSource'] == 'detected', a['order']\n"
        "assert abs(a['momentary'] + 9.04) < 0.02 and a['hasShortTerm'] is True\n"
        "assert len(a['columns']) == 360 and a['columns'][0] is None and abs(a['columns'][359] + 9.04) < 0.02\n"
        "assert b['integrated'] is None and b['range'] is None and b['momentary'] is None\n"
        "assert b['hasShortTerm'] is False and b['columns'] == [None] * 360\n";
    std::ofstream(dir / "check.py") << check;
    const ProcessResult parsed =
        runProcess({"python3", (dir / "check.py").string(), (dir / "out.json").string(), tone});
    EXPECT_EQ(parsed.exitStatus, 0) << parsed.err << "\n" << r.out.substr(0, 400);
}

TEST(RadarCommand, WritesTheDiscAsSvg) {
    TemporaryDirectory dir;
    const std::string tone = makeTone(dir, "tone.wav", 4);
    const std::string svgPath = (dir / "disc.svg").string();
    const ProcessResult r = runProcess({cli, "radar", "--svg", svgPath, "--target", "-14", "--resolution", "0", tone});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::string svg = readText(svgPath);
    EXPECT_EQ(texts(svg).front(), "-50");
    EXPECT_EQ(countOf(svg, "<ellipse"), 5u);
    EXPECT_NE(r.out.find(", momentary -9.0 LUFS, duration 4.000 s\n"), std::string::npos) << r.out;
    // The radar's own integrated loudness is labelled apart from the BS.1770 one on the EBU line.
    EXPECT_NE(r.out.find("\n  radar integrated "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  EBU integrated "), std::string::npos) << r.out;
    // Only the disc is left in the folder: no partial file beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"disc.svg", "tone.wav"}));
}

TEST(RadarCommand, NeverReplacesWhatStandsUnderAnSvgName) {
    TemporaryDirectory dir;
    const std::string tone = makeTone(dir, "tone.wav", 3);
    // Two files into OUT-1.svg and OUT-2.svg: the first name is taken by a file, then by a dangling link.
    std::ofstream(dir / "disc-1.svg") << "mine";
    const ProcessResult taken = runProcess({cli, "radar", "--svg", (dir / "disc.svg").string(), tone, tone});
    EXPECT_EQ(taken.exitStatus, 1);
    EXPECT_EQ(readText(dir / "disc-1.svg"), "mine");
    EXPECT_NE(taken.err.find(tone + ": " +
                             falbrin::test::spoken(
                                 falbrin::test::told(falbrin::Message::svgExists, {(dir / "disc-1.svg").string()}))),
              std::string::npos)
        << taken.err;
    EXPECT_NE(readText(dir / "disc-2.svg").find("</svg>"), std::string::npos);  // the other file is written

    std::filesystem::remove(dir / "disc-1.svg");
    std::filesystem::create_symlink(dir / "elsewhere.svg", dir / "disc-1.svg");
    std::filesystem::remove(dir / "disc-2.svg");
    const ProcessResult dangling = runProcess({cli, "radar", "--svg", (dir / "disc.svg").string(), tone, tone});
    EXPECT_EQ(dangling.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.svg"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "disc-1.svg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "disc-2.svg"));
}

TEST(RadarCommand, ReportsAFailingFileAndStillAnalysesTheOthers) {
    TemporaryDirectory dir;
    const std::string tone = makeTone(dir, "tone.wav", 3);
    const std::string missing = (dir / "missing.wav").string();
    const ProcessResult r = runProcess({cli, "radar", "--json", missing, tone});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out.rfind("{\"url\": \"" + missing + "\", \"error\": ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"hasShortTerm\": true"), std::string::npos);
    EXPECT_EQ(r.err.rfind(missing + ": ", 0), 0u) << r.err;
}

TEST(RadarCommand, FileWithoutADetectedOrderNeedsAnExplicitOne) {
    TemporaryDirectory dir;
    auto builder = falbrin::test::fiveOne(falbrin::test::Container::riff, 16, falbrin::test::SampleCoding::pcm, 0);
    builder.silence(48000 * 12);
    const std::string path = (dir / "plain.wav").string();
    builder.writeTo(path);
    const ProcessResult automatic = runProcess({cli, "radar", path});
    EXPECT_EQ(automatic.exitStatus, 1);
    EXPECT_NE(automatic.err.find(path + ": " +
                                 falbrin::test::spoken(falbrin::test::told(falbrin::Message::radarNoOrder, {"六"})) +
                                 " " + std::string(falbrin::test::cliText::orderHint) + "\n"),
              std::string::npos)
        << automatic.err;
    const ProcessResult film = runProcess({cli, "radar", "--order", "film", path});
    EXPECT_EQ(film.exitStatus, 0) << film.err;
}

// Three seconds of 16-bit 48 kHz audio without order markings: a 997 Hz sine at half scale in
// source slot 6 alone, which SMPTE reads as RS and film as the LFE that loudness leaves out.
std::string writeUnmarkedToneInSlotSix(const TemporaryDirectory& dir) {
    falbrin::test::Bytes samples;
    for (int n = 0; n < 48000 * 3; ++n) {
        const auto tone = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * M_PI * 997 * n / 48000.0)));
        for (int slot = 0; slot < 6; ++slot) {
            const auto value = static_cast<std::uint16_t>(slot == 5 ? tone : 0);
            samples.push_back(static_cast<std::uint8_t>(value & 0xFF));
            samples.push_back(static_cast<std::uint8_t>(value >> 8));
        }
    }
    const std::string path = (dir / "unmarked.wav").string();
    falbrin::test::fiveOne(falbrin::test::Container::riff, 16, falbrin::test::SampleCoding::pcm, 0)
        .data(samples)
        .writeTo(path);
    return path;
}

// The top-level integrated loudness of a radar JSON line, or "null".
std::string integratedOf(const std::string& line) {
    const std::string key = "\"integrated\": ";
    const std::size_t start = line.find(key) + key.size();
    return line.substr(start, line.find(',', start) - start);
}

TEST(RadarCommand, TheFallbackOrderIsTheOneTheUndetectedFileIsMeasuredIn) {
    TemporaryDirectory dir;
    const std::string path = writeUnmarkedToneInSlotSix(dir);
    const ProcessResult smpte = runProcess({cli, "radar", "--json", "--fallback-order", "smpte", path});
    ASSERT_EQ(smpte.exitStatus, 0) << smpte.err;
    EXPECT_NE(
        smpte.out.find("\"order\": [\"L\", \"R\", \"C\", \"LFE\", \"LS\", \"RS\"], \"orderSource\": \"fallback\""),
        std::string::npos)
        << smpte.out.substr(0, 300);
    // A sine at -6.02 dBFS in a surround channel (weight 1.41): -6.02 - 3.01 + 1.5 = -7.5 LUFS.
    EXPECT_NEAR(std::stod(integratedOf(smpte.out)), -7.5, 0.2) << integratedOf(smpte.out);

    const ProcessResult film = runProcess({cli, "radar", "--json", "--fallback-order", "film", path});
    ASSERT_EQ(film.exitStatus, 0) << film.err;
    EXPECT_NE(film.out.find("\"orderSource\": \"fallback\""), std::string::npos);
    EXPECT_EQ(integratedOf(film.out), "null");  // only the LFE sounds, and it does not count
}

TEST(RadarCommand, InterruptCancelsTheRunningAnalysisAndExitsWith130) {
    TemporaryDirectory dir;
    const std::string tone = makeTone(dir, "tone.wav", 0.5);
    const std::string longFile = makeLongSilence(dir);

    falbrin::test::RunningProcess child({cli, "radar", "--json", "--jobs", "1", tone, longFile});
    // The first file's line shows the command is running (its handler is in place) and on the second.
    const std::string firstLine = child.readLine().value_or("");
    ASSERT_TRUE(child.signal(SIGINT));
    const ProcessResult r = child.wait();
    ASSERT_EQ(r.endingSignal, 0);
    EXPECT_EQ(r.exitStatus, 130);
    const std::string& rest = r.out;
    EXPECT_NE(firstLine.find("\"hasShortTerm\""), std::string::npos) << firstLine;
    EXPECT_EQ(rest.find("\"columns\""), std::string::npos) << rest;
}

TEST(RadarCommand, AClosedStandardOutputStopsTheRemainingAnalysesAndExitsWith1) {
    // As `falbrin-cli radar --json … | head -n1`: the reader goes after the first file's line, while
    // half an hour of silence is being analysed and one more file waits. Only the first file's disc
    // may be drawn.
    TemporaryDirectory dir;
    const std::string tone = makeTone(dir, "tone.wav", 0.5);
    const std::string longFile = makeLongSilence(dir);
    const std::string svg = (dir / "disc.svg").string();

    falbrin::test::RunningProcess child({cli, "radar", "--json", "--jobs", "1", "--svg", svg, tone, longFile, tone});
    const std::string firstLine = child.readLine().value_or("");
    EXPECT_NE(firstLine.find("\"hasShortTerm\""), std::string::npos) << firstLine;
    child.closeOutput();
    const ProcessResult r = child.wait();
    ASSERT_EQ(r.endingSignal, 0) << "killed by SIGPIPE";
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_NE(r.err.find(falbrin::test::cliText::lostOutputAnalysesCancelled), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "disc-1.svg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "disc-2.svg")) << "the long file was analysed to its end";
    EXPECT_FALSE(std::filesystem::exists(dir / "disc-3.svg")) << "the file after it was analysed";
}

// ---- Threads and cores ----------------------------------------------------------------------------

/// The first `count` cores this test may run on, as taskset takes them ("0,1"); none when fewer.
std::optional<std::string> firstCores(int count) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
        return std::nullopt;
    }
    std::string list;
    int found = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && found < count; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) {
            list += (found++ == 0 ? "" : ",") + std::to_string(cpu);
        }
    }
    return found == count ? std::optional(list) : std::nullopt;
}

/// Runs `radar ARGUMENTS` confined to `cores` under strace and counts the threads it starts: the
/// job threads, the interrupt watcher and each file's meter threads beside the reading one.
class RadarThreads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!falbrin::test::findOnPath("strace") || !falbrin::test::findOnPath("taskset")) {
            GTEST_SKIP() << "strace or taskset is not installed";
        }
        if (runProcess({"strace", "-qq", "-o", "/dev/null", "true"}).exitStatus != 0) {
            GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted)";
        }
        for (int i = 0; i < 3; ++i) {
            const std::string path = (dir / ("take" + std::to_string(i) + ".wav")).string();
            falbrin::test::fiveOne(falbrin::test::Container::riff, 16).audio(48000).writeTo(path);
            files.push_back(path);
        }
    }

    int threadsStarted(const std::string& cores, const std::vector<std::string>& arguments) const {
        const std::string trace = (dir / "trace").string();
        std::vector<std::string> argv{"taskset", "-c", cores};
        const std::vector<std::string> strace = falbrin::test::straceCommand();
        argv.insert(argv.end(), strace.begin(), strace.end());
        argv.insert(argv.end(), {"-f", "-qq", "-e", "trace=clone,clone3", "-o", trace, cli, "radar", "-q", "--json"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProcessResult run = runProcess(argv);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // A call cut short by another thread's is printed with its flags first, then "resumed".
        return static_cast<int>(countOf(readText(trace), "CLONE_THREAD"));
    }

    [[nodiscard]] std::vector<std::string> firstFiles(std::size_t count, std::vector<std::string> before = {}) const {
        before.insert(before.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
        return before;
    }

    TemporaryDirectory dir;
    std::vector<std::string> files;
};

TEST_F(RadarThreads, TheDefaultJobsAreTheCoresTheCommandMayRunOn) {
    for (const int count : {1, 2}) {
        SCOPED_TRACE(std::to_string(count) + " cores");
        const std::optional<std::string> cores = firstCores(count);
        if (!cores) {
            GTEST_SKIP() << "this test may run on fewer than " << count << " cores";
        }
        // One file more than the cores, so that more jobs than cores would start another thread.
        const auto taken = static_cast<std::size_t>(count + 1);
        EXPECT_EQ(threadsStarted(*cores, firstFiles(taken)),
                  threadsStarted(*cores, firstFiles(taken, {"--jobs", std::to_string(count)})));
    }
}

TEST_F(RadarThreads, EachFilesMeterTakesTheCoresItsJobHasToItself) {
    const std::optional<std::string> one = firstCores(1);
    const std::optional<std::string> two = firstCores(2);
    const std::optional<std::string> four = firstCores(4);
    if (!one || !two || !four) {
        GTEST_SKIP() << "this test may run on fewer than 4 cores";
    }
    // What a second core gives one file analysed alone, each of two files side by side gains when
    // the two jobs have four cores rather than two.
    const int alone =
        threadsStarted(*two, firstFiles(1, {"--jobs", "1"})) - threadsStarted(*one, firstFiles(1, {"--jobs", "1"}));
    const int pair =
        threadsStarted(*four, firstFiles(2, {"--jobs", "2"})) - threadsStarted(*two, firstFiles(2, {"--jobs", "2"}));
    EXPECT_GT(alone, 0);
    EXPECT_EQ(pair, 2 * alone);
}

}  // namespace
