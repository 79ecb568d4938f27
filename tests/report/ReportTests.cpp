// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Markup.hpp"
#include "Process.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/report/BroadcastExtension.hpp"
#include "falbrin/report/LoudnessSheet.hpp"
#include "falbrin/report/Sha256.hpp"
#include "falbrin/report/TimelineSvg.hpp"

namespace {

using falbrin::test::runProcess;
using falbrin::test::TemporaryDirectory;
namespace report = falbrin::report;

std::string hashOf(const std::string& message, std::size_t piece) {
    report::Sha256 hash;
    for (std::size_t at = 0; at < message.size(); at += piece) {
        const std::string_view part = std::string_view(message).substr(at, piece);
        hash.update({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
    }
    return report::hexDigest(hash.finish());
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ---- SHA-256 --------------------------------------------------------------------------------------

TEST(Sha256, GivesTheDigestsOfFips180ExamplesWhateverPiecesTheMessageComesIn) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const std::vector<Case> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{55}, std::size_t{63}, std::size_t{64},
                                        std::size_t{65}, std::size_t{4096}, std::size_t{1} << 20}) {
            EXPECT_EQ(hashOf(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, HashesAFileOfSeveralBlocksAsSha256sumDoes) {
    TemporaryDirectory dir;
    std::mt19937 random(7);
    std::string bytes((3u << 20) + 7, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random() & 0xFF); });
    writeText(dir / "master.wav", bytes);
    const auto peer = runProcess({"sha256sum", (dir / "master.wav").string()});
    ASSERT_EQ(peer.exitStatus, 0) << peer.err;
    EXPECT_EQ(report::hexDigest(report::sha256File(dir / "master.wav")), peer.out.substr(0, 64));
    EXPECT_THROW((void)report::sha256File(dir / "master.wav", [] { return true; }), falbrin::CancellationError);
    EXPECT_THROW((void)report::sha256File(dir / "missing.wav"), falbrin::PlatformError);
}

// ---- bext -----------------------------------------------------------------------------------------

falbrin::test::Bytes bextPayload(bool bigEndian, std::uint64_t timeReference, std::string_view history = {}) {
    using namespace falbrin::test;
    Bytes payload(602, 0);
    const auto put = [&](std::size_t at, std::string_view text) { std::copy(text.begin(), text.end(), &payload[at]); };
    put(0, "Final mix");
    put(256, "Studio 4");
    put(288, "REF-0042");
    put(320, "2026-12-31");
    put(330, "23-59-58");
    const Bytes low =
        bigEndian ? be32(static_cast<std::uint32_t>(timeReference)) : le32(static_cast<std::uint32_t>(timeReference));
    const Bytes high = bigEndian ? be32(static_cast<std::uint32_t>(timeReference >> 32))
                                 : le32(static_cast<std::uint32_t>(timeReference >> 32));
    std::copy(low.begin(), low.end(), &payload[338]);
    std::copy(high.begin(), high.end(), &payload[342]);
    payload.insert(payload.end(), history.begin(), history.end());
    return payload;
}

TEST(BroadcastExtension, ReadsTheFieldsAndTheTimeReferenceInTheContainersByteOrder) {
    const std::uint64_t reference = 48000ull * 36000 + (5ull << 32);  // past 32 bits
    for (const bool bigEndian : {false, true}) {
        const auto fields = report::readBroadcastExtension(bextPayload(bigEndian, reference, "A=PCM\r\n"), bigEndian);
        EXPECT_EQ(fields.description, "Final mix");
        EXPECT_EQ(fields.originator, "Studio 4");
        EXPECT_EQ(fields.originatorReference, "REF-0042");
        EXPECT_EQ(fields.originationDate, "2026-12-31");
        EXPECT_EQ(fields.originationTime, "23-59-58");
        EXPECT_EQ(fields.timeReference, reference);
        EXPECT_EQ(fields.codingHistory, "A=PCM\r\n");
    }
    // A payload cut short keeps what it holds.
    const auto cut = report::readBroadcastExtension(falbrin::test::ascii("Short"), false);
    EXPECT_EQ(cut.description, "Short");
    EXPECT_EQ(cut.originator, "");
    EXPECT_FALSE(cut.timeReference.has_value());
}

TEST(BroadcastExtension, ShowsTheTimeReferenceAsTheTimeOfDayAtTheFilesRate) {
    struct Case {
        std::uint64_t samples;
        double rate;
        const char* shown;
    };
    const std::vector<Case> cases{
        {0, 48000, "00:00:00.000"},
        {4800, 48000, "00:00:00.100"},  // exactly 100 ms, not 99
        {48000ull * 3661 + 47999, 48000, "01:01:01.999"},
        {44100ull * 36000 + 44099, 44100, "10:00:00.999"},
        {96000ull * 86400, 96000, "24:00:00.000"},
        {1, 0, "—"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report::timeOfDay(c.samples, c.rate), c.shown) << c.samples << " at " << c.rate;
    }
}

// ---- Escapes ----------------------------------------------------------------------------------------

TEST(Markup, NothingFromAFileOpensAnElementOrBreaksTheText) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"A & B \"mix\"", "A &amp; B &quot;mix&quot;"},
        {"Mischung f\xC3\xBCr TV", "Mischung f\xC3\xBCr TV"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"nul\x01"
         "esc\x1B",
         "nul\xE2\x90\x81"
         "esc\xE2\x90\x9B"},
        {"c1\xC2\x85", "c1\xEF\xBF\xBD"},
        {"line\r\nnext\ttab", "line\nnext\ttab"},
    };
    for (const auto& [text, markup] : cases) {
        EXPECT_EQ(report::escapeMarkup(text), markup) << text;
    }
}

// ---- The loudness chart -----------------------------------------------------------------------------

/// A log of `seconds` with momentary from 0.4 s, short-term from 3 s, integrated once gated, a
/// stretch of silence from 4 s to 5 s, and a true peak of -0.5 dBTP in the seventh second.
std::vector<falbrin::LoudnessTick> syntheticLog(int seconds) {
    std::vector<falbrin::LoudnessTick> ticks;
    for (int i = 1; i <= seconds * 10; ++i) {
        falbrin::LoudnessTick tick;
        tick.time = i / 10.0;
        const bool silent = tick.time > 4 && tick.time <= 5;
        const auto level = static_cast<float>(-24 + 6 * std::sin(tick.time));
        if (!silent) {
            if (tick.time >= 0.4) {
                tick.momentary = level + 2;
            }
            if (tick.time >= 3) {
                tick.shortTerm = level;
            }
            tick.truePeak = tick.time > 6 && tick.time <= 6.2 ? -0.5f : -8.0f;
        }
        if (tick.time >= 0.4) {
            tick.integrated = -23.4f;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

TEST(TimelineSvg, DrawsEachFigureWithGapsWhereItIsAbsentAndThePeaksOfEachSecondAgainstTheLimit) {
    falbrin::StandardsFigures figures;
    figures.timeline = syntheticLog(10);
    figures.truePeakAt = 6.15;
    const report::TimelineLimits limits{falbrin::IntegratedTarget{-23, 1}, -1.0f};
    const std::string svg = report::timelineSvgElement(figures, 10, limits);

    std::vector<std::string> paths;
    const std::regex path("<path d=\"([^\"]*)\"[^>]*stroke=\"(#[0-9A-F]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
        paths.push_back((*it)[1]);
    }
    ASSERT_EQ(paths.size(), 3u) << svg;  // momentary, short-term, integrated
    EXPECT_EQ(countOf(paths[0], "M"), 2u) << "momentary breaks over the silence";
    EXPECT_EQ(countOf(paths[1], "M"), 2u) << "short-term breaks over the silence";
    EXPECT_EQ(countOf(paths[2], "M"), 1u) << "integrated holds through it";
    // One bar per second with a peak (the silent fifth second has none); the seventh is over the limit.
    EXPECT_EQ(countOf(svg, "fill=\"#5A6B7D\"/>"), 8u + 1u) << svg;  // eight bars and the legend's mark
    EXPECT_EQ(countOf(svg, "fill=\"#C62828\"/>"), 1u);
    EXPECT_NE(svg.find("最大真峰值处"), std::string::npos);
    EXPECT_NE(svg.find("目标 ± 容差"), std::string::npos);

    TemporaryDirectory dir;
    writeText(dir / "chart.svg", svg);
    const auto rendered =
        runProcess({"rsvg-convert", "-o", (dir / "chart.png").string(), (dir / "chart.svg").string()});
    EXPECT_EQ(rendered.exitStatus, 0) << rendered.err;
    EXPECT_GT(std::filesystem::file_size(dir / "chart.png"), 1000u);

    // Three hours draw in as many columns as ten seconds would take points: the page stays small.
    falbrin::StandardsFigures longFile;
    longFile.timeline = syntheticLog(3 * 3600);
    const std::string hours = report::timelineSvgElement(longFile, 3 * 3600, limits);
    EXPECT_LT(hours.size(), 150'000u);
    EXPECT_EQ(countOf(hours, "<path"), 3u);

    // Without a log the chart says so instead of drawing lines; without a peak position, no marker.
    const std::string empty = report::timelineSvgElement(falbrin::StandardsFigures{}, 10, {});
    EXPECT_EQ(countOf(empty, "<path"), 0u);
    EXPECT_NE(empty.find("没有响度曲线数据"), std::string::npos);
    EXPECT_EQ(empty.find("最大真峰值处"), std::string::npos);
}

// ---- The page ---------------------------------------------------------------------------------------

TEST(LoudnessSheet, EscapesWhatTheFileHoldsPrintsFiguresAsTheirVerdictsAndParsesAndRenders) {
    falbrin::AudioDescriptor descriptor;
    descriptor.url = "/masters/<b>Mix & \"Final\"</b>.wav";
    descriptor.layout = falbrin::Layout::stereo;
    descriptor.sampleRate = 48000;
    descriptor.bitsPerChannel = 24;
    descriptor.bytesPerSample = 3;
    descriptor.frames = 480000;
    descriptor.audioBytes = 480000 * 6;
    descriptor.detectionMessage = "已识别 WAVE 通道掩码";
    falbrin::FileRadar radar;
    radar.duration = 10;
    radar.columns.fill(-23.0f);
    radar.integrated = -22.96f;
    radar.range = 4.0f;
    radar.momentary = -0.04f;  // prints as 0.0, never -0.0
    falbrin::StandardsFigures& s = radar.standards;
    s.integrated = -23.04f;
    s.range = 4.2f;
    s.momentaryMax = -15.5f;
    s.momentaryMaxAt = 2.5;
    s.shortTermMax = -18.25f;
    s.shortTermMaxAt = 3.0;
    s.truePeak = -0.96f;  // over -1 dBTP: "-1.0" would contradict the verdict
    s.truePeakAt = 6.15;
    s.truePeakChannel = falbrin::Channel::right;
    s.samplePeak = -0.04f;
    s.channels = {{falbrin::Channel::left, -3.0f, -3.1f}, {falbrin::Channel::right, -0.96f, -0.04f}};
    s.timeline = syntheticLog(10);
    const falbrin::ChannelOrder order{falbrin::Channel::left, falbrin::Channel::right};
    const falbrin::DeliveryProfile& profile = *falbrin::findDeliveryProfile("r128");

    report::SourceFacts facts;
    facts.size = 2880044;
    facts.sha256 = std::string(64, 'a');
    report::BroadcastExtension bext;
    bext.description = "<script>alert(\"x\")</script><img src=x onerror=alert(1)>";
    bext.originator = "Studio & Co \xFF";
    bext.originationDate = "2026-12-31";
    bext.originationTime = "23-59-58";
    bext.timeReference = 48000ull * 3600 * 10;
    bext.codingHistory = "A=PCM,F=48000,W=24,M=stereo\r\n</td></tr></table>\r\n";
    facts.broadcast = bext;

    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1798000000));
    const std::string html =
        report::loudnessSheetHtml({descriptor, order, report::OrderOrigin::detected, radar, profile, date}, facts);

    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Studio &amp; Co \xEF\xBF\xBD"), std::string::npos);
    EXPECT_NE(html.find("10:00:00.000"), std::string::npos);
    EXPECT_EQ(html.find("-0.0"), std::string::npos);
    // The true peak in the table as in its verdict, and where it is.
    EXPECT_NE(html.find("data-figure=\"ebu.truePeak\">-0.96 dBTP</td><td class=\"at\">位于 00:06.150 · R</td>"),
              std::string::npos);
    EXPECT_NE(html.find("data-figure=\"radar.momentary\">0.0 LUFS"), std::string::npos);
    EXPECT_NE(html.find("雷达综合 I"), std::string::npos);
    EXPECT_NE(html.find("EBU R128：未通过"), std::string::npos);
    EXPECT_NE(html.find("由 Falbrin "), std::string::npos);

    TemporaryDirectory dir;
    writeText(dir / "sheet.html", html);
    const auto checked = runProcess({"python3", FALBRIN_CHECK_SHEET, (dir / "sheet.html").string()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
}

TEST(LoudnessSheet, ReadsTheChecksumAndTheBextOfTheFileInspectedAndRefusesOneChangedSince) {
    TemporaryDirectory dir;
    const std::uint64_t reference = 48000ull * 3600 * 9 + 24000;
    for (const auto container : {falbrin::test::Container::riff, falbrin::test::Container::rifx}) {
        const bool bigEndian = container == falbrin::test::Container::rifx;
        const auto path = dir / (bigEndian ? "rifx.wav" : "riff.wav");
        falbrin::test::fiveOne(container, 16).bext(bextPayload(bigEndian, reference)).audio(4800).writeTo(path);
        const falbrin::AudioDescriptor descriptor = falbrin::AudioSplitter::inspect(path);
        const report::SourceFacts facts = report::readSourceFacts(descriptor);
        const auto peer = runProcess({"sha256sum", path.string()});
        EXPECT_EQ(facts.sha256, peer.out.substr(0, 64));
        EXPECT_EQ(facts.size, static_cast<std::int64_t>(std::filesystem::file_size(path)));
        ASSERT_TRUE(facts.broadcast.has_value());
        EXPECT_EQ(facts.broadcast->timeReference, reference) << (bigEndian ? "RIFX" : "RIFF");
        EXPECT_EQ(facts.broadcast->description, "Final mix");

        std::ofstream(path, std::ios::binary | std::ios::app) << "more";
        try {
            (void)report::readSourceFacts(descriptor);
            ADD_FAILURE() << "a file changed since its inspection was hashed";
        } catch (const falbrin::SplitError& error) {
            EXPECT_EQ(error.code(), "source-changed");
        }
    }
}

TEST(LoudnessSheet, IsNamedAfterItsSourceAndNumberedAsTheSplitsFolders) {
    EXPECT_EQ(report::loudnessSheetName("/m/Mix.final.wav", 1), "Mix.final_loudness.html");
    EXPECT_EQ(report::loudnessSheetName("/m/Mix.final.wav", 2), "Mix.final_loudness (2).html");
    EXPECT_EQ(report::loudnessSheetName("Mix", 12), "Mix_loudness (12).html");
}

}  // namespace
