// SPDX-License-Identifier: MIT
// Malformed command lines of every command, run through the real binary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Process.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

// In the arguments, SOURCE stands for a valid 5.1 file and DIR for an empty folder beside it.
struct UsageCase {
    std::vector<std::string> arguments;
};

std::string shown(const std::vector<std::string>& arguments) {
    std::string text = "falbrin-cli";
    for (const auto& a : arguments) {
        text += " " + a;
    }
    return text;
}

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithTwoExplainsOnStandardErrorAndPrintsNothingElse) {
    test::TemporaryDirectory folder;
    const auto source = folder / "A.wav";
    test::fiveOne(test::Container::riff, 24).audio(10).writeTo(source);
    const auto destination = folder / "out";
    std::filesystem::create_directory(destination);

    std::vector<std::string> argv{FALBRIN_CLI_PATH};
    for (const auto& a : GetParam().arguments) {
        argv.push_back(a == "SOURCE" ? source.string() : a == "DIR" ? destination.string() : a);
    }
    const test::ProcessResult result = test::runProcess(argv);
    const std::string line = shown(GetParam().arguments);
    EXPECT_EQ(result.exitStatus, 2) << line;
    EXPECT_NE(result.err.find("usage"), std::string::npos) << line << "\n" << result.err;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_TRUE(std::filesystem::is_empty(destination)) << line;
    EXPECT_FALSE(std::filesystem::exists(folder / "A_stems")) << line;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, UsageError,
    ::testing::Values(
        // The program itself.
        UsageCase{{}}, UsageCase{{"unknown-command", "SOURCE"}},
        // inspect
        UsageCase{{"inspect"}}, UsageCase{{"inspect", "--json"}}, UsageCase{{"inspect", "--bogus", "SOURCE"}},
        UsageCase{{"inspect", "--jobs", "0", "SOURCE"}}, UsageCase{{"inspect", "--jobs", "many", "SOURCE"}},
        UsageCase{{"inspect", "SOURCE", "--jobs"}}, UsageCase{{"inspect", "--json=yes", "SOURCE"}},
        // split
        UsageCase{{"split", "SOURCE"}}, UsageCase{{"split", "--to", "DIR"}},
        UsageCase{{"split", "--order", "dolby", "--to", "DIR", "SOURCE"}}, UsageCase{{"split", "--to"}},
        // radar
        UsageCase{{"radar"}}, UsageCase{{"radar", "--resolution", "6", "SOURCE"}},
        UsageCase{{"radar", "--resolution", "one", "SOURCE"}}, UsageCase{{"radar", "--target", "-23.5", "SOURCE"}},
        UsageCase{{"radar", "--target", "5", "SOURCE"}}, UsageCase{{"radar", "--order", "dolby", "SOURCE"}},
        UsageCase{{"radar", "--svg"}}));

}  // namespace
}  // namespace falbrin
