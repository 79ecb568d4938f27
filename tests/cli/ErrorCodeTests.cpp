// SPDX-License-Identifier: MIT
// The errorCode of each failure the three commands report, from real failing inputs.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "ExportTestSupport.hpp"
#include "Process.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::SampleCoding;
using test::TemporaryDirectory;

using Arguments = std::vector<std::string>;

struct CodeCase {
    const char* name;
    // Prepares the inputs in the folder and returns the command line after the program's name.
    std::function<Arguments(const std::filesystem::path& dir)> prepare;
    const char* code;
    enum Volume { none, small, readOnly } volume = none;  // a tmpfs of its own, which needs root
};

std::string ffmpeg(const std::filesystem::path& out, const std::string& codec, int channels, int rate = 48000) {
    const auto tool = test::requireTool("ffmpeg");
    const auto made =
        test::runProcess({tool.string(), "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                          "-ac", std::to_string(channels), "-ar", std::to_string(rate), "-c:a", codec, out.string()});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return out.string();
}

std::string fiveOne(const std::filesystem::path& path, std::uint32_t mask = 0x3F, const std::string& ixml = {}) {
    auto builder = test::fiveOne(Container::riff, 16, SampleCoding::pcm, mask);
    if (!ixml.empty()) {
        builder.ixml(ixml);
    }
    builder.audio(4800);
    builder.writeTo(path);
    return path.string();
}

std::string folder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path.string();
}

const std::string filmIxml =
    test::ixmlTrackList({{"1", "L"}, {"2", "C"}, {"3", "R"}, {"4", "Ls"}, {"5", "Rs"}, {"6", "LFE"}});

// The value of `key` in a JSON line whose string values hold no escaped quotes.
std::string valueOf(const std::string& line, const std::string& key) {
    const std::string opening = "\"" + key + "\": \"";
    const std::size_t at = line.find(opening);
    if (at == std::string::npos) {
        return "<absent>";
    }
    const std::size_t from = at + opening.size();
    return line.substr(from, line.find('"', from) - from);
}

const std::vector<CodeCase>& codeCases() {
    static const std::vector<CodeCase> cases{
        {"MissingFile",
         [](auto& d) {
             return Arguments{"inspect", "--json", (d / "Missing.wav").string()};
         },
         "missing"},
        {"TextFile",
         [](auto& d) {
             test::writeFile(d / "notes.wav", test::ascii("not a wave file at all"));
             return Arguments{"inspect", "--json", (d / "notes.wav").string()};
         },
         "not-wave"},
        {"QuadBySox",
         [](auto& d) {
             const auto sox = test::requireTool("sox");
             EXPECT_EQ(test::runProcess({sox.string(), "-n", "-r", "48000", "-c", "4", (d / "quad.wav").string(),
                                         "synth", "0.1", "sine", "440"})
                           .exitStatus,
                       0);
             return Arguments{"inspect", "--json", (d / "quad.wav").string()};
         },
         "unsupported-channel-count"},
        {"MuLawByFfmpeg",
         [](auto& d) {
             return Arguments{"inspect", "--json", ffmpeg(d / "mulaw.wav", "pcm_mulaw", 6)};
         },
         "compressed"},
        {"EightBitByFfmpeg",
         [](auto& d) {
             return Arguments{"inspect", "--json", ffmpeg(d / "u8.wav", "pcm_u8", 6)};
         },
         "unsupported-sample-format"},
        {"FolderWithoutWaveFiles",
         [](auto& d) {
             std::filesystem::create_directory(d / "in");
             test::writeFile(d / "in" / "notes.txt", test::ascii("no audio here"));
             return Arguments{"inspect", "--json", (d / "in").string()};
         },
         "no-sources-in-folder"},
        {"NamedPipe",
         [](auto& d) {
             EXPECT_EQ(::mkfifo((d / "pipe.wav").c_str(), 0600), 0);
             return Arguments{"inspect", "--json", (d / "pipe.wav").string()};
         },
         "not-a-file"},
        {"LinkToADevice",
         [](auto& d) {
             std::filesystem::create_symlink("/dev/zero", d / "zero.wav");
             return Arguments{"inspect", "--json", (d / "zero.wav").string()};
         },
         "not-a-file"},
        {"SplitOfALinkToADevice",
         [](auto& d) {
             std::filesystem::create_symlink("/dev/null", d / "null.wav");
             return Arguments{"split", "--json", "--to", folder(d / "out"), (d / "null.wav").string()};
         },
         "not-a-file"},
        {"SplitWithoutMarkings",
         [](auto& d) {
             return Arguments{"split", "--json", "--to", folder(d / "out"), fiveOne(d / "Plain.wav", 0)};
         },
         "no-order"},
        {"SplitWithConflictingMarkings",
         [](auto& d) {
             return Arguments{"split", "--json", "--to", folder(d / "out"), fiveOne(d / "Both.wav", 0x3F, filmIxml)};
         },
         "no-order"},
        {"SplitOfAMono",
         [](auto& d) {
             return Arguments{"split", "--json", "--to", folder(d / "out"), ffmpeg(d / "mono.wav", "pcm_s16le", 1)};
         },
         "mono-split"},
        {"FilmOrderOfAStereo",
         [](auto& d) {
             return Arguments{"radar", "--json", "--order", "film", ffmpeg(d / "stereo.wav", "pcm_s16le", 2)};
         },
         "preset-not-in-layout"},
        {"SplitToMissingFolder",
         [](auto& d) {
             return Arguments{"split", "--json", "--to", (d / "nowhere").string(), fiveOne(d / "M.wav")};
         },
         "missing"},
        {"SplitToAFile",
         [](auto& d) {
             const std::string file = fiveOne(d / "M.wav");
             return Arguments{"split", "--json", "--to", file, file};
         },
         "not-a-folder"},
        {"SplitOfANameTooLongForItsStems",
         [](auto& d) {
             return Arguments{"split", "--json", "--to", folder(d / "out"),
                              fiveOne(d / (std::string(248, 'n') + ".wav"))};
         },
         "output-name-too-long"},
        {"SplitToAFullVolume",
         [](auto& d) {
             // The volume is mounted over d/volume by the test; 64 KB cannot hold 4800 frames six times over.
             return Arguments{"split", "--json", "--to", (d / "volume").string(), fiveOne(d / "M.wav")};
         },
         "no-space", CodeCase::small},
        {"SplitToAReadOnlyVolume",
         [](auto& d) {
             return Arguments{"split", "--json", "--to", (d / "volume").string(), fiveOne(d / "M.wav")};
         },
         "read-only", CodeCase::readOnly},
        {"RadarWithoutMarkings",
         [](auto& d) {
             return Arguments{"radar", "--json", fiveOne(d / "Plain.wav", 0)};
         },
         "radar-no-order"},
        {"RadarBelowEightKilohertz",
         [](auto& d) {
             return Arguments{"radar", "--json", ffmpeg(d / "low.wav", "pcm_s16le", 6, 4000)};
         },
         "radar-sample-rate"},
        {"RadarOntoATakenSvg",
         [](auto& d) {
             test::writeFile(d / "disc.svg", test::ascii("mine"));
             return Arguments{"radar", "--json", "--svg", (d / "disc.svg").string(), fiveOne(d / "M.wav")};
         },
         "svg-exists"},
        {"RadarSvgIntoMissingFolder",
         [](auto& d) {
             return Arguments{"radar", "--json", "--svg", (d / "nowhere" / "disc.svg").string(), fiveOne(d / "M.wav")};
         },
         "svg-write-failed"},
        {"RadarOntoATakenLog",
         [](auto& d) {
             test::writeFile(d / "log.csv", test::ascii("mine"));
             return Arguments{"radar", "--json", "--log", (d / "log.csv").string(), fiveOne(d / "M.wav")};
         },
         "log-exists"},
        {"RadarLogIntoMissingFolder",
         [](auto& d) {
             return Arguments{"radar", "--json", "--log", (d / "nowhere" / "log.csv").string(), fiveOne(d / "M.wav")};
         },
         "log-write-failed"},
    };
    return cases;
}

class ErrorCode : public testing::TestWithParam<CodeCase> {};

TEST_P(ErrorCode, NamesTheFailureInJsonBesideTheMessage) {
    const CodeCase& c = GetParam();
    TemporaryDirectory dir;
    std::optional<test::SmallVolume> volume;
    if (c.volume != CodeCase::none) {
        volume.emplace(64 * 1024);
        if (!volume->mounted() || (c.volume == CodeCase::readOnly && !volume->makeReadOnly())) {
            GTEST_SKIP() << volume->reason();
        }
        std::filesystem::create_symlink(volume->path(), dir / "volume");
    }
    Arguments argv = c.prepare(dir.path());
    argv.insert(argv.begin(), FALBRIN_CLI_PATH);
    const test::ProcessResult result = test::runProcess(argv);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    ASSERT_FALSE(result.out.empty()) << result.err;
    const std::string line = result.out.substr(0, result.out.find('\n'));
    EXPECT_EQ(result.out.size(), line.size() + 1) << "one line: " << result.out;
    EXPECT_EQ(line.rfind("{\"url\": \"", 0), 0u) << line;
    EXPECT_EQ(valueOf(line, "errorCode"), c.code) << line;
    EXPECT_NE(valueOf(line, "error"), "<absent>") << line;
    // Only a file whose order was not detected is told which options give one.
    const bool orderUndetected = std::string(c.code) == "no-order" || std::string(c.code) == "radar-no-order";
    EXPECT_EQ(valueOf(line, "hint").find("--fallback-order") != std::string::npos, orderUndetected) << line;
    EXPECT_EQ(result.err.find("--fallback-order") != std::string::npos, orderUndetected) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorCode, testing::ValuesIn(codeCases()),
                         [](const testing::TestParamInfo<CodeCase>& param) { return std::string(param.param.name); });

TEST(ErrorCode, NoPermissionOnTheDestination) {
    const auto setpriv = test::findOnPath("setpriv");
    if (::geteuid() == 0 && !setpriv) {
        GTEST_SKIP() << "running as root without setpriv to give up the permission overrides";
    }
    TemporaryDirectory dir;
    const std::string out = folder(dir / "locked");
    std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Arguments argv{FALBRIN_CLI_PATH, "split", "--json", "--to", out, fiveOne(dir / "M.wav")};
    if (::geteuid() == 0) {
        // Root meets file permissions only without CAP_DAC_OVERRIDE; a bounding set without it holds across exec.
        argv.insert(argv.begin(), {setpriv->string(), "--bounding-set=-dac_override,-dac_read_search", "--"});
    }
    const test::ProcessResult result = test::runProcess(argv);
    std::filesystem::permissions(out, std::filesystem::perms::owner_all);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(valueOf(result.out, "errorCode"), "no-permission") << result.out;
}

// Scripts learn the codes from the README: a code added to the table must be added there too.
TEST(ErrorCode, EveryCodeOfTheMessageTableIsInTheReadme) {
    std::ifstream file(FALBRIN_README_PATH);
    ASSERT_TRUE(file) << FALBRIN_README_PATH;
    std::ostringstream readme;
    readme << file.rdbuf();
    std::vector<std::string_view> codes;
    for (const Message message : allMessages()) {
        codes.push_back(messageCode(message));
    }
    for (const AudioAction action : allAudioActions()) {
        codes.push_back(actionCode(action));
    }
    for (const std::string_view code : codes) {
        EXPECT_NE(readme.str().find("`" + std::string(code) + "`"), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace falbrin
