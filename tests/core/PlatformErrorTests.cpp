// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "ExportTestSupport.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/PlatformError.hpp"

namespace falbrin {
namespace {

using test::TemporaryDirectory;

// The words of each message are pinned with the message table's; here, which message each errno
// value is told with, naming the role and the path.
TEST(PlatformError, EachCommonFailureHasItsMessageAndAStableCode) {
    struct Case {
        int error;
        FileRole role;
        Message message;
        std::string code;
    };
    const Case cases[] = {
        {ENOENT, FileRole::source, Message::missing, "missing"},
        {ENOENT, FileRole::destination, Message::missing, "missing"},
        {EACCES, FileRole::source, Message::noPermission, "no-permission"},
        {EPERM, FileRole::destination, Message::noPermission, "no-permission"},
        {EROFS, FileRole::destination, Message::readOnly, "read-only"},
        {ENOSPC, FileRole::destination, Message::diskFull, "disk-full"},
        {EDQUOT, FileRole::destination, Message::quota, "quota-exceeded"},
        {EISDIR, FileRole::source, Message::isAFolder, "is-a-folder"},
        {ENOTDIR, FileRole::destination, Message::notAFolder, "not-a-folder"},
        {ENOTDIR, FileRole::source, Message::missing, "missing"},
        {ESPIPE, FileRole::source, Message::notAFile, "not-a-file"},
        {ENAMETOOLONG, FileRole::destination, Message::nameTooLong, "name-too-long"},
        {EIO, FileRole::source, Message::ioError, "io-error"},
        {EFBIG, FileRole::destination, Message::fileTooLarge, "file-too-large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + (c.role == FileRole::source ? " of the source" : " of the destination"));
        const PlatformError error = platformError(c.error, "/m/Mix.wav", c.role);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.messageCode(), c.code);
        EXPECT_EQ(test::told(error), test::told(c.message, c.role, "/m/Mix.wav"));
        EXPECT_EQ(error.code().value(), c.error);
    }
    // Any other failure names the system's error number too.
    const PlatformError other = platformError(ELOOP, "/m/Mix.wav");
    EXPECT_EQ(other.message(), Message::fileSystemFailed);
    EXPECT_EQ(other.messageCode(), "file-system-failed");
    EXPECT_EQ(test::told(other), test::told(Message::fileSystemFailed,
                                            {test::subjectOf(FileRole::source), std::to_string(ELOOP), "/m/Mix.wav"}));
    EXPECT_EQ(other.code().value(), ELOOP);
}

TEST(PlatformError, SourcesThatCannotBeReadAreNamedWithWhatStoppedTheRead) {
    TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "Folder.wav");
    test::fiveOne(test::Container::riff, 16).audio(10).writeTo(folder / "Locked.wav");
    ::chmod((folder / "Locked.wav").c_str(), 0);
    struct Case {
        std::filesystem::path source;
        Message message;
    };
    const Case cases[] = {
        {folder / "Gone.wav", Message::missing},
        {folder / "Folder.wav", Message::isAFolder},
        {folder / "Locked.wav", Message::noPermission},
        {folder / "Locked.wav" / "x.wav", Message::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.string());
        // Without root's overrides, so that permissions count as they do for a user.
        EXPECT_EQ(test::toldInChild([&] {
                      if (!test::dropPermissionOverrides()) {
                          throw std::runtime_error("cannot drop the permission overrides");
                      }
                      (void)AudioSplitter::inspect(c.source);
                  }),
                  test::told(c.message, FileRole::source, c.source));
    }
}

}  // namespace
}  // namespace falbrin
