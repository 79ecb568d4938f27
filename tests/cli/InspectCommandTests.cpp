// SPDX-License-Identifier: MIT
// falbrin-cli inspect, run as a separate process.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "CommandLineTexts.hpp"
#include "Process.hpp"
#include "SpokenTexts.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::SampleCoding;

test::ProcessResult cli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), FALBRIN_CLI_PATH);
    return test::runProcess(arguments);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

// ISO 8601 of the file's modification time, computed from stat independently of the tool.
std::string modificationTime(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    std::tm utc{};
    gmtime_r(&info.st_mtim.tv_sec, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
    char nanos[16];
    std::snprintf(nanos, sizeof nanos, ".%09ldZ", info.st_mtim.tv_nsec);
    return std::string(date) + nanos;
}

TEST(InspectCommand, PrintsEveryDescriptorFieldAsJson) {
    test::TemporaryDirectory dir;
    const auto path = dir / "master.wav";
    test::fiveOne(Container::riff, 24).bext(test::Bytes(602)).audio(48).writeTo(path);
    const test::ProcessResult result = cli({"inspect", "--json", path.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string expected =
        "{\"url\": \"" + path.string() +
        "\", \"layout\": \"5.1\", \"sampleRate\": 48000, \"bitsPerChannel\": 24, \"bytesPerSample\": 3, \"isFloat\": "
        "false, "
        "\"frames\": 48, \"audioBytes\": 864, \"duration\": 0.001, \"formatLabel\": \"24-bit PCM\", "
        "\"detectedOrder\": [\"L\", \"R\", \"C\", \"LFE\", \"LS\", \"RS\"], "
        "\"detectionMessage\": \"" +
        std::string(messageText(Message::detectedByMask)) +
        "\", \"metadataConflict\": false, \"hasBroadcastMetadata\": true, "
        "\"sourceFileSize\": " +
        std::to_string(std::filesystem::file_size(path)) + ", \"sourceModificationDate\": \"" + modificationTime(path) +
        "\"}\n";
    EXPECT_EQ(result.out, expected);
}

TEST(InspectCommand, WritesNullForAbsentOrderAndResolvesRelativePaths) {
    test::TemporaryDirectory dir;
    test::fiveOne(Container::rifx, 16, SampleCoding::pcm, 0).audio(3).writeTo(dir / "plain.wav");
    const auto result = test::runProcess(
        {"/bin/sh", "-c", "cd \"$1\" && \"$2\" inspect --json plain.wav", "sh", dir.path().string(), FALBRIN_CLI_PATH});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("\"url\": \"" + (dir / "plain.wav").string() + "\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"detectedOrder\": null"), std::string::npos);
    EXPECT_NE(result.out.find("\"detectionMessage\": \"" + std::string(messageText(Message::noLabels)) + "\""),
              std::string::npos);
}

TEST(InspectCommand, KeepsArgumentOrderAcrossParallelJobsAndReportsFailures) {
    test::TemporaryDirectory dir;
    std::vector<std::string> arguments{"inspect", "--json", "--jobs", "4"};
    std::vector<std::string> expectedErrors;
    for (int i = 0; i < 24; ++i) {
        const auto path = dir / ("f" + std::to_string(i) + ".wav");
        if (i % 5 == 3) {
            test::writeFile(path, test::ascii("not a wave file at all"));
            expectedErrors.push_back(path.string() + ": " + test::spoken(test::told(Message::notWave)));
        } else if (i % 7 == 6) {
            // Missing: fails with the platform's error.
            expectedErrors.push_back(path.string() + ": " +
                                     test::spoken(test::told(Message::missing, FileRole::source, path)));
        } else {
            test::fiveOne(Container::riff, 16).audio(static_cast<std::uint32_t>(i + 1)).writeTo(path);
        }
        arguments.push_back(path.string());
    }
    const test::ProcessResult result = cli(arguments);
    EXPECT_EQ(result.exitStatus, 1);
    const std::vector<std::string> out = lines(result.out);
    ASSERT_EQ(out.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        const std::string url = "{\"url\": \"" + (dir / ("f" + std::to_string(i) + ".wav")).string() + "\", ";
        EXPECT_EQ(out[static_cast<std::size_t>(i)].rfind(url, 0), 0u) << out[static_cast<std::size_t>(i)];
        const bool failed = i % 5 == 3 || i % 7 == 6;
        EXPECT_EQ(out[static_cast<std::size_t>(i)].find("\"error\": ") != std::string::npos, failed) << i;
        if (!failed) {
            EXPECT_NE(out[static_cast<std::size_t>(i)].find("\"frames\": " + std::to_string(i + 1) + ","),
                      std::string::npos);
        }
    }
    EXPECT_EQ(lines(result.err), expectedErrors);
}

TEST(InspectCommand, PrintsReadableSummaryWithoutJson) {
    test::TemporaryDirectory dir;
    const auto path = dir / "m.wav";
    test::fiveOne(Container::bw64, 32, SampleCoding::floatingPoint, 0x60F).audio(480).writeTo(path);
    const test::ProcessResult result = cli({"inspect", path.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const std::string& piece :
         {path.string(), std::string("32-bit Float"), std::string("48000 Hz"), std::string("480 frames"),
          std::string("L R C LFE LS RS"), test::spoken(test::told(Message::detectedByMask))}) {
        EXPECT_NE(result.out.find(piece), std::string::npos) << piece << " in\n" << result.out;
    }
}

TEST(InspectCommand, SummaryTellsWhichOptionsGiveAnOrderOnlyWhenNoneWasDetected) {
    test::TemporaryDirectory dir;
    const std::string filmIxml =
        test::ixmlTrackList({{"1", "L"}, {"2", "C"}, {"3", "R"}, {"4", "Ls"}, {"5", "Rs"}, {"6", "LFE"}});
    test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0).audio(2).writeTo(dir / "unmarked.wav");
    test::fiveOne(Container::riff, 16).ixml(filmIxml).audio(2).writeTo(dir / "conflicting.wav");
    test::fiveOne(Container::riff, 16).audio(2).writeTo(dir / "marked.wav");
    const std::string hint = "  hint        " + std::string(test::cliText::orderHint) + "\n";
    for (const auto& [name, hinted] :
         {std::pair{"unmarked.wav", true}, {"conflicting.wav", true}, {"marked.wav", false}}) {
        const test::ProcessResult result = cli({"inspect", (dir / name).string()});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out.find(hint) != std::string::npos, hinted) << result.out;
    }
}

TEST(InspectCommand, EscapesFileNamesInJson) {
    const auto python = test::findOnPath("python3");
    ASSERT_TRUE(python.has_value()) << "python3 is not on PATH";
    test::TemporaryDirectory dir;
    const auto path = dir / "quote\" back\\slash\ttab 声道.wav";
    test::fiveOne(Container::riff, 16).audio(2).writeTo(path);
    const test::ProcessResult result = cli({"inspect", "--json", path.string(), (dir / "x\"y.wav").string()});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string check =
        "import json, sys\n"
        "rows = [json.loads(l) for l in sys.stdin.read().splitlines()]\n"
        "assert rows[0]['url'] == sys.argv[1], rows[0]\n"
        "assert rows[0]['frames'] == 2 and rows[0]['isFloat'] is False\n"
        "assert rows[1]['url'] == sys.argv[2] and rows[1]['error'] == sys.argv[3], rows[1]\n"
        "assert rows[1]['errorCode'] == 'missing', rows[1]\n";
    const auto missing = dir / "x\"y.wav";
    const test::ProcessResult parsed = test::runProcess({python->string(), "-c", check, path.string(), missing.string(),
                                                         test::told(Message::missing, FileRole::source, missing).text},
                                                        result.out);
    EXPECT_EQ(parsed.exitStatus, 0) << parsed.err << result.out;
}

TEST(InspectCommand, TreatsArgumentsAfterDoubleDashAsFiles) {
    test::TemporaryDirectory dir;
    const auto path = dir / "--json";
    test::fiveOne(Container::riff, 16).audio(2).writeTo(path);
    const auto result = test::runProcess({"/bin/sh", "-c", "cd \"$1\" && \"$2\" inspect --jobs=2 -- --json", "sh",
                                          dir.path().string(), FALBRIN_CLI_PATH});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("16-bit PCM"), std::string::npos);
}

// The "url" of each JSON line, in output order.
std::vector<std::string> urls(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : lines(out)) {
        const std::string key = "{\"url\": \"";
        const std::size_t end = line.find('"', key.size());
        found.push_back(line.rfind(key, 0) == 0 && end != std::string::npos ? line.substr(key.size(), end - key.size())
                                                                            : "?" + line);
    }
    return found;
}

// A folder of WAVE files under every accepted name, beside files and folders that must be passed over.
struct SourceFolder {
    test::TemporaryDirectory dir;
    std::filesystem::path root = dir / "masters";

    SourceFolder() {
        for (const char* folder : {"masters", "masters/a", "masters/sub", "masters/.falbrin-5E1C0A/b_stems",
                                   "masters/looks.wav", "masters/empty"}) {
            std::filesystem::create_directories(dir / folder);
        }
        for (const char* name : {"masters/b.WAV", "masters/a.bwf", "masters/Z.wav", "masters/\xC3\xA9.Rf64",
                                 "masters/a/x.wav", "masters/sub/c.wav", "masters/.falbrin-5E1C0A/b_stems/b.L.wav"}) {
            test::fiveOne(Container::riff, 16).audio(2).writeTo(dir / name);
        }
        test::writeFile(root / "notes.txt", test::ascii("not audio"));
        test::writeFile(root / "take.wav.txt", test::ascii("not audio"));
        // A link to a folder is not followed, lest a link to an ancestor loop forever.
        std::filesystem::create_directory_symlink(root, root / "sub" / "loop");
    }
};

TEST(InspectCommand, AFolderMeansItsWaveFilesInByteOrder) {
    SourceFolder folder;
    const test::ProcessResult result = cli({"inspect", "--json", folder.root.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string r = folder.root.string();
    EXPECT_EQ(urls(result.out),
              (std::vector<std::string>{r + "/Z.wav", r + "/a.bwf", r + "/b.WAV", r + "/\xC3\xA9.Rf64"}));
}

TEST(InspectCommand, RecursiveSearchesEveryDepthButNoExportWorkFolder) {
    SourceFolder folder;
    for (const char* flag : {"-r", "--recursive"}) {
        const test::ProcessResult result = cli({"inspect", "--json", flag, folder.root.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const std::string r = folder.root.string();
        // Byte order of the whole path: "a.bwf" ('.') before "a/x.wav" ('/').
        EXPECT_EQ(urls(result.out), (std::vector<std::string>{r + "/Z.wav", r + "/a.bwf", r + "/a/x.wav", r + "/b.WAV",
                                                              r + "/sub/c.wav", r + "/\xC3\xA9.Rf64"}))
            << flag;
    }
}

TEST(InspectCommand, AFolderWithoutWaveFilesFailsAloneAndTheOthersGoOn) {
    SourceFolder folder;
    const auto single = folder.root / "Z.wav";
    const auto empty = folder.root / "empty";
    const test::ProcessResult result =
        cli({"inspect", "--json", empty.string(), single.string(), (folder.root / "sub").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(urls(result.out),
              (std::vector<std::string>{empty.string(), single.string(), (folder.root / "sub/c.wav").string()}));
    const std::string message = formatMessage(Message::noSourcesInFolder, {empty.string()});
    EXPECT_NE(result.out.find("\"error\": \"" + message + "\", \"errorCode\": \"no-sources-in-folder\""),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err,
              empty.string() + ": " + test::spoken(test::told(Message::noSourcesInFolder, {empty.string()})) + "\n");

    // Without -r, a folder whose WAVE files are all in subfolders has none.
    const auto nested = folder.dir / "nested";
    std::filesystem::create_directories(nested / "deeper");
    test::fiveOne(Container::riff, 16).audio(2).writeTo(nested / "deeper" / "d.wav");
    EXPECT_EQ(cli({"inspect", nested.string()}).exitStatus, 1);
    EXPECT_EQ(cli({"inspect", "-r", nested.string()}).exitStatus, 0);
}

TEST(InspectCommand, AFolderThatCannotBeReadOnTheWayFailsWholeNamingIt) {
    SourceFolder folder;
    const auto locked = folder.root / "sub" / "locked";
    std::filesystem::create_directory(locked);
    test::fiveOne(Container::riff, 16).audio(2).writeTo(locked / "hidden.wav");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Root reads past permissions; without those two capabilities it meets them as a user does.
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
        const auto setpriv = test::findOnPath("setpriv");
        if (!setpriv) {
            std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
            GTEST_SKIP() << "running as root without setpriv to drop the permission override";
        }
        argv = {setpriv->string(), "--bounding-set", "-dac_override,-dac_read_search"};
    }
    argv.insert(argv.end(),
                {FALBRIN_CLI_PATH, "inspect", "--json", "-r", folder.root.string(), (folder.root / "Z.wav").string()});
    const test::ProcessResult result = test::runProcess(argv);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // The files found before the failure are not worked on: the argument fails as a whole.
    EXPECT_EQ(urls(result.out), (std::vector<std::string>{folder.root.string(), (folder.root / "Z.wav").string()}));
    EXPECT_EQ(result.err, folder.root.string() + ": " +
                              test::spoken(test::told(Message::noPermission, FileRole::source, locked)) + "\n");
}

// Each shape would cost the parser many times its size; inspecting the file must cost at most a few
// times its iXML chunk (8 MB, under the 8 MiB limit of a metadata chunk) above a file without one.
TEST(InspectCommand, AHostileIXMLChunkCostsAtMostAFewTimesItsSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime keeps freed memory and shadows the rest: the bound is the plain build's";
#endif
    constexpr std::size_t chunkBytes = 8'000'000;
    const auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string text;
        text.reserve(bytes);
        while (text.size() + piece.size() <= bytes) {
            text += piece;
        }
        return text;
    };
    std::string attributes = "<BWFXML";
    for (std::size_t i = 0; attributes.size() < chunkBytes - 16; ++i) {
        attributes += " a" + std::to_string(i) + "=\"1\"";
    }
    attributes += "/>";
    struct Shape {
        const char* name;
        std::string document;
    };
    const std::vector<Shape> shapes{
        {"unclosed elements", repeated("<a>", chunkBytes)},
        {"deep nesting", "<BWFXML>" + repeated("<a>", chunkBytes / 2) + repeated("</a>", chunkBytes / 2) + "</BWFXML>"},
        {"huge text in a track's name",
         "<BWFXML><TRACK_LIST><TRACK><NAME>" + repeated("L", chunkBytes) + "</NAME></TRACK></TRACK_LIST></BWFXML>"},
        {"many attributes", attributes},
        {"many empty elements", "<BWFXML>" + repeated("<a/>", chunkBytes) + "</BWFXML>"},
        {"one enormous name", "<" + repeated("a", chunkBytes) + "/>"},
    };
    test::TemporaryDirectory folder;
    auto plain = test::fiveOne(Container::riff, 16);
    plain.audio(100).writeTo(folder / "plain.wav");
    const test::ProcessResult baseline = cli({"inspect", (folder / "plain.wav").string()});
    ASSERT_EQ(baseline.exitStatus, 0) << baseline.err;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto builder = test::fiveOne(Container::riff, 16);
        builder.ixml(shape.document).audio(100).writeTo(folder / "hostile.wav");
        const test::ProcessResult result = cli({"inspect", "--json", (folder / "hostile.wav").string()});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("\"detectedOrder\": [\"L\", \"R\", \"C\", \"LFE\", \"LS\", \"RS\"]"),
                  std::string::npos)
            << "the mask still gives the order: " << result.out;
        EXPECT_LE(result.peakResidentKiB - baseline.peakResidentKiB, static_cast<long>(4 * chunkBytes / 1024))
            << "KiB above a plain file's";
    }
}

}  // namespace
}  // namespace falbrin
