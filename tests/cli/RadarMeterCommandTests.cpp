// SPDX-License-Identifier: MIT
// falbrin-cli radar's standards meter, through the real binary: the `ebu` object of --json, the
// readable summary's lines, and --check with a profile or limits of one's own and its exit status 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "Process.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

using test::runProcess;
using test::TemporaryDirectory;

const std::string cli = FALBRIN_CLI_PATH;

/// A 5.1 24-bit 48 kHz file written by ffmpeg from six channel expressions (aevalsrc syntax).
std::string makeFile(const TemporaryDirectory& dir, const std::string& name, const std::string& channels,
                     double seconds = 5) {
    const std::string path = (dir / name).string();
    const auto r = runProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "aevalsrc=" + channels + ":s=48000:d=" + std::to_string(seconds) + ":c=5.1", "-c:a",
                               "pcm_s24le", path});
    EXPECT_EQ(r.exitStatus, 0) << "ffmpeg must be installed: " << r.err;
    return path;
}

/// A 997 Hz sine of `amplitude` in L alone: 20 log10(amplitude) − 3.01 LUFS, its peak at
/// 20 log10(amplitude) dBFS.
std::string sineInLeft(double amplitude) { return std::to_string(amplitude) + "*sin(997*2*PI*t)|0|0|0|0|0"; }

/// Runs a Python check over the JSON lines the command printed; the script sees them as `lines`.
void expectJson(const TemporaryDirectory& dir, const std::string& out, const std::string& checks) {
    std::ofstream(dir / "out.json") << out;
    std::ofstream(dir / "check.py") << "import json, sys\n"
                                       "lines = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()]\n" +
                                           checks;
    const auto parsed = runProcess({"python3", (dir / "check.py").string(), (dir / "out.json").string()});
    EXPECT_EQ(parsed.exitStatus, 0) << parsed.err << "\n" << out.substr(0, 600);
}

TEST(RadarMeterCommand, JsonCarriesTheStandardsFiguresAsEbuWithSixChannelsInSmpteOrder) {
    TemporaryDirectory dir;
    // L at 0.5 (−6.02 dBFS), C at 0.25 (−12.04 dBFS), the rest digital silence.
    const std::string file = makeFile(dir, "tone.wav", "0.5*sin(997*2*PI*t)|0|0.25*sin(997*2*PI*t)|0|0|0");
    const auto r = runProcess({cli, "radar", "--json", file});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    expectJson(dir, r.out,
               "[d] = lines\n"
               "keys = ['url', 'layout', 'duration', 'integrated', 'range', 'momentary', 'hasShortTerm', 'columns',"
               " 'order', 'orderSource', 'ebu']\n"
               "assert list(d) == keys, list(d)\n"
               "e = d['ebu']\n"
               "assert list(e) == ['integrated', 'range', 'momentaryMax', 'shortTermMax', 'momentaryMaxAt',"
               " 'shortTermMaxAt', 'truePeakAt', 'truePeakChannel', 'truePeak', 'samplePeak', 'channels'], list(e)\n"
               "# A steady tone: any block or window may be the loudest, but one of the file's 5 s.\n"
               "assert 0 <= e['momentaryMaxAt'] <= 4.6 and 0 <= e['shortTermMaxAt'] <= 2, e\n"
               "# L and C at -6.02 and -12.04 dB: 10 log10(10^-0.602 + 10^-1.204) - 3.01 = -8.04 LUFS\n"
               "assert abs(e['integrated'] + 8.04) < 0.1, e\n"
               "assert abs(e['momentaryMax'] + 8.04) < 0.1 and abs(e['shortTermMax'] + 8.04) < 0.1, e\n"
               "assert e['range'] < 0.5, e\n"
               "assert abs(e['samplePeak'] + 6.02) < 0.05 and -6.1 < e['truePeak'] < -5.8, e\n"
               "labels = [c['label'] for c in e['channels']]\n"
               "assert labels == ['L', 'R', 'C', 'LFE', 'LS', 'RS'], labels\n"
               "c = e['channels']\n"
               "assert list(c[0]) == ['label', 'truePeak', 'samplePeak'], list(c[0])\n"
               "assert abs(c[2]['samplePeak'] + 12.04) < 0.05, c[2]\n"
               "for silent in (1, 3, 4, 5):\n"
               "    assert c[silent]['truePeak'] is None and c[silent]['samplePeak'] is None, c[silent]\n");
}

TEST(RadarMeterCommand, JsonOfDigitalSilenceHasNullForEveryFigure) {
    TemporaryDirectory dir;
    const std::string file = makeFile(dir, "silence.wav", "0|0|0|0|0|0", 4);
    const auto r = runProcess({cli, "radar", "--json", file});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    expectJson(dir, r.out,
               "e = lines[0]['ebu']\n"
               "assert all(e[k] is None for k in ['integrated', 'range', 'momentaryMax', 'shortTermMax',"
               " 'momentaryMaxAt', 'shortTermMaxAt', 'truePeakAt', 'truePeakChannel', 'truePeak', 'samplePeak']), e\n"
               "assert all(c['truePeak'] is None and c['samplePeak'] is None for c in e['channels']), e\n");
}

TEST(RadarMeterCommand, JsonAndSummaryGiveWhereTheLoudestBlockAndWindowStart) {
    // A 0.4 s burst in L from 2.05 s, off the 100 ms grid, over a quiet tone: the loudest block is
    // the burst's, -23.0 LUFS; the loudest 3 s window holds all of it, from at most 2.6 s before.
    TemporaryDirectory dir;
    const std::string file =
        makeFile(dir, "burst.wav", "0.1*sin(997*2*PI*t)*between(t\\,2.05\\,2.45)+0.001*sin(440*2*PI*t)|0|0|0|0|0", 6);
    const auto json = runProcess({cli, "radar", "--json", file});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    expectJson(dir, json.out,
               "e = lines[0]['ebu']\n"
               "assert abs(e['momentaryMax'] + 23.0) < 0.1, e\n"
               "assert abs(e['momentaryMaxAt'] - 2.05) < 0.003, e\n"
               "assert 2.45 - 3 - 0.003 < e['shortTermMaxAt'] < 2.05 + 0.003, e\n");
    const auto text = runProcess({cli, "radar", file});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(", momentary max -23.0 LUFS at 2.05"), std::string::npos) << text.out;
}

TEST(RadarMeterCommand, SummaryGivesTheStandardsFiguresAndEachChannelsPeaks) {
    TemporaryDirectory dir;
    const std::string file = makeFile(dir, "tone.wav", sineInLeft(0.1));
    const auto r = runProcess({cli, "radar", file});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // A steady tone: where its loudest block and window start is any of their starts.
    const std::regex line(
        "\n  EBU integrated -23\\.0 LUFS, range 0\\.0 LU, momentary max -23\\.0 LUFS at "
        "[0-9]+\\.[0-9]{3} s, short-term max -23\\.0 LUFS at [0-9]+\\.[0-9]{3} s, true peak "
        "-20\\.0 dBTP at [0-9]+\\.[0-9]{3} s \\(L\\), sample peak -20\\.0 dBFS\n");
    EXPECT_TRUE(std::regex_search(r.out, line)) << r.out;
    EXPECT_NE(r.out.find("\n  true peak dBTP   L -20.0 R — C — LFE — LS — RS —\n"
                         "  sample peak dBFS L -20.0 R — C — LFE — LS — RS —\n"),
              std::string::npos)
        << r.out;
}

TEST(RadarMeterCommand, JsonAndSummaryGiveWhereTheLargestTruePeakIsAndItsChannel) {
    // A quiet tone in L and one sample of 0.9 in the LFE at 1.5 s: the largest true peak is that
    // sample's, -0.9 dBTP, in the LFE (slot 3 of the engine, the fourth of the listing).
    TemporaryDirectory dir;
    const std::string file = makeFile(dir, "click.wav", "0.1*sin(997*2*PI*t)|0|0|if(eq(n\\,72000)\\,0.9\\,0)|0|0", 3);
    const auto json = runProcess({cli, "radar", "--json", file});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    expectJson(dir, json.out,
               "e = lines[0]['ebu']\n"
               "assert e['truePeakChannel'] == 'LFE', e\n"
               "assert abs(e['truePeakAt'] - 1.5) < 1 / 48000, e\n"
               "assert abs(e['truePeak'] + 0.92) < 0.01, e\n");
    const auto text = runProcess({cli, "radar", file});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(", true peak -0.9 dBTP at 1.500 s (LFE), sample peak -0.9 dBFS"), std::string::npos)
        << text.out;
}

// ---- The loudness log -------------------------------------------------------------------------------

/// One row of the --log CSV; an empty field is absent.
struct LogRow {
    double time = 0;
    std::optional<double> momentary, shortTerm, integrated, truePeak;
};

std::vector<LogRow> readLog(const std::filesystem::path& path, std::string& header) {
    std::ifstream in(path);
    std::getline(in, header);
    std::vector<LogRow> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::optional<double>> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell.empty() ? std::nullopt : std::optional<double>(std::stod(cell)));
        }
        fields.resize(5);
        rows.push_back({fields[0].value_or(-1), fields[1], fields[2], fields[3], fields[4]});
    }
    return rows;
}

TEST(RadarLog, WritesARowEvery100msWithEmptyFieldsWhereAMeterShowsNoneAndNumbersEachFilesLog) {
    // 3.25 s of a tone, 10 dB louder from 2 s: 33 rows, the last at the end; momentary from 0.4 s on,
    // short-term from 3 s on.
    TemporaryDirectory dir;
    const std::string a = makeFile(dir, "a.wav", "(0.1+0.216*gte(t\\,2))*sin(997*2*PI*t)|0|0|0|0|0", 3.25);
    const std::string b = makeFile(dir, "b.wav", sineInLeft(0.1), 1);
    const auto r = runProcess({cli, "radar", "--log", (dir / "log.csv").string(), a, b});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "log.csv"));
    std::string header;
    const std::vector<LogRow> rows = readLog(dir / "log-1.csv", header);
    EXPECT_EQ(header, "time_s,momentary_lufs,short_term_lufs,integrated_lufs,true_peak_dbtp");
    ASSERT_EQ(rows.size(), 33u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double end = k < 32 ? static_cast<double>(k + 1) / 10 : 3.25;
        EXPECT_DOUBLE_EQ(rows[k].time, end) << k;
        EXPECT_EQ(rows[k].momentary.has_value(), k >= 3) << k;
        EXPECT_EQ(rows[k].shortTerm.has_value(), k >= 29) << k;
        EXPECT_EQ(rows[k].integrated.has_value(), k >= 3) << k;
        ASSERT_TRUE(rows[k].truePeak) << k;
        EXPECT_NEAR(*rows[k].truePeak, k < 20 ? -20.0 : -10.0, k == 19 || k == 32 ? 1.5 : 0.05) << k;
    }
    EXPECT_NEAR(*rows[10].momentary, -23.0, 0.05);
    EXPECT_NEAR(*rows[30].momentary, -13.0, 0.05);
    EXPECT_NEAR(*rows[32].momentary, -13.0, 0.05);
    // Fixed decimals: three for the time, two for the figures.
    std::ifstream raw(dir / "log-1.csv");
    std::string line;
    std::getline(raw, line);
    std::getline(raw, line);
    EXPECT_TRUE(std::regex_match(line, std::regex("0\\.100,,,,-[0-9]+\\.[0-9]{2}"))) << line;
    for (int k = 0; k < 10; ++k) {
        std::getline(raw, line);
    }
    EXPECT_TRUE(std::regex_match(line, std::regex("1\\.100(,-[0-9]+\\.[0-9]{2}){1},,(-[0-9]+\\.[0-9]{2},?){2}")))
        << line;
    EXPECT_EQ(readLog(dir / "log-2.csv", header).size(), 10u);
    // A second run finds every name taken and replaces nothing.
    const auto again = runProcess({cli, "radar", "--log", (dir / "log.csv").string(), a, b});
    EXPECT_NE(again.exitStatus, 0);
    EXPECT_EQ(readLog(dir / "log-1.csv", header).size(), 33u);
}

/// One 100 ms frame of ffmpeg's ebur128 filter: the time its frame log stamps it with, and the M, S
/// and I it attaches to the frame as metadata (to a thousandth, where the log prints a tenth);
/// absent where it gives its floor (-120.7 before the window is full, lower over silence) or, for
/// I, -70.
struct FrameLine {
    double time = 0;
    std::optional<double> momentary, shortTerm, integrated;
};

std::vector<FrameLine> ebur128Frames(const std::string& file) {
    const auto r = runProcess({test::requireTool("ffmpeg").string(), "-nostats", "-hide_banner", "-i", file, "-af",
                               "ebur128=framelog=info:metadata=1,ametadata=mode=print:file=-", "-f", "null", "-"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto value = [](const std::string& text, double floor) {
        const double v = std::strtod(text.c_str(), nullptr);
        return std::isfinite(v) && v > floor ? std::optional<double>(v) : std::nullopt;
    };
    std::vector<FrameLine> frames;
    const std::regex stamp(R"(\] t: *([0-9.e+-]+) +TARGET)");
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), stamp); it != std::sregex_iterator(); ++it) {
        frames.push_back({std::stod((*it)[1]), std::nullopt, std::nullopt, std::nullopt});
    }
    const std::regex figures(R"(lavfi\.r128\.M=(\S+)\nlavfi\.r128\.S=(\S+)\nlavfi\.r128\.I=(\S+))");
    std::size_t k = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), figures); it != std::sregex_iterator(); ++it, ++k) {
        if (k < frames.size()) {
            frames[k].momentary = value((*it)[1], -120);
            frames[k].shortTerm = value((*it)[2], -120);
            frames[k].integrated = value((*it)[3], -70);
        }
    }
    EXPECT_EQ(k, frames.size()) << "one set of figures per logged frame";
    return frames;
}

struct PeerFile {
    const char* name;
    std::vector<std::string> command;  // writes the file named OUT
};

class RadarLogAgainstEbur128 : public ::testing::TestWithParam<PeerFile> {};

TEST_P(RadarLogAgainstEbur128, MomentaryShortTermAndIntegratedAgreeWithinThreeHundredthsAtTheSameInstants) {
    // ffmpeg's filter takes the input 100 ms at a time and logs a line after each, stamped with the
    // time of its last sample: line k reads t = (k + 1) / 10 - 1 / fs, the instant our row k closes
    // at, (k + 1) / 10 s, both over the 400 ms (3 s) ending there. It logs no line for a last
    // shorter 100 ms, and gives its floor before a window is full; only the rows where both give a
    // figure are compared. Our two decimals and its three leave up to 0.0055 of rounding.
    const PeerFile& c = GetParam();
    TemporaryDirectory dir;
    const std::string file = (dir / "peer.wav").string();
    std::vector<std::string> command = c.command;
    command[0] = test::requireTool(command[0]).string();
    std::replace(command.begin(), command.end(), std::string("OUT"), file);
    const auto made = runProcess(command);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const auto r = runProcess({cli, "radar", "--log", (dir / "log.csv").string(), file});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::string header;
    const std::vector<LogRow> rows = readLog(dir / "log.csv", header);
    const std::vector<FrameLine> frames = ebur128Frames(file);
    ASSERT_GE(frames.size(), 60u);
    ASSERT_GE(rows.size(), frames.size());
    EXPECT_LE(rows.size(), frames.size() + 1);  // our last, shorter row
    double worstM = 0;
    double worstS = 0;
    double worstI = 0;
    int compared = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const FrameLine& f = frames[k];
        const LogRow& row = rows[k];
        // One sample apart (at 44.1 or 48 kHz), within the log's six printed digits.
        ASSERT_GT(row.time - f.time, 1.5e-5) << k;
        ASSERT_LT(row.time - f.time, 3e-5) << k;
        const auto compare = [&](const std::optional<double>& ours, const std::optional<double>& theirs, double& worst,
                                 const char* what) {
            if (ours && theirs) {
                EXPECT_NEAR(*ours, *theirs, 0.03) << what << " at " << row.time << " s";
                worst = std::max(worst, std::fabs(*ours - *theirs));
                ++compared;
            }
        };
        compare(row.momentary, f.momentary, worstM, "M");
        compare(row.shortTerm, f.shortTerm, worstS, "S");
        compare(row.integrated, f.integrated, worstI, "I");
    }
    EXPECT_GT(compared, 150);
    RecordProperty("worstMomentary", std::to_string(worstM));
    RecordProperty("worstShortTerm", std::to_string(worstS));
    RecordProperty("worstIntegrated", std::to_string(worstI));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RadarLogAgainstEbur128,
    ::testing::Values(
        // Pink noise stepping between two levels every second, 48 kHz, and a last partial 50 ms.
        PeerFile{"stereoStepsByFfmpeg",
                 {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                  "anoisesrc=d=8.05:c=pink:r=48000:a=0.3:s=7,volume='if(lt(mod(t\\,2)\\,1)\\,1\\,0.2)':eval=frame",
                  "-ac", "2", "-c:a", "pcm_s24le", "OUT"}},
        // Six different channels rising and falling, a second of digital silence, the LFE loudest.
        PeerFile{"fivePointOneByFfmpeg",
                 {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                  "aevalsrc=(1-between(t\\,4\\,5))*(0.05+0.04*sin(t))*sin(440*2*PI*t)|"
                  "(1-between(t\\,4\\,5))*0.03*sin(1000*2*PI*t)|(1-between(t\\,4\\,5))*0.1*t/10*sin(220*2*PI*t)|"
                  "(1-between(t\\,4\\,5))*0.5*sin(60*2*PI*t)|(1-between(t\\,4\\,5))*0.02*(random(0)-0.5)|"
                  "(1-between(t\\,4\\,5))*0.04*sin(3000*2*PI*t)*gte(t\\,6):s=48000:d=10:c=5.1",
                  "-c:a", "pcm_s24le", "OUT"}},
        // sox's pink noise (the same on every run) under a slow tremolo, 44.1 kHz 16-bit.
        PeerFile{"stereoTremoloBySox",
                 {"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "-D", "OUT", "synth", "7.03", "pinknoise",
                  "tremolo", "0.5", "80", "gain", "-6"}}),
    [](const ::testing::TestParamInfo<PeerFile>& param) { return std::string(param.param.name); });

struct CheckCase {
    const char* what;
    std::string channels;
    const char* standard;
    int status;
    std::vector<std::string> lines;  // each must appear in the summary
};

class RadarCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RadarCheck, PrintsEveryCriterionAndExitsWith3WhenOutOfLimits) {
    const CheckCase& c = GetParam();
    TemporaryDirectory dir;
    const std::string file = makeFile(dir, "programme.wav", c.channels);
    const auto r = runProcess({cli, "radar", "--check", c.standard, file});
    EXPECT_EQ(r.exitStatus, c.status) << c.what << "\n" << r.out << r.err;
    for (const std::string& line : c.lines) {
        EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << c.what << ": " << line << "\n" << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RadarCheck,
    ::testing::Values(CheckCase{"-23 LUFS, peak -20 dBTP: delivers to R128",
                                sineInLeft(0.1),
                                "r128",
                                0,
                                {"  EBU R128 integrated -23.0 LUFS (-23 ± 0.5 LU): pass",
                                 "  EBU R128 true peak -20.0 dBTP (at most -1 dBTP): pass", "  EBU R128: pass"}},
                      CheckCase{"-23 LUFS is inside A/85's -24 ± 2 LU too",
                                sineInLeft(0.1),
                                "a85",
                                0,
                                {"  ATSC A/85 integrated -23.0 LUFS (-24 ± 2 LU): pass",
                                 "  ATSC A/85 true peak -20.0 dBTP (at most -2 dBTP): pass", "  ATSC A/85: pass"}},
                      CheckCase{"-25 LUFS: too quiet for R128",
                                sineInLeft(0.0794),
                                "r128",
                                3,
                                {"  EBU R128 integrated -25.0 LUFS (-23 ± 0.5 LU): fail", "  EBU R128: fail"}},
                      CheckCase{"-25 LUFS: fine for A/85", sineInLeft(0.0794), "a85", 0, {"  ATSC A/85: pass"}},
                      CheckCase{"loud: fails both limits",
                                sineInLeft(0.95),
                                "r128",
                                3,
                                {"  EBU R128 integrated -3.5 LUFS (-23 ± 0.5 LU): fail",
                                 "  EBU R128 true peak -0.4 dBTP (at most -1 dBTP): fail", "  EBU R128: fail"}},
                      CheckCase{"-23 LUFS with one sample at -0.45 dBFS in C: the peak fails",
                                "0.1*sin(997*2*PI*t)|0|if(eq(n\\,96000)\\,0.95\\,0)|0|0|0",
                                "r128",
                                3,
                                {"  EBU R128 integrated -23.0 LUFS (-23 ± 0.5 LU): pass",
                                 "  EBU R128 true peak -0.4 dBTP (at most -1 dBTP): fail"}},
                      CheckCase{
                          "a steady -23 LUFS tone meets the short-form limits",
                          sineInLeft(0.1),
                          "r128-s1",
                          0,
                          {"  EBU R128 s1 max short-term -23.0 LUFS (at most -18 LUFS): pass", "  EBU R128 s1: pass"}},
                      CheckCase{"limits of one's own: a short-term limit below the tone fails",
                                sineInLeft(0.1),
                                "I=-23±1,TP<=-1,LRA<=15,S<=-24,M<=-10",
                                3,
                                {"  custom integrated -23.0 LUFS (-23 ± 1 LU): pass",
                                 "  custom loudness range 0.0 LU (at most 15 LU): pass",
                                 "  custom max short-term -23.0 LUFS (at most -24 LUFS): fail",
                                 "  custom max momentary -23.0 LUFS (at most -10 LUFS): pass", "  custom: fail"}},
                      CheckCase{"digital silence has no integrated loudness to deliver",
                                "0|0|0|0|0|0",
                                "a85",
                                3,
                                {"  ATSC A/85 integrated — (-24 ± 2 LU): fail",
                                 "  ATSC A/85 true peak — (at most -2 dBTP): pass", "  ATSC A/85: fail"}}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return "case" + std::to_string(param.index); });

TEST(RadarMeterCommand, CheckInJsonAddsTheVerdictWithItsLimits) {
    TemporaryDirectory dir;
    const std::string file = makeFile(dir, "loud.wav", sineInLeft(0.95));
    const auto r = runProcess({cli, "radar", "--json", "--check", "r128", file});
    EXPECT_EQ(r.exitStatus, 3) << r.err;
    expectJson(dir, r.out,
               "v = lines[0]['check']\n"
               "assert list(lines[0])[-2:] == ['ebu', 'check'], list(lines[0])\n"
               "assert v['standard'] == 'r128' and v['passed'] is False, v\n"
               "i, p = v['criteria']\n"
               "assert i['criterion'] == 'integrated' and i['target'] == -23 and i['tolerance'] == 0.5, i\n"
               "assert i['passed'] is False and abs(i['measured'] + 3.46) < 0.1, i\n"
               "assert p['criterion'] == 'truePeak' and p['maximum'] == -1 and p['passed'] is False, p\n");
}

TEST(RadarMeterCommand, AFileThatFailsOutweighsOneOutOfLimitsAndAllPassingExits0) {
    TemporaryDirectory dir;
    const std::string good = makeFile(dir, "good.wav", sineInLeft(0.1));
    const std::string loud = makeFile(dir, "loud.wav", sineInLeft(0.95));
    const std::string missing = (dir / "missing.wav").string();
    EXPECT_EQ(runProcess({cli, "radar", "--check", "r128", good, good}).exitStatus, 0);
    EXPECT_EQ(runProcess({cli, "radar", "--check", "r128", good, loud}).exitStatus, 3);
    const auto both = runProcess({cli, "radar", "--check", "r128", loud, missing, good});
    EXPECT_EQ(both.exitStatus, 1) << both.err;
    EXPECT_NE(both.out.find("  EBU R128: fail\n"), std::string::npos) << both.out;  // still reported
    EXPECT_NE(both.err.find(missing + ": "), std::string::npos) << both.err;
    // Without --check nothing is judged: a loud file is a success.
    EXPECT_EQ(runProcess({cli, "radar", loud}).exitStatus, 0);
}

TEST(RadarMeterCommand, UnknownStandardIsAUsageError) {
    TemporaryDirectory dir;
    const std::string good = makeFile(dir, "good.wav", sineInLeft(0.1), 1);
    for (const char* value : {"R128", "ebu", ""}) {
        const auto r = runProcess({cli, "radar", "--check", value, good});
        EXPECT_EQ(r.exitStatus, 2) << value;
        EXPECT_NE(r.err.find("--check: unknown profile \"" + std::string(value) + "\"; the profiles are r128, "),
                  std::string::npos)
            << value << r.err;
        EXPECT_TRUE(r.out.empty()) << value;
    }
}

}  // namespace
}  // namespace falbrin
