// SPDX-License-Identifier: MIT
#include "falbrin/app/LoudnessReport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedCore.hpp"
#include "WindowTexts.hpp"
#include "falbrin/app/SplitModel.hpp"
#include "falbrin/app/testing/Doubles.hpp"
#include "falbrin/app/testing/ManualExecutor.hpp"

namespace falbrin::app {
namespace {

using namespace windowText::report;
using windowText::wholeLength;

AudioDescriptor masterDescriptor() {
    AudioDescriptor d;
    d.url = "/masters/Reel 3/Master.wav";
    d.sampleRate = 48000;
    d.bitsPerChannel = 24;
    d.bytesPerSample = 3;
    d.frames = 9861120;  // 205.44 s
    d.audioBytes = d.frames * 18;
    return d;
}

FileRadar measuredRadar() {
    FileRadar r;
    r.id = "4F0C2A1E-0000-4000-8000-000000000001";
    r.duration = 205.44;
    r.columns.fill(-24.0f);
    r.integrated = -23.04f;
    r.range = 6.25f;
    r.momentary = -100.0f;  // a silent ending
    StandardsFigures& s = r.standards;
    s.integrated = -22.96f;
    s.range = 5.1f;
    s.momentaryMax = -14.44f;
    s.shortTermMax = -17.06f;
    s.truePeak = -0.94f;
    s.samplePeak = -1.26f;
    s.momentaryMaxAt = 754.3;
    s.shortTermMaxAt = 752.0;
    s.truePeakAt = 47.1234;
    s.truePeakChannel = Channel::left;
    const float truePeaks[6] = {-0.94f, -1.5f, -3.0f, 0, -6.25f, -6.5f};
    const float samplePeaks[6] = {-1.26f, -1.6f, -3.1f, 0, -6.3f, -6.6f};
    s.channels.resize(6);
    for (std::size_t k = 0; k < 6; ++k) {
        s.channels[k].channel = Channel::smpte()[k];
        if (k != 3) {  // the LFE carries digital silence
            s.channels[k].truePeak = truePeaks[k];
            s.channels[k].samplePeak = samplePeaks[k];
        }
    }
    return r;
}

const DeliveryProfile& r128() { return *findDeliveryProfile("r128"); }

std::string joined(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& piece : lines) {
        text += piece;
    }
    return text;
}

TEST(LoudnessReport, NamesTheFileAndGivesEveryRadarReadingAndStandardsFigure) {
    const std::string expected = joined({
        heading + "\n",
        line(file, "Master.wav"),
        line(path, "/masters/Reel 3/Master.wav"),
        line(wholeLength, "03:25.440（205.440 s）"),
        line(format, "48000 Hz · 24-bit PCM"),
        line(order, "L C R LS RS LFE"),
        "\n" + radarHeading + "\n",
        line(radarIntegrated, "-23.0 LUFS"),
        line(range, "6.2 LU"),
        line(ending, "≤ −100 LUFS"),
        "\nEBU R128 · ITU-R BS.1770-4\n",
        line(ebuIntegrated, "-23.0 LUFS"),
        line(loudnessRange, "5.1 LU"),
        line(momentaryMax, "-14.4 LUFS"),
        line(momentaryMaxAt, "12:34.300"),
        line(shortTermMax, "-17.1 LUFS"),
        line(shortTermMaxAt, "12:32.000"),
        line(truePeak, "-0.9 dBTP"),
        line(truePeakAt, truePeakPosition("00:47.123", "L")),
        line(samplePeak, "-1.3 dBFS"),
        "\n" + channelPeaksHeading + "\n",
        channelPeaks("L", "-0.9 dBTP", "-1.3 dBFS"),
        channelPeaks("R", "-1.5 dBTP", "-1.6 dBFS"),
        channelPeaks("C", "-3.0 dBTP", "-3.1 dBFS"),
        channelPeaks("LFE", "—", "—"),
        channelPeaks("LS", "-6.2 dBTP", "-6.3 dBFS"),
        channelPeaks("RS", "-6.5 dBTP", "-6.6 dBFS"),
        "\n" + deliveryHeading + "\n",
        deliveryResult("EBU R128", false),
        failedCriterion(truePeak, "-0.9 dBTP", upperBound("-1", "dBTP")),
    });
    EXPECT_EQ(loudnessReport(masterDescriptor(), Channel::film(), measuredRadar(), r128()), expected);
}

TEST(LoudnessReport, ShowsADashForEveryFigureNotMeasuredAndHoursForALongFile) {
    AudioDescriptor d = masterDescriptor();
    d.frames = 178802880;  // 3725.06 s
    FileRadar silent;
    silent.id = "4F0C2A1E-0000-4000-8000-000000000002";
    silent.momentary = -100.0f;
    silent.standards.channels.resize(6);
    for (std::size_t k = 0; k < 6; ++k) {
        silent.standards.channels[k].channel = Channel::smpte()[k];
    }
    const std::string text = loudnessReport(d, Channel::smpte(), silent, r128());
    EXPECT_NE(text.find(line(wholeLength, "1:02:05.060（3725.060 s）")), std::string::npos) << text;
    EXPECT_NE(text.find(line(radarIntegrated, "—") + line(range, "—") + line(ending, "≤ −100 LUFS")), std::string::npos)
        << text;
    EXPECT_NE(text.find(line(ebuIntegrated, "—") + line(loudnessRange, "—") + line(momentaryMax, "—") +
                        line(momentaryMaxAt, "—") + line(shortTermMax, "—") + line(shortTermMaxAt, "—") +
                        line(truePeak, "—") + line(truePeakAt, "—") + line(samplePeak, "—")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(line(order, "L R C LFE LS RS")), std::string::npos) << text;
}

TEST(LoudnessReport, ListsThePeaksOfEveryChannelOfTheLayoutInItsListingOrder) {
    struct Case {
        Layout layout;
        std::vector<std::string> channels;
    };
    const Case cases[] = {
        {Layout::mono, {"C"}},
        {Layout::stereo, {"L", "R"}},
        {Layout::fivePointOne, {"L", "R", "C", "LFE", "LS", "RS"}},
        {Layout::sevenPointOne, {"L", "R", "C", "LFE", "LSS", "RSS", "LRS", "RRS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout.rawValue()));
        AudioDescriptor d = masterDescriptor();
        d.layout = c.layout;
        FileRadar radar = measuredRadar();
        radar.standards.channels.clear();
        float peak = -1.0f;
        for (const Channel channel : c.layout.channels()) {
            radar.standards.channels.push_back({channel, peak, peak - 0.5f});
            peak -= 1.0f;
        }
        std::string expected = "\n" + channelPeaksHeading + "\n";
        for (std::size_t k = 0; k < c.channels.size(); ++k) {
            char truePeakText[16];
            char samplePeakText[16];
            std::snprintf(truePeakText, sizeof truePeakText, "%.1f dBTP", -1.0 - static_cast<double>(k));
            std::snprintf(samplePeakText, sizeof samplePeakText, "%.1f dBFS", -1.5 - static_cast<double>(k));
            expected += channelPeaks(c.channels[k], truePeakText, samplePeakText);
        }
        const std::string text = loudnessReport(d, c.layout.channels(), radar, r128());
        EXPECT_NE(text.find(expected + "\n" + deliveryHeading + "\n"), std::string::npos) << text;
    }
}

TEST(LoudnessReport, StandardsReadoutIsTheReportsStandardsSectionTitledForTheHover) {
    const FileRadar radar = measuredRadar();
    const std::string heading = "EBU R128 · ITU-R BS.1770-4\n";
    const std::string readout = standardsReadout(radar.standards);
    const std::string hoverTitled = heading + line(integratedLoudness, "-23.0 LUFS");
    ASSERT_EQ(readout.rfind(hoverTitled, 0), 0u) << readout;
    // The report names the integrated figure as the standards meter's, beside the radar's own.
    const std::string section = heading + line(ebuIntegrated, "-23.0 LUFS") + readout.substr(hoverTitled.size());
    EXPECT_NE(loudnessReport(masterDescriptor(), Channel::film(), radar, r128()).find("\n" + section + "\n"),
              std::string::npos);
}

TEST(LoudnessReport, TimesReadToTheMillisecondWithHoursFromAnHour) {
    const struct {
        std::optional<double> seconds;
        const char* text;
    } cases[] = {
        {std::nullopt, "—"},
        {0.0, "00:00.000"},
        {0.2496, "00:00.250"},
        {0.0005, "00:00.001"},  // halves away from zero
        {754.3, "12:34.300"},
        {3599.9996, "1:00:00.000"},
        {3723.4, "1:02:03.400"},
        {36000.0, "10:00:00.000"},
        {-1.0, "—"},
        {std::nan(""), "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeText(c.seconds), c.text) << (c.seconds ? *c.seconds : -0.0);
    }
}

TEST(LoudnessReport, TheTruePeaksPositionNamesItsChannelOnlyWithATime) {
    const struct {
        std::optional<double> at;
        std::optional<Channel> channel;
        std::string text;
    } cases[] = {
        {3723.4, Channel::leftSideSurround, truePeakPosition("1:02:03.400", "LSS")},
        {12.5, std::nullopt, "00:12.500"},
        {std::nullopt, Channel::left, "—"},
    };
    for (const auto& c : cases) {
        StandardsFigures figures = measuredRadar().standards;
        figures.truePeakAt = c.at;
        figures.truePeakChannel = c.channel;
        const std::string readout = standardsReadout(figures);
        EXPECT_NE(readout.find(line(truePeak, "-0.9 dBTP") + line(truePeakAt, c.text)), std::string::npos) << readout;
    }
}

TEST(LoudnessReport, TheDeliveryVerdictNamesTheProfileAndEachFailingCriterion) {
    struct Case {
        const char* profile;
        std::optional<float> integrated;
        std::optional<float> truePeak;
        std::optional<float> shortTermMax;
        std::string expected;
    };
    const Case cases[] = {
        {"r128", -23.04f, -1.5f, -20.0f, deliveryResult("EBU R128", true)},
        {"r128",
         -21.2f,
         -0.3f,
         {},
         deliveryResult("EBU R128", false) +
             failedCriterion(integratedLoudness, "-21.2 LUFS", targetBound("-23", "0.5")) +
             failedCriterion(truePeak, "-0.3 dBTP", upperBound("-1", "dBTP"))},
        // Never measured: a loudness fails, an upper figure passes.
        {"r128-s1",
         {},
         {},
         -17.96f,
         deliveryResult("EBU R128 s1", false) + failedCriterion(integratedLoudness, "—", targetBound("-23", "0.5")) +
             failedCriterion(shortTermMax, "-17.96 LUFS", upperBound("-18", "LUFS"))},
        // Just beyond the tolerance: printed with the decimals that show why.
        {"a85",
         std::nextafter(-26.0f, -27.0f),
         -2.0f,
         {},
         deliveryResult("ATSC A/85", false) +
             failedCriterion(integratedLoudness, "-26.000002 LUFS", targetBound("-24", "2"))},
        {"apple-podcasts", -16.0f, -1.0f, {}, deliveryResult("Apple Podcasts", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const DeliveryProfile& profile = *findDeliveryProfile(c.profile);
        FileRadar radar = measuredRadar();
        radar.standards.integrated = c.integrated;
        radar.standards.truePeak = c.truePeak;
        radar.standards.shortTermMax = c.shortTermMax;
        EXPECT_EQ(deliveryReadout(profile, judgeDelivery(radar.standards, profile.criteria)), c.expected);
        // In the report a failing integrated loudness is titled as the standards figure above it is.
        std::string inReport = c.expected;
        const std::string hoverTitle = "\n" + integratedLoudness + " ";
        if (const auto at = inReport.find(hoverTitle); at != std::string::npos) {
            inReport.replace(at, hoverTitle.size(), "\n" + ebuIntegrated + " ");
        }
        const std::string section = "\n" + deliveryHeading + "\n" + inReport;
        const std::string text = loudnessReport(masterDescriptor(), Channel::film(), radar, profile);
        ASSERT_GE(text.size(), section.size());
        EXPECT_EQ(text.substr(text.size() - section.size()), section) << "last in the report";
    }
}

TEST(LoudnessReport, OfTheModelExistsOnlyWhileItsRadarIsReady) {
    test::ScriptedCore core;
    const std::filesystem::path url = "/masters/film.wav";
    core.files[url] = test::ScriptedCore::descriptor(url, Channel::film());
    auto executor = std::make_shared<testing::ManualExecutor>();
    auto model = SplitModel::create({.executor = executor,
                                     .fileChooser = std::make_shared<testing::ScriptedFileChooser>(),
                                     .settings = std::make_shared<testing::MemorySettingsStore>(),
                                     .fileBrowser = std::make_shared<testing::RecordingFileBrowser>(),
                                     .core = core.operations()});
    EXPECT_FALSE(loudnessReport(*model));
    model->load(url);
    executor->runBackground(0);  // the inspection
    executor->drainMain();
    ASSERT_TRUE(model->radar().isAnalysing());
    EXPECT_FALSE(loudnessReport(*model));
    executor->runBackground(0);  // the analysis
    executor->drainMain();
    ASSERT_TRUE(model->radar().isReady());
    const auto report = loudnessReport(*model);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, loudnessReport(*model->descriptor(), Channel::film(), *model->radar().report(), r128()));
    model->setDeliveryProfile("a85");
    EXPECT_EQ(*loudnessReport(*model), loudnessReport(*model->descriptor(), Channel::film(), *model->radar().report(),
                                                      *findDeliveryProfile("a85")));
    EXPECT_NE(report->find(line(file, "film.wav")), std::string::npos) << *report;
}

}  // namespace
}  // namespace falbrin::app
