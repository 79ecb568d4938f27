// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "PrivateDirectory.hpp"
#include "ShellTesting.hpp"

namespace falbrin::app::handover {
namespace {

using testing::foreignUserId;
using testing::makeFolder;
using testing::TemporaryFolder;

const unsigned me = currentUserId();

TEST(PrivateDirectory, TakesOnlyARealFolderOfTheUserWithMode0700) {
    const TemporaryFolder root;
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        DirectoryCheck expected;
    } cases[] = {
        {"private", [](const auto& p) { makeFolder(p, 0700); }, DirectoryCheck::privateToUser},
        {"missing", [](const auto&) {}, DirectoryCheck::missing},
        {"0755", [](const auto& p) { makeFolder(p, 0755); }, DirectoryCheck::openToOthers},
        {"0770", [](const auto& p) { makeFolder(p, 0770); }, DirectoryCheck::openToOthers},
        {"0701", [](const auto& p) { makeFolder(p, 0701); }, DirectoryCheck::openToOthers},
        {"0500", [](const auto& p) { makeFolder(p, 0500); }, DirectoryCheck::openToOthers},
        {"another user's, 0700",
         [](const auto& p) {
             if (testing::canActAsAnotherUser()) {
                 makeFolder(p, 0700, foreignUserId);
             } else {
                 makeFolder(p, 0755);  // only root can give a folder away; any refusal will do
             }
         },
         testing::canActAsAnotherUser() ? DirectoryCheck::foreignOwner : DirectoryCheck::openToOthers},
        {"a file",
         [](const auto& p) {
             std::ofstream(p).put('x');
             ::chmod(p.c_str(), 0700);
         },
         DirectoryCheck::notAFolder},
        {"a link to a private folder",
         [&](const auto& p) {
             makeFolder(root / "target", 0700);
             std::filesystem::create_directory_symlink(root / "target", p);
         },
         DirectoryCheck::notAFolder},
    };
    for (const auto& c : cases) {
        const std::filesystem::path folder = root / c.name;
        c.make(folder);
        EXPECT_EQ(checkPrivateDirectory(folder, me), c.expected) << c.name;
    }
}

TEST(PrivateDirectory, UsesTheRuntimeFolderOnlyWhenItIsPrivate) {
    if (!testing::canActAsAnotherUser()) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const TemporaryFolder root;
    makeFolder(root / "private", 0700);
    makeFolder(root / "open", 0755);
    makeFolder(root / "foreign", 0700, foreignUserId);
    makeFolder(root / "tmp", 01777);
    const std::filesystem::path fallback = root / "tmp" / ("falbrin-" + std::to_string(me));

    EXPECT_EQ(socketDirectory((root / "private").c_str(), root / "tmp", me), root / "private");
    for (const char* runtime : {"", "relative", "/nonexistent/run", "open", "foreign"}) {
        const std::string value = runtime[0] == '\0' || runtime[0] == '/' || std::string(runtime) == "relative"
                                      ? std::string(runtime)
                                      : (root / runtime).string();
        std::filesystem::remove_all(fallback);
        EXPECT_EQ(socketDirectory(value.c_str(), root / "tmp", me), fallback) << runtime;
        EXPECT_EQ(checkPrivateDirectory(fallback, me), DirectoryCheck::privateToUser) << runtime;
    }
    std::filesystem::remove_all(fallback);
    EXPECT_EQ(socketDirectory(nullptr, root / "tmp", me), fallback);
}

TEST(PrivateDirectory, NeverUsesAFallbackSomeoneElseMadeOrOpened) {
    if (!testing::canActAsAnotherUser()) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const TemporaryFolder root;
    makeFolder(root / "tmp", 01777);
    const std::filesystem::path fallback = root / "tmp" / ("falbrin-" + std::to_string(me));
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"made first by another user", [&] { makeFolder(fallback, 0700, foreignUserId); }},
        {"the user's own, but open", [&] { makeFolder(fallback, 0755); }},
        {"a link to a private folder",
         [&] {
             makeFolder(root / "elsewhere", 0700);
             std::filesystem::create_directory_symlink(root / "elsewhere", fallback);
         }},
        {"a file", [&] { std::ofstream(fallback).put('x'); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(fallback);
        c.make();
        EXPECT_EQ(socketDirectory(nullptr, root / "tmp", me), std::nullopt) << c.name;
    }
    // Made here under a narrow umask, it still ends up usable: 0700.
    std::filesystem::remove_all(fallback);
    const mode_t previous = ::umask(0277);
    const auto made = socketDirectory(nullptr, root / "tmp", me);
    ::umask(previous);
    EXPECT_EQ(made, fallback);
}

}  // namespace
}  // namespace falbrin::app::handover
