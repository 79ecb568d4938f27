// SPDX-License-Identifier: MIT
// An export killed at any of its file-system calls, in its own work, in its clean-up of an earlier
// export's folder or in its publishing, leaves either a complete published folder or a hidden work
// folder that the next export into the same destination removes; nothing of the user's is touched.
// strace kills the command line on entry to the chosen call (SIGKILL: no handler, no destructor).
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ExportTestSupport.hpp"
#include "Process.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

using test::TemporaryDirectory;

const std::string cli = FALBRIN_CLI_PATH;

/// One call of the traced run: the n-th call of `name` by its thread, as strace counts for `when=`.
struct KillPoint {
    std::string name;
    int occurrence;
    std::string line;
};

/// The calls of a clean run that touch `destination` (strace -y prints every descriptor's path).
std::vector<KillPoint> callsTouching(const std::string& trace, const std::string& destination) {
    static const std::regex call(R"(^(\d+) +([a-z0-9_]+)\()");
    std::map<std::pair<std::string, std::string>, int> counts;
    std::vector<KillPoint> points;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) {
            continue;
        }
        const int occurrence = ++counts[{match[1].str(), match[2].str()}];
        if (line.find(destination) != std::string::npos && match[2].str() != "execve" &&
            match[2].str() != "exit_group") {
            points.push_back({match[2].str(), occurrence, line.substr(0, 160)});
        }
    }
    return points;
}

/// strace with `options`, ready for the command.
std::vector<std::string> traced(const std::vector<std::string>& options) {
    std::vector<std::string> argv = test::straceCommand();
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

std::string textOf(const std::filesystem::path& file) {
    const auto bytes = test::readWholeFile(file);
    return {bytes.begin(), bytes.end()};
}

/// Everything but the hidden folders and the published ones, which the test judges by their rules.
std::map<std::string, std::string> usersOwn(const std::filesystem::path& destination) {
    std::map<std::string, std::string> own;
    for (const auto& [path, contents] : test::snapshot(destination)) {
        if (path.rfind(".falbrin-", 0) != 0 && path.rfind("Mix_stems", 0) != 0) {
            own.emplace(path, contents);
        }
    }
    return own;
}

class ExportKilled : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::findOnPath("strace")) {
            GTEST_SKIP() << "strace is not installed";
        }
        if (test::runProcess({"strace", "-qq", "-o", "/dev/null", "true"}).exitStatus != 0) {
            GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted)";
        }
        writeSource(6);
        destination = scratch / "D";
    }

    /// A 16-bit source of `channels` channels, marked with its layout's standard speaker mask.
    void writeSource(int channels) {
        auto builder = channels == 6 ? test::fiveOne(test::Container::riff, 16)
                                     : test::master(channels, test::Container::riff, 16, test::SampleCoding::pcm,
                                                    channels == 8 ? 0x63F : 0x3);
        builder.audio(2000);
        builder.writeTo(sources / "Mix.wav");
        outputs = static_cast<std::size_t>(channels);
    }

    [[nodiscard]] std::vector<std::string> split(const std::vector<std::string>& before = {}) const {
        std::vector<std::string> argv = before;
        argv.insert(argv.end(),
                    {cli, "split", "-q", "--jobs", "1", "--to", destination.string(), (sources / "Mix.wav").string()});
        return argv;
    }

    /// Lays the destination anew: the user's file, a look-alike folder of the user's, and whatever
    /// `prepare` adds.
    void layDestination(const std::function<void()>& prepare) const {
        std::filesystem::remove_all(destination);
        std::filesystem::create_directory(destination);
        test::writeFile(destination / "notes.txt", test::ascii("keep"));
        const auto lookAlike = destination / ".falbrin-36E1A7C2-0B5D-4F3A-9C11-2D4E6F708192";
        std::filesystem::create_directory(lookAlike);
        test::writeFile(lookAlike / "Mix.L.wav", test::ascii("the user's"));
        test::writeFile(lookAlike / "thesis.txt", test::ascii("not an export"));
        prepare();
    }

    /// Kills an export at every call of a clean run that touches the destination, then runs a clean
    /// export and checks what is left.
    void killAtEveryCall(const std::function<void()>& prepare) {
        layDestination(prepare);
        const std::filesystem::path trace = scratch / "trace";
        const test::ProcessResult clean = test::runProcess(split(traced({"-f", "-y", "-qq", "-o", trace.string()})));
        ASSERT_EQ(clean.exitStatus, 0) << clean.err;
        const std::map<std::string, std::string> reference = test::snapshot(destination / "Mix_stems");
        ASSERT_EQ(reference.size(), outputs);
        const std::vector<KillPoint> points = callsTouching(textOf(trace), destination.string());
        ASSERT_GT(points.size(), 20U);

        for (const KillPoint& point : points) {
            SCOPED_TRACE(point.name + " #" + std::to_string(point.occurrence) + ": " + point.line);
            layDestination(prepare);
            const auto userFiles = usersOwn(destination);
            const std::string inject = point.name + ":signal=SIGKILL:when=" + std::to_string(point.occurrence);
            const test::ProcessResult killed = test::runProcess(
                split(traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + point.name, "-e", "inject=" + inject})));
            EXPECT_EQ(killed.endingSignal, SIGKILL) << "the export was not killed there: " << killed.err;

            const test::ProcessResult next = test::runProcess(split());
            ASSERT_EQ(next.exitStatus, 0) << next.err;
            EXPECT_EQ(usersOwn(destination), userFiles);
            EXPECT_EQ(test::hiddenExportFolders(destination),
                      std::vector<std::string>{".falbrin-36E1A7C2-0B5D-4F3A-9C11-2D4E6F708192"});
            std::size_t published = 0;
            for (const auto& entry : std::filesystem::directory_iterator(destination)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("Mix_stems", 0) == 0) {
                    ++published;
                    EXPECT_EQ(test::snapshot(entry.path()), reference) << name;
                }
            }
            EXPECT_GE(published, 1U);
            EXPECT_LE(published, 2U);
        }
    }

    TemporaryDirectory sources;
    TemporaryDirectory scratch;
    std::filesystem::path destination;
    std::size_t outputs = 6;  // mono files of a published export
};

TEST_F(ExportKilled, AtAnyCallOfItsWorkOrItsPublishingLeavesNothingTheNextExportKeeps) {
    killAtEveryCall([] {});
}

// Eight outputs instead of six: more files between the work folder's making and its publishing.
TEST_F(ExportKilled, AtAnyCallOfASevenOneExportLeavesNothingTheNextExportKeeps) {
    writeSource(8);
    killAtEveryCall([] {});
}

TEST_F(ExportKilled, AtAnyCallOfItsCleanUpOfAKilledExportsFolderLeavesNothingTheNextExportKeeps) {
    killAtEveryCall([this] {
        // What an export killed while publishing leaves: six complete files, the claim gone.
        const auto leftover = destination / ".falbrin-46E1A7C2-0B5D-4F3A-9C11-2D4E6F708192";
        std::filesystem::create_directory(leftover);
        for (const char* label : {"L", "R", "C", "LFE", "LS", "RS"}) {
            test::writeFile(leftover / (std::string("Mix.") + label + ".wav"), test::Bytes(3000, 7));
        }
    });
}

}  // namespace
}  // namespace falbrin
