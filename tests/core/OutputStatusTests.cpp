// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "OutputStatus.hpp"
#include "Told.hpp"
#include "audiofile/MonoWaveWriter.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::detail {
namespace {

const std::filesystem::path destination = "/media/exports";

using test::told;
using test::Told;

Told thrownBy(const std::function<void()>& report) { return test::toldBy(report); }

// A file system that fails an output's creation, a sample write or the header write at close with
// errno `error` is told this way; quotas and full disks cannot be had on demand, so the errno
// values go in directly, along the route each failure takes from the writer to the export's error.
TEST(OutputStatus, EachWayAnOutputCanFailIsToldByWhatStoppedIt) {
    struct Case {
        int error;
        const char* create;
        const char* write;  // a sample write that came back short
        const char* close;
    };
    const Case cases[] = {
        {ENOSPC, "disk-full", "disk-full", "disk-full"},
        {EDQUOT, "quota-exceeded", "quota-exceeded", "quota-exceeded"},
        {EIO, "io-error", "io-error", "io-error"},
        {EFBIG, "file-too-large", "file-too-large", "file-too-large"},
        {EACCES, "no-permission", "no-permission", "no-permission"},
        {EROFS, "read-only", "read-only", "read-only"},
        {ENOENT, "missing", "missing", "missing"},
        {ENOMEM, "create-wave-failed", "write-channel-failed", "finish-wave-failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        const audiofile::Status status = audiofile::statusFromErrno(c.error);
        EXPECT_EQ(thrownBy([&] { checkOutput(status, AudioAction::createWave, destination); }).code, c.create);
        EXPECT_EQ(thrownBy([&] { throwFailedWrite(status, destination, "L"); }).code, c.write);
        EXPECT_EQ(thrownBy([&] { checkOutput(status, AudioAction::finishWave, destination); }).code, c.close);
    }
}

TEST(OutputStatus, AShortWriteTheSystemGaveNoReasonForAsksToCheckTheSpace) {
    const Told thrown = thrownBy([] { throwFailedWrite(audiofile::noErr, destination, "L"); });
    EXPECT_EQ(thrown.code, "output-incomplete");
    EXPECT_EQ(thrown, told(Message::outputIncomplete));
}

TEST(OutputStatus, AUsedUpQuotaNamesTheDestinationNotAFullDisk) {
    const Told thrown =
        thrownBy([] { checkOutput(audiofile::statusFromErrno(EDQUOT), AudioAction::finishWave, destination); });
    EXPECT_EQ(thrown, told(Message::quota, FileRole::destination, "/media/exports"));
}

}  // namespace
}  // namespace falbrin::detail
