// SPDX-License-Identifier: MIT
// How the three commands print names: file names that are not UTF-8 or hold control characters,
// in JSON (read back by Python's strict parser) and as plain text, and paths in normal form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Process.hpp"
#include "SpokenTexts.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::TemporaryDirectory;

// Latin-1 "é" (not UTF-8), a newline, a tab and an escape sequence that would turn a terminal bold.
const std::string awkwardName = "caf\xE9 \n\t\x1B[1m";
// The same as the plain-text output shows it.
const std::string awkwardShown = "caf\\xe9 \\n\\x09\\x1b[1m";

std::string fiveOne(const std::filesystem::path& path) {
    test::fiveOne(Container::riff, 16).audio(4800).writeTo(path);
    return path.string();
}

test::ProcessResult cli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), FALBRIN_CLI_PATH);
    return test::runProcess(arguments);
}

// Reads the JSON lines on standard input strictly (UTF-8 and JSON both) and checks each row's paths
// against the exact bytes given as arguments: argv[1] the rows' sources in order, "-" separated from
// the split's destination when there is one.
const char* const checkRows = R"(
import base64, json, os, sys
text = sys.stdin.buffer.read().decode('utf-8')  # strict: raises on any byte that is not UTF-8
rows = [json.loads(line) for line in text.splitlines()]  # strict: no raw control characters
sources = [os.fsencode(a) for a in sys.argv[1:]]
assert len(rows) == len(sources), (rows, sources)
def check(row, key, expected):
    readable = expected.decode('utf-8', 'replace')
    assert row[key] == readable, (key, row[key], readable)
    if expected == readable.encode('utf-8'):
        assert key + 'Base64' not in row, row
    else:
        assert base64.b64decode(row[key + 'Base64'], validate=True) == expected, row
for row, source in zip(rows, sources):
    check(row, 'url', source)
    if 'directory' in row:
        directory = base64.b64decode(row['directoryBase64']) if 'directoryBase64' in row else row['directory'].encode()
        assert os.path.isdir(directory), directory
        assert os.path.basename(directory) == os.path.basename(source)[:-4] + b'_stems', directory
        for i, label in enumerate(['L', 'R', 'C', 'LFE', 'LS', 'RS']):
            exact = os.path.join(directory, os.path.basename(source)[:-4] + b'.' + label.encode() + b'.wav')
            assert os.path.isfile(exact), exact
            readable = exact.decode('utf-8', 'replace')
            assert row['files'][i] == readable, (row['files'][i], readable)
            if exact != readable.encode('utf-8'):
                assert base64.b64decode(row['filesBase64'][i], validate=True) == exact
            else:
                assert 'filesBase64' not in row, row
print(len(rows))
)";

TEST(NameEncoding, EveryJsonLineIsStrictUtf8JsonAndCarriesTheExactBytesOfNamesThatAreNot) {
    const auto python = test::findOnPath("python3");
    ASSERT_TRUE(python.has_value()) << "python3 is not on PATH";
    TemporaryDirectory dir;
    const std::string awkward = fiveOne(dir / (awkwardName + ".wav"));
    const std::string plain = fiveOne(dir / "声道 Mix.wav");
    const std::string missing = (dir / (awkwardName + "gone.wav")).string();
    std::filesystem::create_directory(dir / "out");

    struct Run {
        std::vector<std::string> arguments;
        std::vector<std::string> sources;
    };
    const Run runs[] = {
        {{"inspect", "--json", awkward, plain, missing}, {awkward, plain, missing}},
        {{"split", "--json", "--to", (dir / "out").string(), awkward, plain, missing}, {awkward, plain, missing}},
        {{"radar", "--json", awkward, missing}, {awkward, missing}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.arguments.front());
        const test::ProcessResult result = cli(run.arguments);
        EXPECT_EQ(result.exitStatus, 1) << result.err;  // the missing file
        std::vector<std::string> check{python->string(), "-c", checkRows};
        check.insert(check.end(), run.sources.begin(), run.sources.end());
        const test::ProcessResult parsed = test::runProcess(check, result.out);
        EXPECT_EQ(parsed.exitStatus, 0) << parsed.err << result.out;
        EXPECT_EQ(parsed.out, std::to_string(run.sources.size()) + "\n");
    }
}

TEST(NameEncoding, PlainTextShowsControlCharactersAndInvalidBytesEscapedOnTheirLine) {
    TemporaryDirectory dir;
    const std::string awkward = fiveOne(dir / (awkwardName + ".wav"));
    std::filesystem::create_directory(dir / "out");
    const std::string shown = (dir / awkwardShown).string();

    const test::ProcessResult inspected = cli({"inspect", awkward});
    ASSERT_EQ(inspected.exitStatus, 0) << inspected.err;
    EXPECT_EQ(inspected.out.substr(0, inspected.out.find('\n')), shown + ".wav");
    EXPECT_EQ(inspected.out.find('\x1B'), std::string::npos);

    const test::ProcessResult split = cli({"split", "--to", (dir / "out").string(), awkward});
    ASSERT_EQ(split.exitStatus, 0) << split.err;
    EXPECT_EQ(split.out,
              shown + ".wav\n  -> " + (dir / "out" / awkwardShown).string() +
                  "_stems (4800 frames)\n  layout 5.1, 6 channels\n  order L R C LFE LS RS (detected)\n     " +
                  awkwardShown + ".L.wav\n     " + awkwardShown + ".R.wav\n     " + awkwardShown + ".C.wav\n     " +
                  awkwardShown + ".LFE.wav\n     " + awkwardShown + ".LS.wav\n     " + awkwardShown + ".RS.wav\n");

    const test::ProcessResult radar = cli({"radar", awkward});
    ASSERT_EQ(radar.exitStatus, 0) << radar.err;
    EXPECT_EQ(radar.out.substr(0, radar.out.find('\n')), shown + ".wav");

    // A failure is one line on standard error: the name as given, then the message naming it.
    const test::ProcessResult failed = cli({"inspect", (dir / (awkwardName + "gone.wav")).string()});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.err, shown + "gone.wav: " +
                              test::spoken(test::told(Message::missing, FileRole::source, shown + "gone.wav")) + "\n");
}

// Runs the program in `folder` through the shell, so that relative arguments mean what a user's do.
test::ProcessResult cliIn(const std::filesystem::path& folder, const std::string& arguments) {
    return test::runProcess(
        {"/bin/sh", "-c", "cd \"$1\" && \"$2\" " + arguments, "sh", folder.string(), FALBRIN_CLI_PATH});
}

TEST(NameEncoding, PathsArePrintedInNormalFormAbsoluteOrRelativeAsBefore) {
    TemporaryDirectory dir;
    const std::filesystem::path base = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(base / "a");
    std::filesystem::create_directories(base / "b");
    std::filesystem::create_directories(base / "out" / "x");
    fiveOne(base / "b" / "Mix.wav");
    test::writeFile(base / "out" / "disc.svg", test::ascii("taken"));

    const auto inspected = cliIn(base, "inspect --json ./a/../b//Mix.wav ./a/../b/Gone.wav");
    EXPECT_EQ(inspected.exitStatus, 1);
    EXPECT_EQ(inspected.out.rfind("{\"url\": \"" + (base / "b" / "Mix.wav").string() + "\", ", 0), 0u) << inspected.out;
    const test::Told gone = test::told(Message::missing, FileRole::source, base / "b" / "Gone.wav");
    EXPECT_NE(inspected.out.find("\n{\"url\": \"" + (base / "b" / "Gone.wav").string() + "\", \"error\": \"" +
                                 gone.text + "\", \"errorCode\": \"" + gone.code + "\""),
              std::string::npos)
        << inspected.out;
    // The name on standard error stays relative, as it was given.
    EXPECT_EQ(inspected.err, "b/Gone.wav: " + test::spoken(gone) + "\n");

    const auto split = cliIn(base, "split --json --to out/./x/ ./a/../b/Mix.wav");
    ASSERT_EQ(split.exitStatus, 0) << split.err;
    const std::string stems = (base / "out" / "x" / "Mix_stems").string();
    EXPECT_NE(split.out.find("\"directory\": \"" + stems + "\", \"files\": [\"" + stems + "/Mix.L.wav\", "),
              std::string::npos)
        << split.out;

    const auto nowhere = cliIn(base, "split --json --to ./out/../nowhere/ b/Mix.wav");
    EXPECT_EQ(nowhere.exitStatus, 1);
    const test::Told nowhereTold = test::told(Message::missing, FileRole::destination, base / "nowhere");
    EXPECT_NE(nowhere.out.find("\"error\": \"" + nowhereTold.text + "\", \"errorCode\": \"" + nowhereTold.code + "\""),
              std::string::npos)
        << nowhere.out;

    const auto svg = cliIn(base, "radar --json --svg ./out//./disc.svg b/Mix.wav");
    EXPECT_EQ(svg.exitStatus, 1);
    const test::Told taken = test::told(Message::svgExists, {"out/disc.svg"});
    EXPECT_NE(svg.out.find("\"error\": \"" + taken.text + "\", \"errorCode\": \"" + taken.code + "\""),
              std::string::npos)
        << svg.out;
}

}  // namespace
}  // namespace falbrin
