// SPDX-License-Identifier: MIT
// Malformed command lines of every command, and the program's own options, run through the real binary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineTexts.hpp"
#include "Process.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/Version.hpp"

namespace falbrin {
namespace {

using test::cliText::didYouMean;

// In the arguments, SOURCE stands for a valid 5.1 file and DIR for an empty folder beside it.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;  // what standard error must say about the mistake
};

std::string shown(const std::vector<std::string>& arguments) {
    std::string text = "falbrin-cli";
    for (const auto& a : arguments) {
        text += " " + a;
    }
    return text;
}

void PrintTo(const UsageCase& c, std::ostream* os) { *os << shown(c.arguments); }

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
    EXPECT_NE(result.err.find(GetParam().message + "\n"), std::string::npos) << line << "\n" << result.err;
    EXPECT_NE(result.err.find("usage"), std::string::npos) << line << "\n" << result.err;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_TRUE(std::filesystem::is_empty(destination)) << line;
    EXPECT_FALSE(std::filesystem::exists(folder / "A_stems")) << line;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, UsageError,
    ::testing::Values(
        // The program itself.
        UsageCase{{}, "usage:"}, UsageCase{{"unknown-command", "SOURCE"}, "unknown command unknown-command"},
        UsageCase{{"--bogus"}, "falbrin-cli: unknown option --bogus"},
        // What was typed is quoted with its control bytes escaped, so it cannot drive the terminal.
        UsageCase{{"--bo\x1b[2Jgus"}, "falbrin-cli: unknown option --bo\\x1b[2Jgus"},
        UsageCase{{"un\x1b]0;x\x07known"}, "falbrin-cli: unknown command un\\x1b]0;x\\x07known"},
        UsageCase{{"--version=2"}, "option --version takes no value"},
        // help names a command or nothing.
        UsageCase{{"help", "bogus"}, "falbrin-cli help: unknown command bogus"},
        UsageCase{{"help", "splt"}, "falbrin-cli help: unknown command splt" + didYouMean("split")},
        UsageCase{{"help", "split", "radar"}, "falbrin-cli help: " + std::string(test::cliText::helpTakesOneCommand)},
        // A slip of the keyboard is answered with what was meant; a word far from every name is not.
        UsageCase{{"splt", "SOURCE"}, "falbrin-cli: unknown command splt" + didYouMean("split")},
        UsageCase{{"inpsect", "SOURCE"}, "unknown command inpsect" + didYouMean("inspect")},
        UsageCase{{"rad", "SOURCE"}, "unknown command rad" + didYouMean("radar")},
        UsageCase{{"--verison"}, "falbrin-cli: unknown option --verison" + didYouMean("--version")},
        UsageCase{{"inspect", "--jsn", "SOURCE"}, "falbrin-cli inspect: unknown option --jsn" + didYouMean("--json")},
        UsageCase{{"inspect", "--josn=1", "SOURCE"}, "unknown option --josn=1" + didYouMean("--json")},
        UsageCase{{"inspect", "--rec", "SOURCE"}, "unknown option --rec" + didYouMean("--recursive")},
        UsageCase{{"split", "--fallback-oder", "film", "-o", "DIR", "SOURCE"},
                  "falbrin-cli split: unknown option --fallback-oder" + didYouMean("--fallback-order")},
        UsageCase{{"radar", "--resolutoin", "2", "SOURCE"}, "unknown option --resolutoin" + didYouMean("--resolution")},
        UsageCase{{"split", "--ot", "DIR", "SOURCE"}, "unknown option --ot" + didYouMean("--to")},
        UsageCase{{"inspect", "--js\x1bn", "SOURCE"}, "unknown option --js\\x1bn" + didYouMean("--json")},
        // Too far, or as close to two names as to one: nothing is suggested.
        UsageCase{{"split", "--x", "-o", "DIR", "SOURCE"}, "falbrin-cli split: unknown option --x"},
        UsageCase{{"inspect", "--j", "SOURCE"}, "falbrin-cli inspect: unknown option --j"},
        UsageCase{{"radar", "--re", "SOURCE"}, "falbrin-cli radar: unknown option --re"},
        UsageCase{{"spl1t2", "SOURCE"}, "falbrin-cli: unknown command spl1t2"},
        UsageCase{{"split", "-x", "-o", "DIR", "SOURCE"}, "falbrin-cli split: unknown option -x"},
        // inspect
        UsageCase{{"inspect"}, "falbrin-cli inspect: no FILE given"}, UsageCase{{"inspect", "--json"}, "no FILE given"},
        UsageCase{{"inspect", "--"}, "no FILE given"},
        UsageCase{{"inspect", "--bogus", "SOURCE"}, "falbrin-cli inspect: unknown option --bogus"},
        UsageCase{{"inspect", "-x", "SOURCE"}, "unknown option -x"},
        UsageCase{{"inspect", "--x\ny", "SOURCE"}, "falbrin-cli inspect: unknown option --x\\ny"},
        UsageCase{{"inspect", "--jobs", "0", "SOURCE"}, "--jobs needs a whole number from 1 to 1024"},
        UsageCase{{"inspect", "--jobs", "many", "SOURCE"}, "--jobs needs a whole number from 1 to 1024"},
        UsageCase{{"inspect", "-j1025", "SOURCE"}, "--jobs needs a whole number from 1 to 1024"},
        UsageCase{{"inspect", "SOURCE", "--jobs"}, "option --jobs needs a value"},
        UsageCase{{"inspect", "SOURCE", "-j"}, "option --jobs needs a value"},
        UsageCase{{"inspect", "--json=yes", "SOURCE"}, "option --json takes no value"},
        UsageCase{{"inspect", "--recursive=no", "SOURCE"}, "option --recursive takes no value"},
        // inspect reads no order, so it takes no order option either
        UsageCase{{"inspect", "--fallback-order", "film", "SOURCE"}, "unknown option --fallback-order"},
        // split
        UsageCase{{"split", "SOURCE"}, "--to DIR is required"}, UsageCase{{"split", "--to", "DIR"}, "no FILE given"},
        UsageCase{{"split", "--order", "dolby", "--to", "DIR", "SOURCE"}, "--order must be automatic, smpte or film"},
        UsageCase{{"split", "--to"}, "option --to needs a value"},
        UsageCase{{"split", "SOURCE", "-o"}, "option --to needs a value"},
        UsageCase{{"split", "--quiet=1", "-o", "DIR", "SOURCE"}, "option --quiet takes no value"},
        UsageCase{{"split", "--order", "film", "--fallback-order", "smpte", "-o", "DIR", "SOURCE"},
                  "--order excludes --fallback-order"},
        UsageCase{{"split", "--order", "automatic", "--fallback-order", "film", "-o", "DIR", "SOURCE"},
                  "--order excludes --fallback-order"},
        UsageCase{{"split", "--fallback-order", "automatic", "-o", "DIR", "SOURCE"},
                  "--fallback-order must be smpte or film"},
        UsageCase{{"split", "SOURCE", "-o", "DIR", "--fallback-order"}, "option --fallback-order needs a value"},
        // radar
        UsageCase{{"radar"}, "no FILE given"},
        UsageCase{{"radar", "--resolution", "6", "SOURCE"}, "--resolution must be 0 to 5"},
        UsageCase{{"radar", "--resolution", "one", "SOURCE"}, "--resolution must be 0 to 5"},
        UsageCase{{"radar", "--target", "-23.5", "SOURCE"}, "--target must be a whole number of LUFS from -70 to 0"},
        UsageCase{{"radar", "--target", "5", "SOURCE"}, "--target must be a whole number of LUFS from -70 to 0"},
        UsageCase{{"radar", "--order", "dolby", "SOURCE"}, "--order must be automatic, smpte or film"},
        UsageCase{{"radar", "--fallback-order", "Film", "SOURCE"}, "--fallback-order must be smpte or film"},
        UsageCase{{"radar", "--fallback-order", "film", "--order", "smpte", "SOURCE"},
                  "--order excludes --fallback-order"},
        UsageCase{{"radar", "--svg"}, "option --svg needs a value"}));

// --help and -h of the program and of each command: the help on standard output, nothing on
// standard error, exit 0, and nothing done to the files named after it.
struct HelpCase {
    std::vector<std::string> arguments;
    std::vector<std::string> mentions;  // every one must be in the help
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << shown(c.arguments); }

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, GoesToStandardOutputAndExitsWithZero) {
    test::TemporaryDirectory folder;
    std::vector<std::string> argv{FALBRIN_CLI_PATH};
    for (const auto& a : GetParam().arguments) {
        argv.push_back(a == "DIR" ? folder.path().string() : a);
    }
    const test::ProcessResult result = test::runProcess(argv);
    const std::string line = shown(GetParam().arguments);
    EXPECT_EQ(result.exitStatus, 0) << line << "\n" << result.err;
    EXPECT_EQ(result.err, "") << line;
    EXPECT_EQ(result.out.rfind("usage: falbrin-cli", result.out.find('\n') + 1), result.out.find('\n') + 1)
        << line << "\n"
        << result.out;
    for (const std::string& mention : GetParam().mentions) {
        EXPECT_NE(result.out.find(mention), std::string::npos) << line << ": " << mention << "\n" << result.out;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << line;
}

const std::vector<std::string> programMentions{"inspect", "split", "radar", "--version", "Exit status"};

INSTANTIATE_TEST_SUITE_P(
    ProgramAndCommands, Help,
    ::testing::Values(HelpCase{{"--help"}, programMentions}, HelpCase{{"-h"}, programMentions},
                      HelpCase{{"help"}, programMentions}, HelpCase{{"help", "--help"}, programMentions},
                      HelpCase{{"inspect", "--help"}, {"--json", "-j,--jobs N", "-r,--recursive", "FILE|DIR..."}},
                      HelpCase{{"split", "-h", "--to", "DIR", "DIR"},
                               {"--order automatic|smpte|film", "--fallback-order smpte|film", "-o,--to DIR",
                                "-q,--quiet", "-j,--jobs N", "-r,--recursive", "--json"}},
                      HelpCase{{"radar", "--json", "--help"},
                               {"--svg OUT.svg", "--target LUFS", "--resolution 0-5", "--check PROFILE|LIMITS",
                                "--fallback-order", "-q,--quiet"}},
                      // Help named before the command shows the command's.
                      HelpCase{{"-h", "split"}, {"-o,--to DIR"}},
                      HelpCase{{"help", "radar"}, {"--check PROFILE|LIMITS"}},
                      // A mistake beside the request for help does not hide the help.
                      HelpCase{{"split", "--order", "dolby", "--bogus", "-h"}, {"-o,--to DIR"}}));

TEST(Version, PrintsTheProjectVersionAndExitsWithZero) {
    for (const char* flag : {"--version", "-V"}) {
        const test::ProcessResult result = test::runProcess({FALBRIN_CLI_PATH, flag});
        EXPECT_EQ(result.exitStatus, 0) << flag;
        EXPECT_EQ(result.out, "falbrin-cli " + std::string(falbrinVersion) + "\n") << flag;
        EXPECT_EQ(result.err, "") << flag;
    }
}

}  // namespace
}  // namespace falbrin
