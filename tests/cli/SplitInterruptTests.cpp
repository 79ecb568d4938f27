// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <regex>
#include <sstream>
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
using test::TemporaryDirectory;

const std::string cli = FALBRIN_CLI_PATH;

/// A sparse 16-bit source of `frames` frames, silent, with the SMPTE mask.
std::filesystem::path silentSource(const std::filesystem::path& path, std::uint64_t frames) {
    auto builder = test::fiveOne(Container::riff, 16);
    builder.silence(12 * frames);
    builder.writeTo(path);
    return path;
}

/// Waits, bounded, until `count` entries have been created in or moved into the watched folder.
class FolderWatch {
public:
    FolderWatch(const std::filesystem::path& folder, std::uint32_t events)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), events) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    /// True once `count` events arrived; false when the patience ran out first.
    bool waitFor(std::size_t count) {
        std::size_t seen = 0;
        std::array<char, 65536> buffer{};
        while (seen < count) {
            pollfd ready{fd_, POLLIN, 0};
            if (fd_ < 0 || ::poll(&ready, 1, static_cast<int>(test::processPatience.count() * 1000)) != 1) {
                return false;
            }
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                ++seen;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fd_;
};

struct InterruptCase {
    const char* name;
    int signal;
    int exitStatus;
};

class SplitInterrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(SplitInterrupted, CancelsTheExportRemovesItsWorkFolderAndExitsWith128PlusTheSignal) {
    const InterruptCase& c = GetParam();
    TemporaryDirectory folder;
    // Long enough (192 MB of output) that the signal, sent as soon as the work folder appears, finds
    // the export still running even on a loaded machine under a sanitizer.
    const auto source = silentSource(folder / "Long.wav", 16'000'000);
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    FolderWatch watch(target, IN_CREATE);

    test::RunningProcess child({cli, "split", "--to", target.string(), source.string()});
    ASSERT_TRUE(watch.waitFor(1));  // the work folder: the export is running
    ASSERT_TRUE(child.signal(c.signal));
    const test::ProcessResult result = child.wait();
    EXPECT_EQ(result.endingSignal, 0) << "ended by its signal instead of cleaning up";
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    EXPECT_NE(result.err.find("Long.wav: " + test::spoken(test::told(Message::cancelled))), std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

INSTANTIATE_TEST_SUITE_P(Signals, SplitInterrupted,
                         ::testing::Values(InterruptCase{"Interrupt", SIGINT, 130},
                                           InterruptCase{"Terminate", SIGTERM, 143},
                                           InterruptCase{"HangUp", SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<InterruptCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(SplitCommandOutput, AClosedStandardOutputCancelsTheRemainingExportsAndExitsWithOne) {
    // As `falbrin-cli split --json … | head -c1`: the reader goes after the first result while the
    // second export still runs.
    TemporaryDirectory folder;
    const auto small = silentSource(folder / "Small.wav", 10);
    const auto big = silentSource(folder / "Big.wav", 40'000'000);
    const auto target = folder / "out";
    std::filesystem::create_directory(target);

    test::RunningProcess child(
        {cli, "split", "--json", "--jobs", "2", "--to", target.string(), small.string(), big.string()});
    const auto first = child.readLine();
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->find("Small_stems"), std::string::npos) << *first;
    child.closeOutput();
    const test::ProcessResult result = child.wait();
    EXPECT_EQ(result.endingSignal, 0) << "killed by SIGPIPE";
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find(test::cliText::lostOutputExportsCancelled), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_directory(target / "Small_stems"));
    EXPECT_FALSE(std::filesystem::exists(target / "Big_stems"));
    EXPECT_TRUE(test::hiddenExportFolders(target).empty());
}

TEST(CommandOutput, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    // Every command's results go to standard output; a run none of them reached is no success, not
    // even one whose files are out of limits (3). The folder stands for "$1".
    for (const char* command : {"split --to \"$1\"", "split --json --to \"$1\"", "inspect", "inspect --json", "radar",
                                "radar --check r128"}) {
        SCOPED_TRACE(command);
        TemporaryDirectory folder;
        const auto source = silentSource(folder / "A.wav", 10);
        test::RunningProcess child({"/bin/sh", "-c", "exec \"$0\" " + std::string(command) + " \"$2\" > /dev/full", cli,
                                    folder.path().string(), source.string()});
        const test::ProcessResult result = child.wait();
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(test::cliText::lostOutput), std::string::npos) << result.err;
    }
}

TEST(CommandOutput, ALostStandardOutputTellsOfCancelledWorkOnlyWhenSomeWasCancelled) {
    // Into /dev/full, the first file's result cannot be written. Alone, it was done by then; before
    // a long second file, that file's job is still running and is cancelled.
    struct Case {
        const char* command;
        bool secondFile;
        std::string_view message;
    };
    const Case cases[] = {
        {"split --to \"$1\"", false, test::cliText::lostOutput},
        {"split --jobs 2 --to \"$1\"", true, test::cliText::lostOutputExportsCancelled},
        {"radar", false, test::cliText::lostOutput},
        {"radar --jobs 2", true, test::cliText::lostOutputAnalysesCancelled},
    };
    // What every telling of cancelled work begins with, whatever the work.
    const std::string_view exports = test::cliText::lostOutputExportsCancelled;
    const std::string_view analyses = test::cliText::lostOutputAnalysesCancelled;
    const std::string_view cancelledWork = exports.substr(
        0,
        static_cast<std::size_t>(std::mismatch(exports.begin(), exports.end(), analyses.begin(), analyses.end()).first -
                                 exports.begin()));
    ASSERT_FALSE(cancelledWork.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.secondFile ? " A.wav Long.wav" : " A.wav"));
        TemporaryDirectory folder;
        const auto source = silentSource(folder / "A.wav", 10);
        const auto second = c.secondFile ? silentSource(folder / "Long.wav", 40'000'000).string() : std::string();
        test::RunningProcess child({"/bin/sh", "-c", "exec \"$0\" " + std::string(c.command) + " \"$2\" $3 > /dev/full",
                                    cli, folder.path().string(), source.string(), second});
        const test::ProcessResult result = child.wait();
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(cancelledWork) != std::string::npos, c.secondFile) << result.err;
        EXPECT_TRUE(test::hiddenExportFolders(folder.path()).empty());
        EXPECT_FALSE(std::filesystem::exists(folder / "Long_stems"));
    }
}

TEST(SplitCommandOutput, WritesPastTheFileSizeLimitFailAsAnyOtherWriteAndLeaveNothing) {
    // prlimit(1) sets the limit and runs the command with SIGXFSZ at its default action, which
    // would end it without cleaning up unless it ignores the signal itself.
    TemporaryDirectory folder;
    const auto source = silentSource(folder / "Long.wav", 1'000'000);
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    const test::ProcessResult result = test::runProcess({test::requireTool("prlimit").string(), "--fsize=1000000", cli,
                                                         "split", "--to", target.string(), source.string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(
        result.err.find("Long.wav: " + test::spoken(test::told(Message::fileTooLarge, FileRole::destination, target))),
        std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

TEST(SplitCommandOutput, AnInterruptAfterEveryFolderIsPublishedComesTooLateAndTheRunSucceeds) {
    // The summaries outgrow the pipe, which the test does not read until every export is published:
    // the command is then held in its write when the interrupt arrives, after its last chance to cancel.
    TemporaryDirectory folder;
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    std::vector<std::string> argv{cli, "split", "--jobs", "4", "--to", target.string()};
    constexpr std::size_t count = 60;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(180, 'm') + std::to_string(1000 + i) + ".wav";
        argv.push_back(silentSource(folder / name, 10).string());
    }
    FolderWatch published(target, IN_MOVED_TO);
    test::RunningProcess child(argv);
    ASSERT_TRUE(published.waitFor(count));
    ASSERT_TRUE(child.signal(SIGINT));
    const test::ProcessResult result = child.wait();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(test::cliText::interruptTooLate), std::string::npos) << result.err;
    EXPECT_GT(result.out.size(), 65536U) << "the summaries must fill the pipe for the test to hold";
    EXPECT_TRUE(test::hiddenExportFolders(target).empty());
}

TEST(SplitCommandOutput, AnInterruptAtAnyCallAfterPublishingIsToldAsTooLateAndTheRunSucceeds) {
    if (!test::findOnPath("strace") || test::runProcess({"strace", "-qq", "-o", "/dev/null", "true"}).exitStatus != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    TemporaryDirectory folder;
    const auto target = folder / "out";
    const auto source = silentSource(folder / "Mix.wav", 1000);
    const auto split = [&](std::vector<std::string> before) {
        std::filesystem::remove_all(target);
        std::filesystem::create_directory(target);
        before.insert(before.end(), {cli, "split", "-q", "--to", target.string(), source.string()});
        return test::runProcess(before);
    };
    // Every call of the main thread from the publishing rename (a worker's) on, as strace counts them
    // for `when=`. The injecting strace traces the main thread alone (no -f): it signals the thread
    // that makes the call, and a user's kill, meant for the process, is taken by a thread that does
    // not block it, which a worker ending with every signal blocked is not.
    const auto trace = folder / "trace";
    const auto traced = [](const std::vector<std::string>& options) {
        std::vector<std::string> argv = test::straceCommand();
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    };
    ASSERT_EQ(split(traced({"-f", "-qq", "-o", trace.string()})).exitStatus, 0);
    const auto bytes = test::readWholeFile(trace);
    const std::regex call(R"(^(\d+) +([a-z0-9_]+)\()");
    struct Call {
        std::string thread;
        std::string name;
        int occurrence;
    };
    std::vector<Call> calls;
    std::map<std::pair<std::string, std::string>, int> counts;  // (thread, name) → calls so far
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, call)) {
            calls.push_back({match[1].str(), match[2].str(), ++counts[{match[1].str(), match[2].str()}]});
        }
    }
    ASSERT_FALSE(calls.empty());
    const std::string mainThread = calls.front().thread;
    std::vector<std::pair<std::string, int>> points;
    bool published = false;
    for (const Call& c : calls) {
        published = published || c.name == "renameat2" || c.name == "renameat" || c.name == "rename";
        // How often a thread waits on a futex depends on the others' timing, so its n-th futex call
        // may come after the exit status is settled, in the last instant no interrupt can reach.
        if (published && c.thread == mainThread && c.name != "exit_group" && c.name != "futex") {
            points.emplace_back(c.name, c.occurrence);
        }
    }
    ASSERT_GE(points.size(), 5U);
    const std::string_view note = test::cliText::interruptTooLate;
    for (const auto& [name, occurrence] : points) {
        SCOPED_TRACE(name + " #" + std::to_string(occurrence));
        const test::ProcessResult result =
            split(traced({"-qq", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                          "inject=" + name + ":signal=SIGHUP:when=" + std::to_string(occurrence)}));
        // The main thread's call may come before the publishing in this run: then the export is cancelled.
        if (std::filesystem::exists(target / "Mix_stems")) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_NE(result.err.find(note), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.exitStatus, 129) << result.err;
        }
        EXPECT_TRUE(test::hiddenExportFolders(target).empty());
    }
}

}  // namespace
}  // namespace falbrin
