// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "ByteCountFormatter.hpp"
#include "ExportTestSupport.hpp"
#include "FileSystem.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

using test::TemporaryDirectory;

using Move = std::error_code (*)(const std::filesystem::path&, const std::filesystem::path&) noexcept;

class NoReplaceMove : public ::testing::TestWithParam<Move> {};

TEST_P(NoReplaceMove, MovesAFolderWithItsContentsToAFreeName) {
    TemporaryDirectory root;
    std::filesystem::create_directory(root / "from");
    test::writeFile(root / "from" / "a.wav", test::ascii("abc"));
    EXPECT_FALSE(GetParam()(root / "from", root / "to"));
    EXPECT_FALSE(std::filesystem::exists(root / "from"));
    EXPECT_EQ(test::snapshot(root / "to"), (std::map<std::string, std::string>{{"a.wav", "abc"}}));
}

TEST_P(NoReplaceMove, RefusesToReplaceAnEmptyFolderAFolderOrAFile) {
    TemporaryDirectory root;
    std::filesystem::create_directory(root / "from");
    test::writeFile(root / "from" / "a.wav", test::ascii("abc"));
    std::filesystem::create_directory(root / "empty");
    std::filesystem::create_directory(root / "full");
    test::writeFile(root / "full" / "keep", test::ascii("keep"));
    test::writeFile(root / "file", test::ascii("plain"));
    const auto before = test::snapshot(root.path());
    for (const char* target : {"empty", "full", "file"}) {
        EXPECT_EQ(GetParam()(root / "from", root / target), std::errc::file_exists) << target;
    }
    EXPECT_EQ(test::snapshot(root.path()), before);
}

TEST_P(NoReplaceMove, ReportsAMissingSourceAsSuchAndLeavesNoReservation) {
    TemporaryDirectory root;
    EXPECT_EQ(GetParam()(root / "missing", root / "to"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(root / "to"));
}

INSTANTIATE_TEST_SUITE_P(ExclusiveRenameAndFallback, NoReplaceMove,
                         ::testing::Values(&fileops::moveWithoutReplacing, &fileops::moveByReservingName));

TEST(FileOps, CreateDirectoryFailsWhenTheNameIsTakenOrTheParentIsAFile) {
    TemporaryDirectory root;
    fileops::createDirectory(root / "new");
    EXPECT_TRUE(std::filesystem::is_directory(root / "new"));
    EXPECT_THROW(fileops::createDirectory(root / "new"), std::filesystem::filesystem_error);
    test::writeFile(root / "plain", test::ascii("x"));
    EXPECT_THROW(fileops::createDirectory(root / "plain" / "sub"), std::filesystem::filesystem_error);
}

TEST(FileOps, SyncsFilesAndFoldersAndReportsMissingOnes) {
    TemporaryDirectory root;
    test::writeFile(root / "a", test::ascii("x"));
    EXPECT_FALSE(fileops::syncPath(root / "a"));
    EXPECT_FALSE(fileops::syncPath(root.path()));
    EXPECT_EQ(fileops::syncPath(root / "missing"), std::errc::no_such_file_or_directory);
}

TEST(FileOps, CapacityQueryFailsForAMissingFolder) {
    TemporaryDirectory root;
    EXPECT_THROW((void)fileops::availableCapacity(root / "missing"), std::filesystem::filesystem_error);
    const auto capacity = fileops::availableCapacity(root.path());
    ASSERT_TRUE(capacity.has_value());
    EXPECT_GT(*capacity, 0);
}

TEST(FileOps, CapacityOfASmallVolumeIsItsFreeSpace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    TemporaryDirectory root;
    if (::mount("tmpfs", root.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const auto capacity = fileops::availableCapacity(root.path());
    test::writeFile(root / "quarter", test::Bytes(256 * 1024, 1));
    const auto after = fileops::availableCapacity(root.path());
    ::umount2(root.path().c_str(), MNT_DETACH);
    ASSERT_TRUE(capacity && after);
    EXPECT_EQ(*capacity, 1024 * 1024);
    EXPECT_EQ(*after, 768 * 1024);
}

TEST(ByteCountFormatter, ShowsDecimalUnitsAsAFileBrowserDoes) {
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {2500, "3 KB"},  // halves round up, not to the even neighbour
        {512000, "512 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"},
        {1500000, "1.5 MB"},
        {2250000, "2.3 MB"},
        {12345678, "12.3 MB"},
        {999950000, "1 GB"},
        {1500000000, "1.5 GB"},
        {1234567890, "1.23 GB"},
        {4294967294, "4.29 GB"},
        {2250000000000, "2.25 TB"},
        {-1500, "-2 KB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatByteCount(bytes), text) << bytes;
    }
}

}  // namespace
}  // namespace falbrin
