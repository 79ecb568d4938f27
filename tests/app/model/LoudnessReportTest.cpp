// SPDX-License-Identifier: MIT
#include "falbrin/app/LoudnessReport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScriptedCore.hpp"
#include "falbrin/app/SplitModel.hpp"
#include "falbrin/app/testing/Doubles.hpp"
#include "falbrin/app/testing/ManualExecutor.hpp"

namespace falbrin::app {
namespace {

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
    const float truePeaks[6] = {-0.94f, -1.5f, -3.0f, 0, -6.25f, -6.5f};
    const float samplePeaks[6] = {-1.26f, -1.6f, -3.1f, 0, -6.3f, -6.6f};
    for (std::size_t k = 0; k < 6; ++k) {
        s.channels[k].channel = Channel::smpte()[k];
        if (k != 3) {  // the LFE carries digital silence
            s.channels[k].truePeak = truePeaks[k];
            s.channels[k].samplePeak = samplePeaks[k];
        }
    }
    return r;
}

TEST(LoudnessReport, NamesTheFileAndGivesEveryRadarReadingAndStandardsFigure) {
    const std::string expected =
        "响度报告\n"
        "文件：Master.wav\n"
        "路径：/masters/Reel 3/Master.wav\n"
        "全片时长：03:25.440（205.440 s）\n"
        "格式：48000 Hz · 24-bit PCM\n"
        "声道顺序：L C R LS RS LFE\n"
        "\n"
        "响度雷达\n"
        "综合 I：-23.0 LUFS\n"
        "范围 LRA：6.2 LU\n"
        "片尾 M：≤ −100 LUFS\n"
        "\n"
        "EBU R128 · ITU-R BS.1770-4\n"
        "综合响度 I：-23.0 LUFS\n"
        "响度范围 LRA：5.1 LU\n"
        "最大瞬时 M：-14.4 LUFS\n"
        "最大短时 S：-17.1 LUFS\n"
        "真峰值：-0.9 dBTP\n"
        "采样峰值：-1.3 dBFS\n"
        "\n"
        "声道峰值\n"
        "L：真峰值 -0.9 dBTP · 采样峰值 -1.3 dBFS\n"
        "R：真峰值 -1.5 dBTP · 采样峰值 -1.6 dBFS\n"
        "C：真峰值 -3.0 dBTP · 采样峰值 -3.1 dBFS\n"
        "LFE：真峰值 — · 采样峰值 —\n"
        "LS：真峰值 -6.2 dBTP · 采样峰值 -6.3 dBFS\n"
        "RS：真峰值 -6.5 dBTP · 采样峰值 -6.6 dBFS\n";
    EXPECT_EQ(loudnessReport(masterDescriptor(), Channel::film(), measuredRadar()), expected);
}

TEST(LoudnessReport, ShowsADashForEveryFigureNotMeasuredAndHoursForALongFile) {
    AudioDescriptor d = masterDescriptor();
    d.frames = 178802880;  // 3725.06 s
    FileRadar silent;
    silent.id = "4F0C2A1E-0000-4000-8000-000000000002";
    silent.momentary = -100.0f;
    for (std::size_t k = 0; k < 6; ++k) {
        silent.standards.channels[k].channel = Channel::smpte()[k];
    }
    const std::string text = loudnessReport(d, Channel::smpte(), silent);
    EXPECT_NE(text.find("全片时长：1:02:05.060（3725.060 s）\n"), std::string::npos) << text;
    EXPECT_NE(text.find("综合 I：—\n范围 LRA：—\n片尾 M：≤ −100 LUFS\n"), std::string::npos) << text;
    EXPECT_NE(text.find("综合响度 I：—\n响度范围 LRA：—\n最大瞬时 M：—\n最大短时 S：—\n真峰值：—\n采样峰值：—\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("声道顺序：L R C LFE LS RS\n"), std::string::npos) << text;
}

TEST(LoudnessReport, StandardsReadoutIsTheReportsStandardsSection) {
    const FileRadar radar = measuredRadar();
    const std::string readout = standardsReadout(radar.standards);
    EXPECT_EQ(readout.rfind("EBU R128 · ITU-R BS.1770-4\n综合响度 I：-23.0 LUFS\n", 0), 0u) << readout;
    EXPECT_NE(loudnessReport(masterDescriptor(), Channel::film(), radar).find("\n" + readout + "\n"),
              std::string::npos);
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
    EXPECT_EQ(*report, loudnessReport(*model->descriptor(), Channel::film(), *model->radar().report()));
    EXPECT_NE(report->find("文件：film.wav\n"), std::string::npos) << *report;
}

}  // namespace
}  // namespace falbrin::app
