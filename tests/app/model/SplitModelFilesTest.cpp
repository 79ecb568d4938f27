// SPDX-License-Identifier: MIT
// The model's state machine on small real files, through the real inspection, export and analysis,
// each run when the test says so by the step-by-step executor.

#include "falbrin/app/SplitModel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Process.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "WindowTexts.hpp"
#include "falbrin/app/testing/Doubles.hpp"
#include "falbrin/app/testing/ManualExecutor.hpp"

namespace falbrin::app {
namespace {

namespace fs = std::filesystem;
using falbrin::test::Container;
using falbrin::test::SampleCoding;
using falbrin::test::TemporaryDirectory;
using testing::ManualExecutor;
using testing::MemorySettingsStore;
using testing::RecordingFileBrowser;
using testing::ScriptedFileChooser;

constexpr std::uint32_t kFrames = 4800;  // 0.1 s at 48 kHz

class SplitModelFilesTest : public ::testing::Test {
protected:
    SplitModelFilesTest() {
        // The standard 5.1 mask: the order is detected as SMPTE.
        falbrin::test::fiveOne(Container::riff, 24).audio(kFrames).writeTo(masked);
        // A plain format chunk and no other witness: no order is detected.
        falbrin::test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0).audio(kFrames).writeTo(unmarked);
        falbrin::test::writeFile(notWave, falbrin::test::ascii("this is not a WAVE file at all"));
        fs::create_directory(exports);
        model = SplitModel::create({.executor = executor,
                                    .fileChooser = chooser,
                                    .settings = settings,
                                    .fileBrowser = browser,
                                    .core = CoreOperations::real()});
    }

    void finishNextJob() {
        executor->runBackground(0);
        executor->drainMain();
    }

    void importFinished(const fs::path& url) {
        model->load(url);
        finishNextJob();
    }

    TemporaryDirectory directory;
    fs::path masked = directory / "masked.wav";
    fs::path unmarked = directory / "unmarked.wav";
    fs::path notWave = directory / "notes.wav";
    fs::path exports = directory / "exports";

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedFileChooser> chooser = std::make_shared<ScriptedFileChooser>();
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingFileBrowser> browser = std::make_shared<RecordingFileBrowser>();
    std::shared_ptr<SplitModel> model;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Whether `label` is the exporting row's, at some whole percent.
bool isExportingLabel(const std::string& label) {
    for (int percent = 0; percent <= 100; ++percent) {
        if (label == windowText::exporting(percent)) {
            return true;
        }
    }
    return false;
}

TEST_F(SplitModelFilesTest, WalksTheStateLabelRowsFromImportToExport) {
    EXPECT_EQ(model->stateLabel(), windowText::awaitingImport);
    model->load(unmarked);
    EXPECT_EQ(model->stateLabel(), windowText::loading);
    finishNextJob();
    ASSERT_TRUE(model->descriptor()) << model->error().value_or("");
    EXPECT_FALSE(model->descriptor()->detectedOrder);
    EXPECT_TRUE(model->radar().isNeedsOrder());
    EXPECT_EQ(model->stateLabel(), windowText::awaitingOrder);

    model->setChoice(OrderChoice::film);
    EXPECT_EQ(model->stateLabel(), windowText::ready);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    finishNextJob();
    ASSERT_TRUE(model->radar().isReady()) << *model->radar().failureMessage();
    EXPECT_EQ(model->pane(), SplitPane::radar);

    chooser->answer(exports);
    model->chooseDestination();
    EXPECT_EQ(model->stateLabel(), windowText::exporting(0));
    executor->runBackground(0);
    ASSERT_GE(executor->mainCount(), 2U);
    double last = 0;
    while (executor->mainCount() > 1) {
        executor->runNextMain();
        EXPECT_GE(model->progress(), last);
        last = model->progress();
        EXPECT_TRUE(isExportingLabel(model->stateLabel())) << model->stateLabel();
    }
    executor->runNextMain();
    ASSERT_TRUE(model->result()) << model->error().value_or("");
    EXPECT_EQ(model->progress(), 1.0);
    EXPECT_EQ(model->stateLabel(), windowText::exported);

    model->reveal();
    ASSERT_EQ(browser->shown().size(), 1U);
    ASSERT_EQ(browser->shown()[0].size(), 6U);
    for (const fs::path& file : browser->shown()[0]) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(file.parent_path(), model->result()->directory);
    }

    model->setChoice(OrderChoice::smpte);
    EXPECT_FALSE(model->result());
    EXPECT_EQ(model->stateLabel(), windowText::ready);
}

TEST_F(SplitModelFilesTest, OnlyTheSecondOfTwoImportsInFlightCounts) {
    model->load(masked);
    model->load(unmarked);
    executor->runBackground(1);
    executor->drainMain();
    ASSERT_TRUE(model->descriptor());
    EXPECT_EQ(model->descriptor()->url, unmarked);
    EXPECT_FALSE(model->isLoading());

    executor->runBackground(0);  // the first import ends last
    executor->drainMain();
    EXPECT_EQ(model->descriptor()->url, unmarked);
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->radar().isNeedsOrder());
    EXPECT_EQ(executor->backgroundCount(), 0U);
}

TEST_F(SplitModelFilesTest, ClearDuringAnImportDropsItsOutcome) {
    model->load(masked);
    model->clear();
    EXPECT_FALSE(model->isLoading());
    finishNextJob();
    EXPECT_FALSE(model->descriptor());
    EXPECT_TRUE(model->radar().isEmpty());
    EXPECT_EQ(model->stateLabel(), windowText::awaitingImport);
}

TEST_F(SplitModelFilesTest, FailedImportShowsItsMessageAndLeavesTheRadarEmpty) {
    for (const fs::path& file : {notWave, directory / "absent.wav"}) {
        SCOPED_TRACE(file.string());
        importFinished(file);
        ASSERT_TRUE(model->error());
        EXPECT_FALSE(model->error()->empty());
        EXPECT_FALSE(model->descriptor());
        EXPECT_TRUE(model->radar().isEmpty());
        EXPECT_EQ(executor->backgroundCount(), 0U);
    }
}

TEST_F(SplitModelFilesTest, PresetSwitchedDuringAnAnalysisIgnoresItsLateSuccess) {
    importFinished(masked);
    ASSERT_EQ(model->radar(), RadarState::analysing(0));
    executor->runBackground(0);  // the analysis finishes; its outcome waits for the main thread

    model->setChoice(OrderChoice::film);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    executor->drainMain();  // the old job's percents and success
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    EXPECT_EQ(model->pane(), SplitPane::channels);

    finishNextJob();
    EXPECT_TRUE(model->radar().isReady());
    EXPECT_EQ(model->radarOrder(), Channel::film());
}

TEST_F(SplitModelFilesTest, FailedAnalysisIsKeptUntilRetry) {
    importFinished(masked);
    const std::vector<std::uint8_t> original = falbrin::test::fiveOne(Container::riff, 24).audio(kFrames).bytes();
    const auto stamp = fs::last_write_time(masked);
    fs::resize_file(masked, 100);  // the source changes under the analysis

    finishNextJob();
    ASSERT_TRUE(model->radar().isFailed());
    const std::string message = *model->radar().failureMessage();
    EXPECT_FALSE(message.empty());

    model->setChoice(OrderChoice::smpte);  // the detected order again
    EXPECT_EQ(model->radar(), RadarState::failed(message));
    EXPECT_EQ(executor->backgroundCount(), 0U);

    falbrin::test::writeFile(masked, original);
    fs::last_write_time(masked, stamp);
    model->refreshRadar(true);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    finishNextJob();
    EXPECT_TRUE(model->radar().isReady()) << *model->radar().failureMessage();
}

TEST_F(SplitModelFilesTest, PickingAPaneKeepsTheWindowThereWhenTheAnalysisEnds) {
    importFinished(masked);
    model->selectPane(SplitPane::channels);
    finishNextJob();
    EXPECT_TRUE(model->radar().isReady());
    EXPECT_EQ(model->pane(), SplitPane::channels);
}

TEST_F(SplitModelFilesTest, CancelledExportEndsWithTheCancellationMessageAndLeavesNoFolder) {
    importFinished(masked);
    finishNextJob();
    chooser->answer(exports);
    model->chooseDestination();
    model->cancelExport();
    finishNextJob();
    EXPECT_EQ(model->error(), messageText(Message::cancelled));
    EXPECT_FALSE(model->isExporting());
    EXPECT_FALSE(model->result());
    EXPECT_TRUE(fs::is_empty(exports));
    EXPECT_TRUE(model->canExport());
}

TEST_F(SplitModelFilesTest, ExportIsRefusedWhileLoading) {
    importFinished(masked);
    model->load(unmarked);
    chooser->answer(exports);
    model->chooseDestination();
    EXPECT_TRUE(chooser->requests().empty());
    EXPECT_FALSE(model->isExporting());
}

TEST_F(SplitModelFilesTest, LastExportFolderIsWrittenOnlyOnceAFolderIsChosen) {
    importFinished(masked);
    chooser->answer(std::nullopt);
    model->chooseDestination();
    EXPECT_FALSE(settings->contains(settingsKeys::lastExportDirectory));

    chooser->answer(exports);
    model->chooseDestination();
    EXPECT_EQ(settings->string(settingsKeys::lastExportDirectory), exports.string());
    executor->runUntilIdle();
    ASSERT_TRUE(model->result()) << model->error().value_or("");

    chooser->answer(exports);
    model->chooseDestination();
    EXPECT_EQ(chooser->requests().back().directory, exports);
    executor->runUntilIdle();
    // Nothing is overwritten: the second export of the same source gets a numbered folder.
    ASSERT_TRUE(model->result()) << model->error().value_or("");
    EXPECT_EQ(model->result()->directory.filename(), "masked_stems (2)");
}

TEST_F(SplitModelFilesTest, WritesTheLoudnessReportWhereTheSaveChooserSaysAndNeverOverAFile) {
    EXPECT_FALSE(model->canExportReport());
    importFinished(masked);
    EXPECT_FALSE(model->canExportReport());  // the radar is still analysing
    finishNextJob();
    ASSERT_TRUE(model->radar().isReady()) << *model->radar().failureMessage();
    ASSERT_TRUE(model->canExportReport());

    // The chooser proposes the command line's name beside the source.
    const fs::path sheet = exports / "masked_loudness.html";
    chooser->answer(sheet);
    model->chooseReportDestination();
    const ChooserRequest& request = chooser->requests().back();
    EXPECT_EQ(request.message, windowText::chooseReport);
    EXPECT_EQ(request.prompt, windowText::exportReportKey);
    EXPECT_EQ(request.saveName, "masked_loudness.html");
    EXPECT_EQ(request.directory, directory.path());
    EXPECT_EQ(request.allowedTypes, std::vector<ChooserFileType>{ChooserFileType::html});

    // Writing it reads the source again: the source is held meanwhile, as during an export.
    EXPECT_TRUE(model->isWritingReport());
    EXPECT_EQ(model->stateLabel(), windowText::writingReport);
    EXPECT_FALSE(model->canExportReport() || model->canExport());
    model->load(unmarked);
    model->clear();
    EXPECT_EQ(model->descriptor()->url, masked);
    finishNextJob();
    EXPECT_FALSE(model->isWritingReport());
    ASSERT_EQ(model->reportFile(), sheet) << model->error().value_or("");
    EXPECT_EQ(model->stateLabel(), windowText::reportExported("masked_loudness.html"));
    const std::string page = readText(sheet);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0U);
    EXPECT_NE(page.find("masked.wav"), std::string::npos);
    EXPECT_EQ(settings->string(settingsKeys::lastReportDirectory), exports.string());

    // A taken name is refused, whatever stands there, and nothing is left beside it.
    falbrin::test::writeFile(sheet, falbrin::test::ascii("an engineer's own page"));
    chooser->answer(sheet);
    model->chooseReportDestination();
    EXPECT_EQ(chooser->requests().back().directory, exports);
    finishNextJob();
    EXPECT_FALSE(model->reportFile());
    EXPECT_EQ(model->error(), falbrin::test::told(Message::sheetExists, {sheet.native()}).text);
    EXPECT_EQ(readText(sheet), "an engineer's own page");
    EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);

    // The status line goes back to the source once its order changes.
    chooser->answer(exports / "second.html");
    model->chooseReportDestination();
    finishNextJob();
    ASSERT_TRUE(model->reportFile()) << model->error().value_or("");
    model->setChoice(OrderChoice::film);
    EXPECT_FALSE(model->reportFile());
    EXPECT_EQ(model->stateLabel(), windowText::ready);
}

TEST_F(SplitModelFilesTest, AFileHandedOverWhileTheReportChooserIsOpenIsRefused) {
    importFinished(masked);
    finishNextJob();
    ASSERT_TRUE(model->canExportReport());
    chooser->whileOpen = [&] {
        model->load(unmarked);
        EXPECT_FALSE(model->isLoading());
        EXPECT_FALSE(model->canExportReport());
    };
    chooser->answer(std::nullopt);
    model->chooseReportDestination();
    chooser->whileOpen = nullptr;
    EXPECT_EQ(model->descriptor()->url, masked);
    EXPECT_FALSE(model->isWritingReport());
    EXPECT_TRUE(model->canExportReport());
    EXPECT_FALSE(settings->contains(settingsKeys::lastReportDirectory));
}

TEST_F(SplitModelFilesTest, OpensMastersOfEveryLayoutThatFfmpegWritesInTheirMarkedOrder) {
    const auto ffmpeg = falbrin::test::findOnPath("ffmpeg");
    ASSERT_TRUE(ffmpeg) << "ffmpeg is not on PATH; the peer tests need it (scripts/install-deps.sh)";
    struct Case {
        const char* ffmpegLayout;
        Layout layout;
    };
    for (const Case c : {Case{"stereo", Layout::stereo}, Case{"5.1", Layout::fivePointOne},
                         Case{"7.1", Layout::sevenPointOne}, Case{"mono", Layout::mono}}) {
        SCOPED_TRACE(c.ffmpegLayout);
        const fs::path file = directory / (std::string("ffmpeg ") + c.ffmpegLayout + ".wav");
        const falbrin::test::ProcessResult written = falbrin::test::runProcess(
            {ffmpeg->string(), "-v", "error", "-f", "lavfi", "-i",
             std::string("sine=frequency=997:sample_rate=48000,aformat=channel_layouts=") + c.ffmpegLayout, "-t", "0.1",
             "-c:a", "pcm_s24le", file.string()});
        ASSERT_EQ(written.exitStatus, 0) << written.err;

        importFinished(file);
        ASSERT_TRUE(model->descriptor()) << model->error().value_or("");
        EXPECT_EQ(model->descriptor()->layout, c.layout);
        // ffmpeg marks its channels by the speaker mask, in the order of the layout's smpte preset.
        const ChannelOrder marked = *c.layout.presetOrder(OrderPreset::smpte);
        EXPECT_EQ(model->descriptor()->detectedOrder, marked);
        EXPECT_EQ(model->order(), marked);
        EXPECT_EQ(model->radarOrder(), marked) << "the analysis starts in that order";
        EXPECT_EQ(model->canExport(), c.layout != Layout::mono);
        executor->discardAll();
    }
    // The mono file, loaded last, asks for no folder: there is nothing to split.
    chooser->answer(exports);
    model->chooseDestination();
    EXPECT_TRUE(chooser->requests().empty());
    EXPECT_EQ(model->stateLabel(), messageText(Message::monoSplit));
}

}  // namespace
}  // namespace falbrin::app
