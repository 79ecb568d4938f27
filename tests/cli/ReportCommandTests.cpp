// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Process.hpp"
#include "WaveBuilder.hpp"

namespace {

using falbrin::test::ProcessResult;
using falbrin::test::ProcessSetup;
using falbrin::test::runProcess;
using falbrin::test::TemporaryDirectory;

const std::string cli = FALBRIN_CLI_PATH;

// Read in binary so that comparisons are byte for byte. A file that can't be opened gives an empty
// string rather than an error.
std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Sorted because directory_iterator promises no order. The comparison is by character and a space
// sorts before a dot, so "master_loudness (2).html" comes ahead of "master_loudness.html" in the
// expected lists. Entries are listed by name without following them, so a dangling symlink counts
// too.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// A 5.1 master made by ffmpeg, pink noise louder in its middle, with a bext chunk whose description
/// would open elements if it were pasted into a page unescaped.
std::string makeMaster(const TemporaryDirectory& dir, const char* name) {
    const std::string path = (dir / name).string();
    // The time reference counts samples from midnight: 1,728,000,000 / 48,000 = 36,000 s, which is
    // the 10:00:00.000 looked for in the sheet.
    const ProcessResult r =
        runProcess({"ffmpeg",
                    "-hide_banner",
                    "-loglevel",
                    "error",
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "anoisesrc=d=6:c=pink:r=48000:a=0.25,volume=enable='between(t,2,3)':volume=2",
                    "-filter_complex",
                    "[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1",
                    "-c:a",
                    "pcm_s24le",
                    "-write_bext",
                    "1",
                    "-metadata",
                    "description=<script>alert(\"x\")</script> & Mix",
                    "-metadata",
                    "originator=Studio & Co",
                    "-metadata",
                    "origination_date=2026-12-31",
                    "-metadata",
                    "origination_time=23:59:58",
                    "-metadata",
                    "time_reference=1728000000",
                    path});
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. The
    // path is returned even if ffmpeg failed, and the caller then fails on it as well.
    EXPECT_EQ(r.exitStatus, 0) << "ffmpeg must be installed: " << r.err;
    return path;
}

/// Runs the command with the date fixed, so that two runs give the same page.
ProcessResult report(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    // The epoch 1798000000 is 2026-12-23 04:26:40 in UTC, the report date the first test expects;
    // TZ is set so that the host's zone can't shift it.
    falbrin::test::RunningProcess process(
        [&] {
            std::vector<std::string> argv{cli, "report"};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return argv;
        }(),
        ProcessSetup{{{"SOURCE_DATE_EPOCH", "1798000000"}, {"TZ", "UTC"}}, folder});
    return process.wait();
}

TEST(ReportCommand, WritesASheetWhoseFiguresAndVerdictsAreTheJsonsAndWhosePageParsesAndRenders) {
    TemporaryDirectory dir;
    const std::string master = makeMaster(dir, "master.wav");
    // The current folder by default; exit 3 as radar's for a file out of the profile's limits.
    const ProcessResult r = report({"--check", "r128", master}, dir.path());
    ASSERT_EQ(r.exitStatus, 3) << r.err;
    const std::filesystem::path sheet = dir / "master_loudness.html";
    // The tail is cut from the output itself, so this pins only what precedes the first criterion:
    // the input's path and the arrow line naming the sheet. The figures are left to the comparison
    // with radar's JSON.
    EXPECT_EQ(r.out, master + "\n  -> " + sheet.string() + "\n" + r.out.substr(r.out.find("  EBU R128 integrated ")));
    const ProcessResult radar = runProcess({cli, "radar", "--json", "--check", "r128", master});
    ASSERT_EQ(radar.exitStatus, 3) << radar.err;
    // The temporary stream is closed at the end of this statement, so the JSON is completely
    // written before the Python script is started on it.
    std::ofstream(dir / "radar.json") << radar.out;
    const ProcessResult checked =
        runProcess({"python3", FALBRIN_CHECK_SHEET, sheet.string(), (dir / "radar.json").string()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.err << checked.out;

    const std::string html = readText(sheet);
    const ProcessResult sum = runProcess({"sha256sum", master});
    // sha256sum prints 64 hex digits and then the file name. The angle brackets require the digest
    // to be the whole text between two tags.
    EXPECT_NE(html.find(">" + sum.out.substr(0, 64) + "<"), std::string::npos) << "the file's SHA-256";
    // This covers the whole page, so the sheet can't hold a script element of its own either.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Mix"), std::string::npos);
    EXPECT_NE(html.find("Studio &amp; Co"), std::string::npos);
    EXPECT_NE(html.find("10:00:00.000（1,728,000,000 个采样 @ 48000 Hz）"), std::string::npos);
    EXPECT_NE(html.find("L R C LFE LS RS"), std::string::npos);
    EXPECT_NE(html.find("报告日期 2026-12-23 04:26:40 +0000"), std::string::npos);
    // The exact listing also shows that the command leaves no other file behind; radar.json is the
    // test's own.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"master.wav", "master_loudness.html", "radar.json"}));
}

TEST(ReportCommand, NeverReplacesAFileAndNumbersTheNextSheetAsTheSplitsFolders) {
    TemporaryDirectory dir;
    const std::string master = makeMaster(dir, "master.wav");
    std::filesystem::create_directory(dir / "out");
    std::ofstream(dir / "out" / "master_loudness.html") << "mine";
    // The link's target doesn't exist, so a check that follows links would take this name as free,
    // and writing to it would create elsewhere.html. The name has to count as taken.
    std::filesystem::create_symlink(dir / "elsewhere.html", dir / "out" / "master_loudness (2).html");
    // A lone peak limit lets the loud noise pass, hence exit 0. Giving the master twice needs two
    // free names: the plain one and (2) are occupied, so the sheets become (3) and (4).
    const ProcessResult r = report({"--check", "TP<=0", "-o", (dir / "out").string(), master, master}, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(readText(dir / "out" / "master_loudness.html"), "mine");
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.html"));
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"master_loudness (2).html", "master_loudness (3).html",
                                                              "master_loudness (4).html", "master_loudness.html"}));
    // The same file on the same date gives the same page.
    EXPECT_EQ(readText(dir / "out" / "master_loudness (3).html"), readText(dir / "out" / "master_loudness (4).html"));
}

TEST(ReportCommand, ExitsAsRadarDoes) {
    TemporaryDirectory dir;
    const std::string master = makeMaster(dir, "master.wav");
    // A regular file, used below as the output folder so that writing the sheet fails.
    std::ofstream(dir / "plain") << "x";
    // `err` is a substring to find in the error output; an empty one matches anything, so those
    // cases check the exit status alone.
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err;
    };
    // The cases share one folder and run in order. The first two each write a sheet, the second
    // although it exits with 3; the other four end in 1 or 2 and write none.
    const std::vector<Case> cases{
        {{"--check", "TP<=0", master}, 0, ""},
        {{master}, 3, ""},  // r128 by default, and the master is far louder than -23
        {{(dir / "missing.wav").string(), "--check", "TP<=0"}, 1, "missing.wav: "},
        {{"-o", (dir / "plain").string(), master}, 1, "master.wav: "},
        {{"--check", "loud", master}, 2, "--check: unknown profile \"loud\""},
        {{}, 2, "no FILE given"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = report(c.arguments, dir.path());
        EXPECT_EQ(r.exitStatus, c.exitStatus) << c.arguments.size() << " arguments: " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Two sheets from six runs: the second run took the next number instead of replacing the first
    // sheet, and the failed runs left nothing.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"master.wav", "master_loudness (2).html", "master_loudness.html", "plain"}));
}

}  // namespace
