// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "Process.hpp"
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
    return "{\"url\":\"" + source.string() + "\",\"directory\":\"" + folder.string() + "\",\"files\":[" + files +
           "],\"frames\":" + std::to_string(frames) + "}";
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
    EXPECT_NE(result.err.find((folder / "Bad.wav").string() + ": 请选择交错存储的六声道 WAV / BWF 文件。\n"),
              std::string::npos)
        << result.err;
    // The order could not be detected: the line says which options give one.
    EXPECT_NE(result.err.find((folder / "Unmarked.wav").string() +
                              ": 请先确认完整且不重复的六声道顺序。可用 --order smpte|film 指定声道顺序，或用 "
                              "--fallback-order smpte|film 只为无法自动识别顺序的文件指定顺序。\n"),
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
    EXPECT_NE(result.err.find("导出已取消"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

}  // namespace
}  // namespace falbrin
