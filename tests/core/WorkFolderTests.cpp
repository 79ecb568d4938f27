// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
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
    /// `fill` bytes of a file are written into the folder, standing for a half-written output.
    explicit ExportInAnotherProcess(const std::filesystem::path& destination, std::uint64_t fill = 0) {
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
                    std::ofstream(work.path() / "Mix.L.wav", std::ios::binary) << std::string(fill, 'x');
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

TEST(WorkFolder, HoldsItsLockFileWhileAliveAndLeavesNothingWhenItGoes) {
    TemporaryDirectory destination;
    std::filesystem::path folder;
    {
        const detail::WorkFolder work(destination.path());
        folder = work.path();
        EXPECT_TRUE(work.locked());
        EXPECT_TRUE(detail::isWorkFolderName(folder.filename().string()));
        EXPECT_EQ(folder.parent_path(), destination.path());
        EXPECT_EQ(test::snapshot(folder), (std::map<std::string, std::string>{{".falbrin-export.lock", ""}}));
        // Another export, in this process or another, finds the lock taken.
        const int other = ::open((folder / ".falbrin-export.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(other);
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

/// A free lock file, as an export that is no longer running leaves one.
void writeFreeLock(const std::filesystem::path& folder) { test::writeFile(folder / ".falbrin-export.lock", {}); }

TEST(WorkFolder, NothingButProvablyAbandonedWorkFoldersIsEverRemoved) {
    TemporaryDirectory destination;
    TemporaryDirectory elsewhere;
    writeFreeLock(elsewhere.path());
    const std::string ours = ".falbrin-" + someUuid;
    struct LookAlike {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<LookAlike> lookAlikes{
        {"our name without a lock file",
         [&](const auto& d) {
             std::filesystem::create_directory(d / ours);
             test::writeFile(d / ours / "Mix.L.wav", test::ascii("half"));
         }},
        {"a lock file that is a folder",
         [&](const auto& d) { std::filesystem::create_directories(d / ours / ".falbrin-export.lock"); }},
        {"a lock file that is a symbolic link to a free lock",
         [&](const auto& d) {
             std::filesystem::create_directory(d / ours);
             std::filesystem::create_symlink(elsewhere / ".falbrin-export.lock", d / ours / ".falbrin-export.lock");
         }},
        {"a lock file under another name",
         [&](const auto& d) {
             std::filesystem::create_directory(d / ours);
             test::writeFile(d / ours / "falbrin-export.lock", {});
         }},
        {"a lower-case UUID",
         [&](const auto& d) {
             const auto folder = d / ".falbrin-16e1a7c2-0b5d-4f3a-9c11-2d4e6f708192";
             std::filesystem::create_directory(folder);
             writeFreeLock(folder);
         }},
        {"a longer name",
         [&](const auto& d) {
             std::filesystem::create_directory(d / (ours + " copy"));
             writeFreeLock(d / (ours + " copy"));
         }},
        {"a name without the dot",
         [&](const auto& d) {
             std::filesystem::create_directory(d / ours.substr(1));
             writeFreeLock(d / ours.substr(1));
         }},
        {"a symbolic link of our name to a folder with a free lock",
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
    EXPECT_TRUE(std::filesystem::exists(elsewhere / ".falbrin-export.lock"));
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

TEST(WorkFolder, PublishingRemovesTheLockFileButKeepsTheLock) {
    TemporaryDirectory destination;
    detail::WorkFolder work(destination.path());
    test::writeFile(work.path() / "Mix.L.wav", test::ascii("samples"));
    work.removeLockName();
    EXPECT_EQ(test::snapshot(work.path()), (std::map<std::string, std::string>{{"Mix.L.wav", "samples"}}));
    // Without its lock file the folder is no longer provably ours: no one else removes it.
    detail::removeAbandonedWorkFolders(destination.path());
    EXPECT_TRUE(std::filesystem::exists(work.path() / "Mix.L.wav"));
}

class SplitAfterAKilledExport : public ::testing::Test {
protected:
    AudioDescriptor source(std::uint32_t frames) {
        auto builder = test::fiveOne(test::Container::riff, 16);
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
