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

TEST(PlatformError, EachCommonFailureHasAChineseTextAndAStableCode) {
    struct Case {
        int error;
        FileRole role;
        std::string code;
        std::string text;
    };
    const Case cases[] = {
        {ENOENT, FileRole::source, "missing", "找不到源文件：/m/Mix.wav"},
        {ENOENT, FileRole::destination, "missing", "找不到导出位置：/m/Mix.wav"},
        {EACCES, FileRole::source, "no-permission", "没有权限访问源文件：/m/Mix.wav"},
        {EPERM, FileRole::destination, "no-permission", "没有权限访问导出位置：/m/Mix.wav"},
        {EROFS, FileRole::destination, "read-only", "导出位置所在的卷是只读的：/m/Mix.wav"},
        {ENOSPC, FileRole::destination, "disk-full", "导出位置所在的磁盘已满：/m/Mix.wav"},
        {EDQUOT, FileRole::destination, "quota-exceeded", "导出位置所在的卷已超出磁盘配额：/m/Mix.wav"},
        {EISDIR, FileRole::source, "is-a-folder", "源文件是文件夹，不是文件：/m/Mix.wav"},
        {ENOTDIR, FileRole::destination, "not-a-folder", "导出位置不是文件夹：/m/Mix.wav"},
        {ENOTDIR, FileRole::source, "missing", "找不到源文件：/m/Mix.wav"},
        {ESPIPE, FileRole::source, "not-a-file", "源文件不是普通文件：/m/Mix.wav"},
        {ENAMETOOLONG, FileRole::destination, "name-too-long", "导出位置的名称或路径过长：/m/Mix.wav"},
        {EIO, FileRole::source, "io-error", "读写源文件时发生输入/输出错误：/m/Mix.wav"},
        {EFBIG, FileRole::destination, "file-too-large", "导出位置中的文件超出了允许的大小上限：/m/Mix.wav"},
        {ELOOP, FileRole::source, "file-system-failed",
         "无法访问源文件（系统错误 " + std::to_string(ELOOP) + "）：/m/Mix.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PlatformError error = platformError(c.error, "/m/Mix.wav", c.role);
        EXPECT_EQ(std::string(error.what()), c.text);
        EXPECT_EQ(error.messageCode(), c.code);
        EXPECT_EQ(error.code().value(), c.error);
    }
}

TEST(PlatformError, SourcesThatCannotBeReadAreNamedInChinese) {
    TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "Folder.wav");
    test::fiveOne(test::Container::riff, 16).audio(10).writeTo(folder / "Locked.wav");
    ::chmod((folder / "Locked.wav").c_str(), 0);
    struct Case {
        std::filesystem::path source;
        std::string text;
    };
    const Case cases[] = {
        {folder / "Gone.wav", "找不到源文件：" + (folder / "Gone.wav").string()},
        {folder / "Folder.wav", "源文件是文件夹，不是文件：" + (folder / "Folder.wav").string()},
        {folder / "Locked.wav", "没有权限访问源文件：" + (folder / "Locked.wav").string()},
        {folder / "Locked.wav" / "x.wav", "找不到源文件：" + (folder / "Locked.wav" / "x.wav").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.string());
        // Without root's overrides, so that permissions count as they do for a user.
        EXPECT_EQ(test::outcomeInChild([&] {
                      if (!test::dropPermissionOverrides()) {
                          throw std::runtime_error("cannot drop the permission overrides");
                      }
                      (void)AudioSplitter::inspect(c.source);
                  }),
                  c.text);
    }
}

}  // namespace
}  // namespace falbrin
