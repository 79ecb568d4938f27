// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CommandLineTexts.hpp"
#include "ExportTestSupport.hpp"
#include "Process.hpp"
#include "SpokenTexts.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::runProcess;
using test::TemporaryDirectory;

const std::string cli = FALBRIN_CLI_PATH;

std::filesystem::path writeFiveOne(const std::filesystem::path& path, std::uint32_t frames) {
    auto builder = test::fiveOne(Container::riff, 24);
    builder.audio(frames);
    builder.writeTo(path);
    return path;
}

std::string expectedJson(const std::filesystem::path& source, const std::filesystem::path& folder,
                         const std::string& base, long long frames) {
    std::string files;
    for (const char* channel : {"L", "R", "C", "LFE", "LS", "RS"}) {
        if (!files.empty()) {
            files += ",";
        }
        files += "\"" + (folder / (base + "." + channel + ".wav")).string() + "\"";
    }
    return "{\"url\":\"" + source.string() + "\",\"layout\":\"5.1\",\"directory\":\"" + folder.string() +
           "\",\"files\":[" + files + "],\"frames\":" + std::to_string(frames) +
           ",\"order\":[\"L\",\"C\",\"R\",\"LS\",\"RS\",\"LFE\"],\"orderSource\":\"fixed\"}";
}

/// Removes the spaces after separators, so that the check does not depend on the writer's spacing.
std::string compact(const std::string& json) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char ch = json[i];
        if (ch == '"' && (i == 0 || json[i - 1] != '\\')) {
            inString = !inString;
        }
        if (!inString && (ch == ' ' || ch == '\n')) {
            continue;
        }
        out += ch;
    }
    return out;
}

TEST(SplitCommand, PrintsOneJsonLinePerFileInArgumentOrder) {
    TemporaryDirectory folder;
    const auto a = writeFiveOne(folder / "A.wav", 1000);
    const auto b = writeFiveOne(folder / "B.wav", 70000);
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    const auto result =
        runProcess({cli, "split", "--json", "--order", "film", "--to", target.string(), a.string(), b.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const auto newline = result.out.find('\n');
    ASSERT_NE(newline, std::string::npos) << result.out;
    EXPECT_EQ(compact(result.out.substr(0, newline)), expectedJson(a, target / "A_stems", "A", 1000));
    EXPECT_EQ(compact(result.out.substr(newline + 1)), expectedJson(b, target / "B_stems", "B", 70000));
    EXPECT_EQ(result.err, "");  // no progress bar when standard error is not a terminal
}

TEST(SplitCommand, ReportsEachFailureAndExitsWithOne) {
    TemporaryDirectory folder;
    const auto good = writeFiveOne(folder / "Good.wav", 10);
    test::writeFile(folder / "Bad.wav", test::ascii("not a wave file at all"));
    // No order witness: the automatic order is unknown, so the split refuses it.
    auto unmarked = test::fiveOne(Container::riff, 16, test::SampleCoding::pcm, 0);
    unmarked.audio(10);
    unmarked.writeTo(folder / "Unmarked.wav");
    const auto result = runProcess({cli, "split", "--to", folder.path().string(), (folder / "Bad.wav").string(),
                                    good.string(), (folder / "Unmarked.wav").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find((folder / "Bad.wav").string() + ": " + test::spoken(test::told(Message::notWave)) + "\n"),
              std::string::npos)
        << result.err;
    // The order could not be detected: the line says which options give one.
    EXPECT_NE(
        result.err.find((folder / "Unmarked.wav").string() + ": " + test::spoken(test::told(Message::noOrder, {"六"})) +
                        " " + std::string(test::cliText::orderHint) + "\n"),
        std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Good_stems"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Unmarked_stems"));
    EXPECT_TRUE(test::hiddenExportFolders(folder.path()).empty());
}

TEST(SplitCommand, FailedFileInJsonModeGivesAnErrorObject) {
    TemporaryDirectory folder;
    const auto missing = folder / "Missing.wav";
    const auto result = runProcess({cli, "split", "--json", "--to", folder.path().string(), missing.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(compact(result.out).rfind("{\"url\":\"" + missing.string() + "\",\"error\":\"", 0), 0U) << result.out;
}

// The first sample of the split's C file: which source slot the split took as centre. The source's
// sample bytes count up from 0, so slot s of frame 0 starts with byte 2s.
int centreSlot(const std::filesystem::path& stems, const std::string& base) {
    const auto file = test::RiffFile::read(stems / (base + ".C.wav"));
    const test::RiffChunk* data = file.find("data");
    return data == nullptr ? -1 : file.bytes[data->offset] / 2;
}

struct FallbackCase {
    std::string what;
    std::function<test::WaveBuilder()> source;
    std::vector<std::string> options;
    std::string order;  // the JSON array of the order used
    std::string orderSource;
    int centre;  // the source slot that became C
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.what; }

class SplitFallbackOrder : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(SplitFallbackOrder, IsUsedOnlyWhereTheMarkingsDecideNothingAndIsReported) {
    const FallbackCase& c = GetParam();
    TemporaryDirectory folder;
    c.source().writeTo(folder / "M.wav");
    std::vector<std::string> argv{cli, "split", "--json", "-o", folder.path().string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back((folder / "M.wav").string());
    const auto result = runProcess(argv);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(compact(result.out).find(",\"order\":" + c.order + ",\"orderSource\":\"" + c.orderSource + "\"}"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(centreSlot(folder / "M_stems", "M"), c.centre);

    // The readable summary says the same.
    argv.erase(argv.begin() + 2);
    std::filesystem::remove_all(folder / "M_stems");
    const auto text = runProcess(argv);
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("\n  order " + std::string(c.centre == 1 ? "L C R LS RS LFE" : "L R C LFE LS RS") + " (" +
                            c.orderSource + ")\n"),
              std::string::npos)
        << text.out;
}

const std::string smpte = "[\"L\",\"R\",\"C\",\"LFE\",\"LS\",\"RS\"]";
const std::string film = "[\"L\",\"C\",\"R\",\"LS\",\"RS\",\"LFE\"]";

test::WaveBuilder unmarked() { return test::fiveOne(Container::riff, 16, test::SampleCoding::pcm, 0).audio(4); }
// The channel mask says SMPTE, the 'chan' chunk film: the markings disagree.
test::WaveBuilder conflicting() {
    return test::fiveOne(Container::riff, 16).chan(test::chanPayload(0, 0, {1, 3, 2, 5, 6, 4})).audio(4);
}
test::WaveBuilder masked() { return test::fiveOne(Container::riff, 16).audio(4); }

INSTANTIATE_TEST_SUITE_P(
    Sources, SplitFallbackOrder,
    ::testing::Values(
        FallbackCase{"unmarked, fallback film", unmarked, {"--fallback-order", "film"}, film, "fallback", 1},
        FallbackCase{"conflicting, fallback film", conflicting, {"--fallback-order=film"}, film, "fallback", 1},
        FallbackCase{"conflicting, fallback smpte", conflicting, {"--fallback-order", "smpte"}, smpte, "fallback", 2},
        FallbackCase{
            "detected smpte outranks fallback film", masked, {"--fallback-order", "film"}, smpte, "detected", 2},
        FallbackCase{"detected", masked, {}, smpte, "detected", 2},
        FallbackCase{"fixed film over detected smpte", masked, {"--order", "film"}, film, "fixed", 1}));

TEST(SplitCommand, WithoutAFallbackAConflictStillFails) {
    TemporaryDirectory folder;
    conflicting().writeTo(folder / "M.wav");
    const auto result = runProcess({cli, "split", "-o", folder.path().string(), (folder / "M.wav").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "M_stems"));
}

TEST(SplitCommand, ShortOptionsAndAFolderOfMasters) {
    TemporaryDirectory folder;
    std::filesystem::create_directories(folder / "in" / "deep");
    writeFiveOne(folder / "in" / "B.wav", 10);
    writeFiveOne(folder / "in" / "deep" / "A.wav", 20);
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    const auto result = runProcess({cli, "split", "-qrj1", "-o", target.string(), (folder / "in").string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // In byte order of the paths: in/B.wav before in/deep/A.wav.
    const auto b = result.out.find((folder / "in" / "B.wav").string() + "\n  -> " + (target / "B_stems").string());
    const auto a =
        result.out.find((folder / "in" / "deep" / "A.wav").string() + "\n  -> " + (target / "A_stems").string());
    EXPECT_LT(b, a) << result.out;
    EXPECT_NE(a, std::string::npos) << result.out;
}

TEST(SplitCommand, QuietDrawsNoProgressBarEvenOnATerminal) {
    TemporaryDirectory folder;
    const auto source = writeFiveOne(folder / "A.wav", 300000);
    const auto script = test::requireTool("script");
    const auto result =
        runProcess({script.string(), "-qefc",
                    cli + " split -q --to '" + folder.path().string() + "' '" + source.string() + "'", "/dev/null"});
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.out.find("\r[#"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "A_stems"));
}

TEST(SplitCommand, DrawsAProgressBarWhenStandardErrorIsATerminal) {
    TemporaryDirectory folder;
    const auto source = writeFiveOne(folder / "A.wav", 300000);
    const auto script = test::requireTool("script");
    // script(1) runs the command on a pseudo-terminal and copies what it shows to standard output.
    const auto result =
        runProcess({script.string(), "-qefc",
                    cli + " split --to '" + folder.path().string() + "' '" + source.string() + "'", "/dev/null"});
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find("\r[#"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("] 100%"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "A_stems"));
}

TEST(SplitCommand, InterruptCancelsTheExportRemovesItsWorkFolderAndExitsWith130) {
    TemporaryDirectory folder;
    auto builder = test::fiveOne(Container::riff, 16);
    builder.silence(12ULL * 4'000'000);  // 4 million frames: many blocks, a sparse file on disk
    const auto source = folder / "Long.wav";
    builder.writeTo(source);
    const auto target = folder / "out";
    std::filesystem::create_directory(target);

    // Watch the destination so the interrupt lands while the export is running.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, target.c_str(), IN_CREATE), 0);

    test::RunningProcess child({cli, "split", "--to", target.string(), source.string()});

    pollfd created{watch, POLLIN, 0};
    const int ready = ::poll(&created, 1, static_cast<int>(test::processPatience.count() * 1000));
    std::array<char, 4096> events{};
    const ssize_t got = ready == 1 ? ::read(watch, events.data(), events.size()) : -1;
    ::close(watch);
    ASSERT_GT(got, 0);
    ASSERT_TRUE(child.signal(SIGINT));
    const test::ProcessResult result = child.wait();
    ASSERT_EQ(result.endingSignal, 0);
    EXPECT_EQ(result.exitStatus, 130);
    EXPECT_NE(result.err.find(test::spoken(test::told(Message::cancelled))), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

}  // namespace
}  // namespace falbrin
