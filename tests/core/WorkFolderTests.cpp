// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "OtherUser.hpp"
#include "WaveBuilder.hpp"
#include "WorkFolder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {
namespace {

using test::SmallVolume;
using test::TemporaryDirectory;

/// A work folder made by an export in a child process of its own, which holds it (and its lock)
/// until the test kills the child with SIGKILL, as a crash or a power cut would end an export.
class ExportInAnotherProcess {
public:
    /// `fill` bytes of each of `files` are written into the folder, standing for half-written outputs.
    explicit ExportInAnotherProcess(const std::filesystem::path& destination, std::uint64_t fill = 0,
                                    const std::vector<std::string>& files = {"Mix.L.wav"}) {
        std::array<int, 2> ready{};
        std::array<int, 2> hold{};
        if (::pipe(ready.data()) != 0 || ::pipe(hold.data()) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        child_ = ::fork();
        if (child_ < 0) {
            throw std::system_error(errno, std::generic_category(), "fork");
        }
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            std::string name;
            try {
                const detail::WorkFolder work(destination);
                if (fill > 0) {
                    for (const std::string& file : files) {
                        std::ofstream(work.path() / file, std::ios::binary) << std::string(fill, 'x');
                    }
                }
                name = work.path().filename().string();
                (void)!::write(ready[1], name.data(), name.size());
                ::close(ready[1]);
                char byte = 0;
                (void)!::read(hold[0], &byte, 1);  // until the parent goes
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        std::array<char, 128> buffer{};
        std::string name;
        for (ssize_t n = 0; (n = ::read(ready[0], buffer.data(), buffer.size())) > 0;) {
            name.append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(ready[0]);
        if (name.empty()) {
            kill();
            throw std::runtime_error("the child could not make its work folder");
        }
        folder_ = destination / name;
    }
    ExportInAnotherProcess(const ExportInAnotherProcess&) = delete;
    ExportInAnotherProcess& operator=(const ExportInAnotherProcess&) = delete;
    ~ExportInAnotherProcess() { kill(); }

    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }

    /// SIGKILL: no handler, no destructor runs; only the kernel drops the lock.
    void kill() noexcept {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            int status = 0;
            while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
            child_ = -1;
        }
        if (hold_ >= 0) {
            ::close(hold_);
            hold_ = -1;
        }
    }

private:
    pid_t child_ = -1;
    int hold_ = -1;
    std::filesystem::path folder_;
};

const std::string someUuid = "16E1A7C2-0B5D-4F3A-9C11-2D4E6F708192";

TEST(WorkFolderName, AcceptsOnlyThePrefixAndACanonicalUpperCaseUuid) {
    EXPECT_TRUE(detail::isWorkFolderName(".falbrin-" + someUuid));
    EXPECT_TRUE(detail::isWorkFolderName(detail::newWorkFolderName()));
    for (const std::string& name : std::vector<std::string>{
             std::string("falbrin-") + someUuid,
             std::string(".falbrin-16e1a7c2-0b5d-4f3a-9c11-2d4e6f708192"),
             ".falbrin-" + someUuid + "x",
             ".falbrin-" + someUuid.substr(1),
             ".Falbrin-" + someUuid,
             std::string(".falbrin-16E1A7C2_0B5D-4F3A-9C11-2D4E6F708192"),
             std::string(".falbrin-backup"),
             std::string(".falbrin-"),
         }) {
        EXPECT_FALSE(detail::isWorkFolderName(name)) << name;
    }
}

TEST(WorkFolder, HoldsTheLockOnItselfWhileAliveAndLeavesNothingWhenItGoes) {
    TemporaryDirectory destination;
    std::filesystem::path folder;
    {
        const detail::WorkFolder work(destination.path());
        folder = work.path();
        EXPECT_TRUE(work.locked());
        EXPECT_TRUE(detail::isWorkFolderName(folder.filename().string()));
        EXPECT_EQ(folder.parent_path(), destination.path());
        EXPECT_EQ(test::snapshot(folder), (std::map<std::string, std::string>{{".falbrin-export.claim", ""}}));
        // Another export, in this process or another, finds the lock taken.
        const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(other);
        test::writeFile(folder / "Mix.L.wav", test::ascii("half"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(destination.path()));
}

TEST(WorkFolder, ARunningExportsFolderIsKeptAndAKilledOnesIsRemoved) {
    TemporaryDirectory destination;
    test::writeFile(destination / "notes.txt", test::ascii("keep"));
    ExportInAnotherProcess running(destination.path(), 1000);
    ExportInAnotherProcess killed(destination.path(), 1000);
    killed.kill();

    detail::removeAbandonedWorkFolders(destination.path());
    EXPECT_TRUE(std::filesystem::exists(running.folder() / "Mix.L.wav"));
    EXPECT_FALSE(std::filesystem::exists(killed.folder()));
    EXPECT_EQ(test::readWholeFile(destination / "notes.txt"), test::ascii("keep"));

    running.kill();
    detail::removeAbandonedWorkFolders(destination.path());
    EXPECT_FALSE(std::filesystem::exists(running.folder()));
    EXPECT_EQ(test::hiddenExportFolders(destination.path()), std::vector<std::string>{});
}

const std::string ours = ".falbrin-" + someUuid;

/// Makes `folder` (of our name, unless it already exists) holding `files`, each with a few bytes.
void folderHolding(const std::filesystem::path& folder, const std::vector<std::string>& files) {
    std::filesystem::create_directories(folder);
    for (const std::string& file : files) {
        test::writeFile(folder / file, test::ascii("half"));
    }
}

/// The names of a "Mix" export's outputs of `layout`, with the claim file when `claim`.
std::vector<std::string> outputsOf(Layout layout, bool claim) {
    std::vector<std::string> names;
    for (const Channel channel : layout.channels()) {
        names.push_back("Mix." + std::string(channel.rawValue()) + ".wav");
    }
    if (claim) {
        names.emplace_back(".falbrin-export.claim");
    }
    return names;
}

TEST(WorkFolder, WhatAKilledExportCanLeaveIsRemovedWhateverItsStage) {
    const std::vector<std::string> six{"Mix.L.wav",   "Mix.R.wav",  "Mix.C.wav",
                                       "Mix.LFE.wav", "Mix.LS.wav", "Mix.RS.wav"};
    struct Leftover {
        const char* stage;
        std::vector<std::string> files;
    };
    std::vector<std::string> sixWithClaim = six;
    sixWithClaim.emplace_back(".falbrin-export.claim");
    std::vector<std::string> sevenOneHalfWritten = outputsOf(Layout::sevenPointOne, true);
    sevenOneHalfWritten.erase(sevenOneHalfWritten.begin(), sevenOneHalfWritten.begin() + 4);  // LSS RSS LRS RRS
    const std::vector<Leftover> leftovers{
        {"made, not yet locked", {}},
        {"locked, claim made", {".falbrin-export.claim"}},
        {"writing", {".falbrin-export.claim", "Mix.L.wav", "Mix.R.wav"}},
        {"written", sixWithClaim},
        {"claim removed for publishing", six},
        {"half removed by a clean-up", {"Mix.LS.wav", "Mix.RS.wav", ".falbrin-export.claim"}},
        {"a stem with dots and spaces", {"Final Mix.v2.L.wav", "Final Mix.v2.LFE.wav"}},
        {"an earlier version's free lock file", {".falbrin-export.lock", "Mix.C.wav"}},
        {"an earlier version's pending lock file", {".falbrin-export.lock.new"}},
        {"a stereo export written", outputsOf(Layout::stereo, true)},
        {"a stereo export's claim removed for publishing", outputsOf(Layout::stereo, false)},
        {"a 7.1 export written", outputsOf(Layout::sevenPointOne, true)},
        {"a 7.1 export's claim removed for publishing", outputsOf(Layout::sevenPointOne, false)},
        {"a 7.1 export half written", sevenOneHalfWritten},
        {"labels of two layouts under one stem", {"Mix.LS.wav", "Mix.LSS.wav", "Mix.RRS.wav", "Mix.R.wav"}},
    };
    for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(leftover.stage);
        const TemporaryDirectory destination;
        folderHolding(destination / ours, leftover.files);
        detail::removeAbandonedWorkFolders(destination.path());
        EXPECT_TRUE(std::filesystem::is_empty(destination.path()));
    }
}

TEST(WorkFolder, NothingButProvablyAbandonedWorkFoldersIsEverRemoved) {
    TemporaryDirectory elsewhere;
    test::writeFile(elsewhere / "Mix.L.wav", test::ascii("elsewhere"));
    struct LookAlike {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<LookAlike> lookAlikes{
        {"our name holding the user's own file",
         [&](const auto& d) {
             folderHolding(d / ours, {"Mix.L.wav", "thesis.txt"});
         }},
        {"our name holding a folder",
         [&](const auto& d) { std::filesystem::create_directories(d / ours / "Mix.L.wav"); }},
        {"our name holding a link to a file elsewhere",
         [&](const auto& d) {
             std::filesystem::create_directory(d / ours);
             std::filesystem::create_symlink(elsewhere / "Mix.L.wav", d / ours / "Mix.L.wav");
         }},
        {"mono files of two stem names",
         [&](const auto& d) {
             folderHolding(d / ours, {"Mix.L.wav", "Dub.R.wav"});
         }},
        {"a label no export writes", [&](const auto& d) { folderHolding(d / ours, {"Mix.X.wav"}); }},
        {"a 7.1 label in lower case",
         [&](const auto& d) {
             folderHolding(d / ours, {"Mix.LSS.wav", "Mix.rrs.wav"});
         }},
        {"7.1 files of two stem names",
         [&](const auto& d) {
             folderHolding(d / ours, {"Mix.LSS.wav", "Dub.RRS.wav"});
         }},
        {"a file without a label", [&](const auto& d) { folderHolding(d / ours, {"Mix.wav"}); }},
        {"a claim that is a folder",
         [&](const auto& d) { std::filesystem::create_directories(d / ours / ".falbrin-export.claim"); }},
        {"a lower-case UUID",
         [&](const auto& d) { folderHolding(d / ".falbrin-16e1a7c2-0b5d-4f3a-9c11-2d4e6f708192", {"Mix.L.wav"}); }},
        {"a longer name", [&](const auto& d) { folderHolding(d / (ours + " copy"), {"Mix.L.wav"}); }},
        {"a name without the dot", [&](const auto& d) { folderHolding(d / ours.substr(1), {"Mix.L.wav"}); }},
        {"a symbolic link of our name to a folder of mono files",
         [&](const auto& d) { std::filesystem::create_directory_symlink(elsewhere.path(), d / ours); }},
        {"a regular file of our name", [&](const auto& d) { test::writeFile(d / ours, test::ascii("mine")); }},
    };
    for (const LookAlike& lookAlike : lookAlikes) {
        SCOPED_TRACE(lookAlike.what);
        const TemporaryDirectory target;
        lookAlike.make(target.path());
        const auto before = test::snapshot(target.path());
        detail::removeAbandonedWorkFolders(target.path());
        EXPECT_EQ(test::snapshot(target.path()), before);
    }
    EXPECT_EQ(test::readWholeFile(elsewhere / "Mix.L.wav"), test::ascii("elsewhere"));
}

/// Runs `work` in a child process as the foreign user and returns whether it exited normally.
bool asAnotherUser(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(test::foreignUserId) != 0 || ::setuid(test::foreignUserId) != 0) {
            ::_exit(2);
        }
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WorkFolder, AnExportRemovesOnlyTheFoldersOfItsOwnUser) {
    if (!test::canActAsAnotherUser()) {
        GTEST_SKIP() << "needs root to give a folder to another user and to act as that user";
    }
    // A shared folder, as /tmp is: everyone may make folders in it.
    TemporaryDirectory shared;
    std::filesystem::permissions(shared.path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    const std::string theirs = ".falbrin-" + std::string("26E1A7C2-0B5D-4F3A-9C11-2D4E6F708192");
    folderHolding(shared / ours, {".falbrin-export.claim", "Mix.L.wav"});    // root's
    folderHolding(shared / theirs, {".falbrin-export.claim", "Mix.L.wav"});  // the other user's
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shared / theirs)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), test::foreignUserId, test::foreignUserId), 0);
    }
    ASSERT_EQ(::lchown((shared / theirs).c_str(), test::foreignUserId, test::foreignUserId), 0);
    // The claim left open to everyone, as an earlier version made its lock file.
    std::filesystem::permissions(shared / ours, std::filesystem::perms::all);
    std::filesystem::permissions(shared / ours / ".falbrin-export.claim", std::filesystem::perms::all);

    const auto before = test::snapshot(shared / ours);
    ASSERT_TRUE(asAnotherUser([&] {
        detail::removeAbandonedWorkFolders(shared.path());
        if (std::filesystem::exists(shared / theirs)) {
            ::_exit(3);  // its own leftover should have gone
        }
    }));
    EXPECT_EQ(test::snapshot(shared / ours), before) << "the other user's export emptied root's folder";

    // And root, who could remove anything, removes only root's.
    folderHolding(shared / theirs, {"Mix.L.wav"});
    ASSERT_EQ(::lchown((shared / theirs).c_str(), test::foreignUserId, test::foreignUserId), 0);
    detail::removeAbandonedWorkFolders(shared.path());
    EXPECT_FALSE(std::filesystem::exists(shared / ours));
    EXPECT_TRUE(std::filesystem::exists(shared / theirs / "Mix.L.wav"));
}

TEST(WorkFolder, RunningExportsReportWhatTheyStillMeanToWrite) {
    TemporaryDirectory destination;
    detail::WorkFolder first(destination.path());
    detail::WorkFolder second(destination.path());
    EXPECT_EQ(detail::bytesClaimedByOtherExports(destination.path(), first.path()), 0);
    second.announce(10'000'000);
    EXPECT_EQ(detail::bytesClaimedByOtherExports(destination.path(), first.path()), 10'000'000);
    EXPECT_EQ(detail::bytesClaimedByOtherExports(destination.path(), second.path()), 0);
    // What is on disk already is taken from the free space the volume reports; only the rest is owed.
    test::writeFile(second.path() / "Mix.L.wav", test::Bytes(1'000'000, 1));
    const std::int64_t claimed = detail::bytesClaimedByOtherExports(destination.path(), first.path());
    EXPECT_LE(claimed, 9'000'000);
    EXPECT_GE(claimed, 9'000'000 - 8192);
}

TEST(WorkFolder, PublishingRemovesTheClaimButKeepsTheLock) {
    TemporaryDirectory destination;
    detail::WorkFolder work(destination.path());
    test::writeFile(work.path() / "Mix.L.wav", test::ascii("samples"));
    work.removeClaim();
    EXPECT_EQ(test::snapshot(work.path()), (std::map<std::string, std::string>{{"Mix.L.wav", "samples"}}));
    detail::removeAbandonedWorkFolders(destination.path());
    EXPECT_TRUE(std::filesystem::exists(work.path() / "Mix.L.wav"));
}

class SplitAfterAKilledExport : public ::testing::Test {
protected:
    AudioDescriptor source(std::uint32_t frames, Layout layout = Layout::fivePointOne) {
        auto builder = layout == Layout::fivePointOne ? test::fiveOne(test::Container::riff, 16)
                                                      : test::master(layout.channelCount(), test::Container::riff, 16);
        builder.audio(frames);
        builder.writeTo(sources / "Mix.wav");
        return AudioSplitter::inspect(sources / "Mix.wav");
    }
    TemporaryDirectory sources;
};

TEST_F(SplitAfterAKilledExport, TheNextExportRemovesTheAbandonedFolderAndNothingElse) {
    TemporaryDirectory destination;
    const std::string lookAlike = ".falbrin-" + someUuid;
    std::filesystem::create_directory(destination / lookAlike);
    test::writeFile(destination / lookAlike / "mine.txt", test::ascii("not an export"));
    ExportInAnotherProcess running(destination.path(), 100);
    ExportInAnotherProcess killed(destination.path(), 100);
    killed.kill();

    const AudioDescriptor descriptor = source(10);
    const ExportCancellation cancellation;
    const SplitResult result =
        AudioSplitter::split(descriptor, Channel::smpte(), destination.path(), cancellation, [](double) {});
    EXPECT_EQ(result.directory, destination / "Mix_stems");
    EXPECT_FALSE(std::filesystem::exists(killed.folder()));
    EXPECT_TRUE(std::filesystem::exists(running.folder() / "Mix.L.wav"));
    EXPECT_EQ(test::readWholeFile(destination / lookAlike / "mine.txt"), test::ascii("not an export"));
    // The published folder holds the six files and no lock file.
    EXPECT_EQ(test::snapshot(result.directory).size(), 6U);
}

TEST_F(SplitAfterAKilledExport, AKilledExportOfAnyLayoutIsRemovedByTheNextOfAnyLayout) {
    struct Case {
        Layout killed;  // the layout whose outputs the killed export had begun
        Layout next;
    };
    for (const Case& c : {Case{Layout::stereo, Layout::sevenPointOne}, Case{Layout::sevenPointOne, Layout::stereo},
                          Case{Layout::fivePointOne, Layout::stereo}, Case{Layout::sevenPointOne, Layout::fivePointOne},
                          Case{Layout::stereo, Layout::stereo}, Case{Layout::sevenPointOne, Layout::sevenPointOne}}) {
        SCOPED_TRACE(std::string(c.killed.rawValue()) + " then " + std::string(c.next.rawValue()));
        const TemporaryDirectory destination;
        ExportInAnotherProcess killed(destination.path(), 100, outputsOf(c.killed, false));
        EXPECT_EQ(test::snapshot(killed.folder()).size(), static_cast<std::size_t>(c.killed.channelCount()) + 1);
        killed.kill();

        const AudioDescriptor descriptor = source(10, c.next);
        const std::optional<ChannelOrder> order = c.next.presetOrder(OrderPreset::smpte);
        ASSERT_TRUE(order);
        const ExportCancellation cancellation;
        const SplitResult result =
            AudioSplitter::split(descriptor, *order, destination.path(), cancellation, [](double) {});
        EXPECT_FALSE(std::filesystem::exists(killed.folder()));
        EXPECT_EQ(test::hiddenExportFolders(destination.path()), std::vector<std::string>{});
        EXPECT_EQ(test::snapshot(result.directory).size(), static_cast<std::size_t>(c.next.channelCount()));
        std::filesystem::remove(sources / "Mix.wav");
    }
}

TEST_F(SplitAfterAKilledExport, TheAbandonedFoldersSpaceCountsAsFree) {
    // 1.2 MB of samples plus the 1 MiB margin fit a 3 MiB volume only once the 1.5 MB that a killed
    // export left behind are gone.
    SmallVolume volume(3 * 1024 * 1024);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    ExportInAnotherProcess killed(volume.path(), 1'500'000);
    killed.kill();
    const AudioDescriptor descriptor = source(100000);
    const ExportCancellation cancellation;
    const SplitResult result =
        AudioSplitter::split(descriptor, Channel::smpte(), volume.path(), cancellation, [](double) {});
    EXPECT_EQ(result.directory, volume / "Mix_stems");
    EXPECT_EQ(test::hiddenExportFolders(volume.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace falbrin
