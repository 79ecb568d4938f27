// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "CommandLine.hpp"
#include "WindowTexts.hpp"

namespace falbrin::app {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ReadsOptionsAndFilesAsTheyAreGiven) {
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::vector<std::filesystem::path> files;
    } cases[] = {
        {{}, Action::openWindow, {}},
        {{"a.wav"}, Action::openWindow, {"a.wav"}},
        {{"a.wav", "b.wav"}, Action::openWindow, {"a.wav", "b.wav"}},
        {{"--help"}, Action::showHelp, {}},
        {{"a.wav", "-h"}, Action::showHelp, {}},
        {{"--version"}, Action::showVersion, {}},
        {{"-V", "--help"}, Action::showVersion, {}},
        {{"--bogus", "--help"}, Action::showHelp, {}},  // help wins over a usage error
        {{"--bogus"}, Action::usageError, {}},
        {{"-x", "a.wav"}, Action::usageError, {"a.wav"}},
        {{"--", "--help", "-x.wav"}, Action::openWindow, {"--help", "-x.wav"}},
        {{"-"}, Action::openWindow, {"-"}},
        {{std::string("caf\xFF.wav"), "mix\nline.wav"},
         Action::openWindow,
         {std::string("caf\xFF.wav"), "mix\nline.wav"}},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.arguments);
        if (c.action == Action::openWindow || c.action == Action::usageError) {
            EXPECT_EQ(line.files, c.files) << ::testing::PrintToString(c.arguments);
        }
        EXPECT_EQ(line.error.empty(), c.action != Action::usageError);
    }
    EXPECT_EQ(CommandLine::parse({"--bogus"}).error, windowText::unknownOption("--bogus"));
}

}  // namespace
}  // namespace falbrin::app
