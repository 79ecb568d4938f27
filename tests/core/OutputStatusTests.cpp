// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "OutputStatus.hpp"
#include "audiofile/MonoWaveWriter.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::detail {
namespace {

const std::filesystem::path destination = "/media/exports";

struct Thrown {
    std::string code;
    std::string text;
};

Thrown thrownBy(const std::function<void()>& report) {
    try {
        report();
    } catch (const PlatformError& error) {
        return {std::string(error.messageCode()), error.what()};
    } catch (const SplitError& error) {
        return {std::string(error.code()), error.what()};
    }
    return {"nothing thrown", {}};
}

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
    const Thrown thrown = thrownBy([] { throwFailedWrite(audiofile::noErr, destination, "L"); });
    EXPECT_EQ(thrown.code, "output-incomplete");
    EXPECT_EQ(thrown.text, "输出未完整写入，请检查磁盘空间。");
}

TEST(OutputStatus, AUsedUpQuotaNamesTheDestinationNotAFullDisk) {
    const Thrown thrown =
        thrownBy([] { checkOutput(audiofile::statusFromErrno(EDQUOT), AudioAction::finishWave, destination); });
    EXPECT_EQ(thrown.text, "导出位置所在的卷已超出磁盘配额：/media/exports");
}

}  // namespace
}  // namespace falbrin::detail
