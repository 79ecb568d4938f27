// SPDX-License-Identifier: MIT
#include "falbrin/app/SplitModel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptedCore.hpp"
#include "Told.hpp"
#include "WindowTexts.hpp"
#include "falbrin/app/testing/Doubles.hpp"
#include "falbrin/app/testing/ManualExecutor.hpp"

namespace falbrin::app {
namespace {

using testing::HeldDroppedItem;
using testing::ManualExecutor;
using testing::MemorySettingsStore;
using testing::RecordingFileBrowser;
using testing::ScriptedFileChooser;

const std::filesystem::path kDetected = "/masters/detected.wav";  // detected order: film
const std::filesystem::path kSmpte = "/masters/smpte.wav";        // detected order: smpte
const std::filesystem::path kUnknown = "/masters/unknown.wav";    // no detected order
const std::filesystem::path kMissing = "/masters/missing.wav";    // inspection fails

class SplitModelTest : public ::testing::Test {
protected:
    SplitModelTest() {
        core.files[kDetected] = test::ScriptedCore::descriptor(kDetected, Channel::film());
        core.files[kSmpte] = test::ScriptedCore::descriptor(kSmpte, Channel::smpte());
        core.files[kUnknown] = test::ScriptedCore::descriptor(kUnknown, std::nullopt);
        model = SplitModel::create({.executor = executor,
                                    .fileChooser = chooser,
                                    .settings = settings,
                                    .fileBrowser = browser,
                                    .core = core.operations()});
        subscription = model->subscribe([this](ChangeSet changed) {
            ++announcements;
            lastChange = changed;
        });
    }

    /// Imports `url` and lets its inspection finish; the radar job it may start stays queued.
    void importFinished(const std::filesystem::path& url) {
        model->load(url);
        executor->runBackground(0);
        executor->drainMain();
    }

    /// Runs the oldest background job and everything it posted.
    void finishNextJob() {
        executor->runBackground(0);
        executor->drainMain();
    }

    /// Exports the loaded file into `folder` and lets it, and anything else queued, finish.
    void exportFinished(const std::filesystem::path& folder) {
        chooser->answer(folder);
        model->chooseDestination();
        executor->runUntilIdle();
    }

    test::ScriptedCore core;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedFileChooser> chooser = std::make_shared<ScriptedFileChooser>();
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingFileBrowser> browser = std::make_shared<RecordingFileBrowser>();
    std::shared_ptr<SplitModel> model;
    Subscription subscription;
    int announcements = 0;
    ChangeSet lastChange;
};

// --- State and derived values ------------------------------------------------------------------

TEST_F(SplitModelTest, StartsWithEveryPropertyAtItsInitialValue) {
    EXPECT_FALSE(model->descriptor());
    EXPECT_EQ(model->choice(), OrderChoice::automatic);
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->isExporting());
    EXPECT_FALSE(model->isCancelling());
    EXPECT_EQ(model->progress(), 0.0);
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->result());
    EXPECT_EQ(model->pane(), SplitPane::channels);
    EXPECT_TRUE(model->radar().isEmpty());

    EXPECT_FALSE(model->hasRadarTask());
    EXPECT_FALSE(model->radarOrder());
    EXPECT_TRUE(model->showReportWhenReady());
    EXPECT_FALSE(model->hasExportToken());
    EXPECT_EQ(model->radarGeneration().size(), 36U);
    EXPECT_EQ(model->loadGeneration().size(), 36U);
    EXPECT_NE(model->radarGeneration(), model->loadGeneration());

    EXPECT_FALSE(model->order());
    EXPECT_FALSE(model->canExport());
    EXPECT_EQ(model->stateLabel(), windowText::awaitingImport);
}

TEST_F(SplitModelTest, OrderFollowsThePresetOrTheDetectedOrder) {
    struct Case {
        std::filesystem::path file;
        OrderChoice choice;
        std::optional<ChannelOrder> order;
    };
    const Case cases[] = {
        {kUnknown, OrderChoice::automatic, std::nullopt},  {kUnknown, OrderChoice::smpte, Channel::smpte()},
        {kUnknown, OrderChoice::film, Channel::film()},    {kDetected, OrderChoice::automatic, Channel::film()},
        {kDetected, OrderChoice::smpte, Channel::smpte()}, {kSmpte, OrderChoice::film, Channel::film()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string() + " " + std::string(c.choice.rawValue()));
        importFinished(c.file);
        model->setChoice(c.choice);
        EXPECT_EQ(model->order(), c.order);
        EXPECT_EQ(model->canExport(), c.order.has_value());
        EXPECT_EQ(model->stateLabel(), c.order ? windowText::ready : windowText::awaitingOrder);
        executor->discardAll();
    }
}

TEST_F(SplitModelTest, StateLabelTakesTheFirstMatchingRow) {
    EXPECT_EQ(model->stateLabel(), windowText::awaitingImport);

    model->load(kUnknown);
    EXPECT_EQ(model->stateLabel(), windowText::loading);
    finishNextJob();
    EXPECT_EQ(model->stateLabel(), windowText::awaitingOrder);

    model->setChoice(OrderChoice::smpte);
    EXPECT_EQ(model->stateLabel(), windowText::ready);
    finishNextJob();  // the radar

    core.splitProgress = {0.0, 0.29, 0.426, 0.999, 1.0};
    chooser->answer("/out");
    model->chooseDestination();
    EXPECT_EQ(model->stateLabel(), windowText::exporting(0));
    executor->runBackground(0);
    for (const int percent : {0, 29, 42, 99, 100}) {
        ASSERT_TRUE(executor->runNextMain());
        EXPECT_EQ(model->stateLabel(), windowText::exporting(percent));
    }
    ASSERT_TRUE(executor->runNextMain());
    EXPECT_EQ(model->stateLabel(), windowText::exported);

    // Loading wins over a result: a new import is announced even while the old result is shown.
    model->load(kDetected);
    EXPECT_EQ(model->stateLabel(), windowText::loading);
}

TEST_F(SplitModelTest, ChangingThePresetClearsResultAndErrorButTheSameValueClearsNothing) {
    importFinished(kUnknown);
    model->setChoice(OrderChoice::smpte);
    finishNextJob();
    exportFinished("/out");
    ASSERT_TRUE(model->result());

    model->setChoice(OrderChoice::film);
    EXPECT_FALSE(model->result());
    EXPECT_EQ(model->stateLabel(), windowText::ready);
    executor->runUntilIdle();

    core.splitFailure = "磁盘已满。";
    exportFinished("/out");
    ASSERT_EQ(model->error(), core.splitFailure);
    const int before = announcements;
    model->setChoice(OrderChoice::film);
    EXPECT_EQ(model->error(), core.splitFailure);
    EXPECT_EQ(announcements, before);

    model->setChoice(OrderChoice::smpte);
    EXPECT_FALSE(model->error());
}

TEST_F(SplitModelTest, CancelExportWithoutAnExportChangesNothing) {
    importFinished(kDetected);
    const int before = announcements;
    model->cancelExport();
    EXPECT_EQ(announcements, before);
    EXPECT_FALSE(model->isExporting());
    EXPECT_FALSE(model->error());
}

TEST_F(SplitModelTest, AnnouncesEachOperationOnceAfterItWithAConsistentState) {
    std::vector<std::string> seen;
    const Subscription reader = model->subscribe([&](ChangeSet) { seen.push_back(model->stateLabel()); });

    model->load(kDetected);
    finishNextJob();
    EXPECT_EQ(seen, (std::vector<std::string>{windowText::loading, windowText::ready}));
    EXPECT_TRUE(lastChange.contains(ModelProperty::descriptor));
    EXPECT_TRUE(lastChange.contains(ModelProperty::isLoading));
    EXPECT_TRUE(lastChange.contains(ModelProperty::radar));
    EXPECT_FALSE(lastChange.contains(ModelProperty::progress));

    model->selectPane(SplitPane::radar);
    EXPECT_EQ(lastChange, ChangeSet(ModelProperty::pane));
}

TEST_F(SplitModelTest, DroppedSubscriptionHearsNothingMore) {
    subscription.reset();
    model->load(kDetected);
    EXPECT_EQ(announcements, 0);
}

// --- Import --------------------------------------------------------------------------------------

TEST_F(SplitModelTest, ImportRunsAtUserInitiatedPriorityAndShowsTheDescriptor) {
    model->load(kDetected);
    EXPECT_TRUE(model->isLoading());
    ASSERT_EQ(executor->backgroundCount(), 1U);
    EXPECT_EQ(executor->backgroundPriority(0), TaskPriority::userInitiated);

    finishNextJob();
    EXPECT_FALSE(model->isLoading());
    ASSERT_TRUE(model->descriptor());
    EXPECT_EQ(model->descriptor()->url, kDetected);
    EXPECT_FALSE(model->error());
}

TEST_F(SplitModelTest, OnlyTheLatestOfTwoImportsIsApplied) {
    model->load(kDetected);
    model->load(kUnknown);
    ASSERT_EQ(executor->backgroundCount(), 2U);

    executor->runBackground(1);  // the second import finishes first
    executor->drainMain();
    ASSERT_TRUE(model->descriptor());
    EXPECT_EQ(model->descriptor()->url, kUnknown);
    EXPECT_TRUE(model->radar().isNeedsOrder());

    model->setChoice(OrderChoice::smpte);
    const int before = announcements;
    executor->runBackground(0);  // the first import, late
    executor->drainMain();
    EXPECT_EQ(model->descriptor()->url, kUnknown);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(announcements, before);
}

TEST_F(SplitModelTest, ANewImportResetsThePresetAndTheRadar) {
    importFinished(kUnknown);
    model->setChoice(OrderChoice::film);
    finishNextJob();
    model->selectPane(SplitPane::radar);

    model->load(kSmpte);
    EXPECT_EQ(model->choice(), OrderChoice::automatic);
    EXPECT_TRUE(model->radar().isEmpty());
    EXPECT_EQ(model->pane(), SplitPane::channels);
    EXPECT_TRUE(model->showReportWhenReady());
    EXPECT_FALSE(model->descriptor());
}

TEST_F(SplitModelTest, ClearDuringAnImportEndsLoadingAndDropsItsOutcome) {
    model->load(kDetected);
    model->clear();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->stateLabel(), windowText::awaitingImport);

    finishNextJob();
    EXPECT_FALSE(model->descriptor());
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->radar().isEmpty());
    EXPECT_EQ(executor->backgroundCount(), 0U);
}

TEST_F(SplitModelTest, FailedImportShowsTheErrorsDescription) {
    struct Case {
        bool platformError;
        std::string message;
    };
    for (const Case& c : {Case{false, core.missingFileMessage}, Case{true, "Input/output error"}}) {
        SCOPED_TRACE(c.message);
        core.inspectThrowsPlatformError = c.platformError;
        importFinished(kMissing);
        EXPECT_EQ(model->error(), c.message);
        EXPECT_FALSE(model->descriptor());
        EXPECT_FALSE(model->isLoading());
        EXPECT_TRUE(model->radar().isEmpty());
        EXPECT_EQ(model->stateLabel(), windowText::awaitingImport);
        EXPECT_EQ(executor->backgroundCount(), 0U);
    }
}

TEST_F(SplitModelTest, ImportAndClearAreRefusedWhileExporting) {
    importFinished(kDetected);
    chooser->answer("/out");
    model->chooseDestination();
    ASSERT_TRUE(model->isExporting());
    const std::string generation = model->loadGeneration();

    model->load(kUnknown);
    model->clear();
    model->chooseFile();
    EXPECT_EQ(model->descriptor()->url, kDetected);
    EXPECT_EQ(model->loadGeneration(), generation);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(chooser->requests().size(), 1U);
}

// A chooser's answer is for the file shown when it opened: until it answers, nothing replaces or
// removes that file, as nothing does while an export runs. Otherwise the window would show a
// handed-over file beside the result of exporting the one before it.
TEST_F(SplitModelTest, WhileAChooserIsOpenTheSourceStaysAsItWas) {
    enum class Opened { source, destination };
    enum class Arrival { handOver, drop, lateDropAnswer, otherChooser, removal };
    struct Case {
        const char* name;
        Opened opened;
        Arrival arrival;
    };
    const Case cases[] = {
        {"hand-over behind the folder chooser", Opened::destination, Arrival::handOver},
        {"drop behind the folder chooser", Opened::destination, Arrival::drop},
        {"drop answered behind the folder chooser", Opened::destination, Arrival::lateDropAnswer},
        {"chooser over the folder chooser", Opened::destination, Arrival::otherChooser},
        {"removal behind the folder chooser", Opened::destination, Arrival::removal},
        {"hand-over behind the file chooser", Opened::source, Arrival::handOver},
        {"drop behind the file chooser", Opened::source, Arrival::drop},
        {"drop answered behind the file chooser", Opened::source, Arrival::lateDropAnswer},
        {"chooser over the file chooser", Opened::source, Arrival::otherChooser},
        {"removal behind the file chooser", Opened::source, Arrival::removal},
    };
    const auto shownUrl = [this] { return model->descriptor() ? model->descriptor()->url : std::filesystem::path(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        executor->runUntilIdle();
        model->clear();
        importFinished(kDetected);
        finishNextJob();  // the radar
        auto early = std::make_shared<HeldDroppedItem>();
        if (c.arrival == Arrival::lateDropAnswer) {
            ASSERT_TRUE(model->receiveDrop({early}));  // taken before the chooser opened
        }
        const std::size_t requestsBefore = chooser->requests().size();
        const std::size_t exportsBefore = core.splitDescriptorUrls.size();

        int depth = 0;
        chooser->whileOpen = [&] {
            if (++depth > 1) {
                return;
            }
            switch (c.arrival) {
            case Arrival::handOver:
                model->load(kSmpte);
                break;
            case Arrival::drop: {
                auto item = std::make_shared<HeldDroppedItem>();
                EXPECT_FALSE(model->receiveDrop({item}));
                EXPECT_FALSE(item->wasAsked());
                break;
            }
            case Arrival::lateDropAnswer:
                early->answer(std::filesystem::path(kSmpte));
                break;
            case Arrival::otherChooser:
                model->chooseFile();
                model->chooseDestination();
                break;
            case Arrival::removal:
                model->clear();
                break;
            }
            executor->drainMain();  // what the dialog's own event loop delivers meanwhile
            EXPECT_FALSE(model->isLoading());
            EXPECT_EQ(shownUrl(), kDetected);
        };
        if (c.opened == Opened::destination) {
            chooser->answer("/out");
            model->chooseDestination();
        } else {
            chooser->answer(std::nullopt);
            model->chooseFile();
        }
        chooser->whileOpen = nullptr;
        executor->runUntilIdle();

        EXPECT_EQ(chooser->requests().size(), requestsBefore + 1);
        EXPECT_EQ(shownUrl(), kDetected);
        if (c.opened == Opened::destination) {
            EXPECT_EQ(core.splitDescriptorUrls.size(), exportsBefore + 1);
            EXPECT_EQ(core.splitDescriptorUrls.back(), kDetected);
            EXPECT_TRUE(model->result());
            EXPECT_EQ(model->stateLabel(), windowText::exported);
        } else {
            EXPECT_EQ(core.splitDescriptorUrls.size(), exportsBefore);
            EXPECT_EQ(model->stateLabel(), windowText::ready);
        }
    }
}

TEST_F(SplitModelTest, ChooseFileOffersTheThreeTypesAndImportsTheAnswer) {
    chooser->answer(std::nullopt);
    model->chooseFile();
    EXPECT_FALSE(model->isLoading());

    chooser->answer(kDetected);
    model->chooseFile();
    ASSERT_EQ(chooser->requests().size(), 2U);
    const ChooserRequest& request = chooser->requests().back();
    EXPECT_EQ(request.message, windowText::chooseSource);
    EXPECT_TRUE(request.canChooseFiles);
    EXPECT_FALSE(request.canChooseDirectories);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_EQ(request.allowedTypes,
              (std::vector<ChooserFileType>{ChooserFileType::wave, ChooserFileType::bwf, ChooserFileType::rf64}));
    EXPECT_TRUE(model->isLoading());

    model->chooseFile();  // refused while loading
    EXPECT_EQ(chooser->requests().size(), 2U);
}

TEST_F(SplitModelTest, ACancelledFileChooserLeavesTheNextOneWorking) {
    model->chooseFile();  // nothing chosen: the user cancels
    EXPECT_FALSE(model->isLoading());

    chooser->answer(kDetected);
    model->chooseFile();
    EXPECT_TRUE(model->isLoading());
    finishNextJob();
    ASSERT_TRUE(model->descriptor());
    EXPECT_EQ(model->descriptor()->url, kDetected);
}

// --- Drops ---------------------------------------------------------------------------------------

TEST_F(SplitModelTest, DropImportsTheFirstItemsLocationOnly) {
    auto first = std::make_shared<HeldDroppedItem>();
    auto second = std::make_shared<HeldDroppedItem>();
    EXPECT_TRUE(model->receiveDrop({first, second}));
    EXPECT_TRUE(first->wasAsked());
    EXPECT_FALSE(second->wasAsked());
    EXPECT_FALSE(model->isLoading());

    first->answer(std::filesystem::path(kDetected));
    executor->drainMain();
    EXPECT_TRUE(model->isLoading());
    finishNextJob();
    EXPECT_EQ(model->descriptor()->url, kDetected);
}

TEST_F(SplitModelTest, DropAnswersAreDecodedOrIgnored) {
    struct Case {
        DropAnswer answer;
        bool loads;
    };
    const Case cases[] = {
        {DropData{"file:///masters/detected.wav"}, true},
        {DropData{"https://example.com/x.wav"}, false},
        {DropError{"no file URL"}, false},
    };
    for (const Case& c : cases) {
        model->clear();
        auto item = std::make_shared<HeldDroppedItem>();
        ASSERT_TRUE(model->receiveDrop({item}));
        item->answer(c.answer);
        executor->drainMain();
        EXPECT_EQ(model->isLoading(), c.loads);
        executor->discardAll();
    }
}

TEST_F(SplitModelTest, DropIsRefusedWhenEmptyLoadingOrExporting) {
    EXPECT_FALSE(model->receiveDrop({}));

    model->load(kDetected);
    auto whileLoading = std::make_shared<HeldDroppedItem>();
    EXPECT_FALSE(model->receiveDrop({whileLoading}));
    EXPECT_FALSE(whileLoading->wasAsked());
    finishNextJob();

    chooser->answer("/out");
    model->chooseDestination();
    const int before = announcements;
    auto whileExporting = std::make_shared<HeldDroppedItem>();
    EXPECT_FALSE(model->receiveDrop({whileExporting}));
    EXPECT_FALSE(whileExporting->wasAsked());
    EXPECT_EQ(announcements, before);
}

TEST_F(SplitModelTest, LateDropAnswerIsRefusedOnceAnExportHasStarted) {
    importFinished(kDetected);
    finishNextJob();
    auto item = std::make_shared<HeldDroppedItem>();
    ASSERT_TRUE(model->receiveDrop({item}));
    chooser->answer("/out");
    model->chooseDestination();

    item->answer(std::filesystem::path(kUnknown));
    executor->drainMain();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->descriptor()->url, kDetected);
}

// --- Export --------------------------------------------------------------------------------------

TEST_F(SplitModelTest, ExportIsRefusedWithoutCanExport) {
    model->chooseDestination();  // nothing loaded
    importFinished(kUnknown);
    model->chooseDestination();  // no order
    model->load(kDetected);
    model->chooseDestination();  // loading
    EXPECT_TRUE(chooser->requests().empty());
    EXPECT_FALSE(model->isExporting());
}

TEST_F(SplitModelTest, FolderChooserStartsInTheLastChosenFolder) {
    importFinished(kDetected);
    chooser->answer(std::nullopt);
    model->chooseDestination();
    EXPECT_FALSE(model->isExporting());
    EXPECT_FALSE(settings->contains(settingsKeys::lastExportDirectory));

    exportFinished("/exports/first");
    exportFinished("/exports/second");
    ASSERT_EQ(chooser->requests().size(), 3U);
    for (const ChooserRequest& request : chooser->requests()) {
        EXPECT_EQ(request.message, windowText::chooseDestination);
        EXPECT_EQ(request.prompt, windowText::exportHere);
        EXPECT_FALSE(request.canChooseFiles);
        EXPECT_TRUE(request.canChooseDirectories);
        EXPECT_TRUE(request.canCreateDirectories);
    }
    EXPECT_FALSE(chooser->requests()[0].directory);
    EXPECT_FALSE(chooser->requests()[1].directory);
    EXPECT_EQ(chooser->requests()[2].directory, std::filesystem::path("/exports/first"));
    EXPECT_EQ(settings->string(settingsKeys::lastExportDirectory), "/exports/second");
}

TEST_F(SplitModelTest, LastFolderIsStoredOnlyAfterTheChooserAnswers) {
    importFinished(kDetected);
    settings->setString(settingsKeys::lastExportDirectory, "/exports/old");
    std::optional<std::string> storedWhileOpen;
    chooser->whileOpen = [&] { storedWhileOpen = settings->string(settingsKeys::lastExportDirectory); };
    chooser->answer("/exports/new");
    model->chooseDestination();
    EXPECT_EQ(chooser->requests().back().directory, std::filesystem::path("/exports/old"));
    EXPECT_EQ(storedWhileOpen, "/exports/old");
    EXPECT_EQ(settings->string(settingsKeys::lastExportDirectory), "/exports/new");
}

TEST_F(SplitModelTest, ExportUsesTheSourceAndOrderTakenBeforeTheChooserOpened) {
    importFinished(kDetected);
    chooser->whileOpen = [&] { model->setChoice(OrderChoice::smpte); };
    chooser->answer("/out");
    model->chooseDestination();
    ASSERT_EQ(executor->backgroundPriority(executor->backgroundCount() - 1), TaskPriority::userInitiated);
    executor->runBackground(executor->backgroundCount() - 1);
    ASSERT_EQ(core.splitOrders.size(), 1U);
    EXPECT_EQ(core.splitOrders[0], Channel::film());
    EXPECT_EQ(core.splitDescriptorUrls[0], kDetected);
    EXPECT_EQ(core.splitDestinations[0], std::filesystem::path("/out"));
}

TEST_F(SplitModelTest, EveryProgressValueReachesTheMainThreadInOrder) {
    importFinished(kDetected);
    finishNextJob();
    core.splitProgress = {0.1, 0.1, 0.3, 0.2, 0.9};
    chooser->answer("/out");
    model->chooseDestination();
    EXPECT_TRUE(model->isExporting());
    EXPECT_TRUE(model->hasExportToken());
    EXPECT_EQ(model->progress(), 0.0);

    executor->runBackground(0);
    ASSERT_EQ(executor->mainCount(), core.splitProgress.size() + 1);
    for (const double value : core.splitProgress) {
        ASSERT_TRUE(executor->runNextMain());
        EXPECT_EQ(model->progress(), value);
        EXPECT_TRUE(model->isExporting());
    }
    ASSERT_TRUE(executor->runNextMain());
    EXPECT_FALSE(model->isExporting());
    EXPECT_FALSE(model->hasExportToken());
    EXPECT_EQ(model->progress(), 1.0);
    ASSERT_TRUE(model->result());
    EXPECT_EQ(model->stateLabel(), windowText::exported);
}

TEST_F(SplitModelTest, CancelledExportEndsWithTheCancellationMessage) {
    importFinished(kDetected);
    finishNextJob();
    chooser->answer("/out");
    model->chooseDestination();
    model->cancelExport();
    finishNextJob();
    EXPECT_EQ(model->error(), messageText(Message::cancelled));
    EXPECT_FALSE(model->isExporting());
    EXPECT_FALSE(model->result());
    EXPECT_TRUE(core.splitDestinations.size() == 1U);
}

TEST_F(SplitModelTest, CancellingShowsAtOnceAndLastsUntilTheExportsOutcomeArrives) {
    importFinished(kDetected);
    finishNextJob();
    core.splitProgress = {0.12};
    chooser->answer("/out");
    model->chooseDestination();
    executor->runBackground(0);  // the split runs to its end; its progress and outcome wait
    ASSERT_TRUE(executor->runNextMain());
    ASSERT_EQ(model->stateLabel(), windowText::exporting(12));
    EXPECT_FALSE(model->isCancelling());
    executor->drainMain();
    ASSERT_TRUE(model->result());

    // A second export, cancelled while its split runs: the label changes on the click itself.
    chooser->answer("/out");
    model->chooseDestination();
    EXPECT_FALSE(model->isCancelling()) << "a new export starts uncancelled";
    const int before = announcements;
    model->cancelExport();
    EXPECT_TRUE(model->isCancelling());
    EXPECT_EQ(model->stateLabel(), windowText::cancelling);
    EXPECT_EQ(announcements, before + 1);
    EXPECT_EQ(lastChange, ChangeSet(ModelProperty::isCancelling));
    model->cancelExport();
    EXPECT_EQ(announcements, before + 1) << "asking again changes nothing";

    executor->runBackground(0);
    executor->drainMain();
    EXPECT_FALSE(model->isCancelling());
    EXPECT_FALSE(model->isExporting());
    EXPECT_TRUE(lastChange.contains(ModelProperty::isCancelling));
    EXPECT_EQ(model->error(), messageText(Message::cancelled));
    EXPECT_EQ(model->stateLabel(), windowText::ready);
}

TEST_F(SplitModelTest, ACancelTooLateForTheSplitEndsCancellingWithTheResult) {
    importFinished(kDetected);
    finishNextJob();
    chooser->answer("/out");
    model->chooseDestination();
    executor->runBackground(0);  // the split finished before the click; its outcome is on its way
    model->cancelExport();
    EXPECT_TRUE(model->isCancelling());
    executor->drainMain();
    EXPECT_FALSE(model->isCancelling());
    EXPECT_TRUE(model->result());
    EXPECT_FALSE(model->error());
    EXPECT_EQ(model->stateLabel(), windowText::exported);
}

TEST_F(SplitModelTest, FailedExportKeepsSourcePresetAndRadar) {
    importFinished(kUnknown);
    model->setChoice(OrderChoice::film);
    finishNextJob();
    ASSERT_TRUE(model->radar().isReady());
    const RadarState radar = model->radar();

    core.splitFailure = "磁盘已满。";
    exportFinished("/out");
    EXPECT_EQ(model->error(), core.splitFailure);
    EXPECT_FALSE(model->isExporting());
    EXPECT_EQ(model->descriptor()->url, kUnknown);
    EXPECT_EQ(model->choice(), OrderChoice::film);
    EXPECT_EQ(model->radar(), radar);
    EXPECT_TRUE(model->canExport());
}

TEST_F(SplitModelTest, RevealSelectsTheSixFilesNotTheFolder) {
    model->reveal();
    EXPECT_TRUE(browser->shown().empty());

    importFinished(kDetected);
    exportFinished("/out");
    model->reveal();
    ASSERT_EQ(browser->shown().size(), 1U);
    EXPECT_EQ(browser->shown()[0], model->result()->files);
    EXPECT_EQ(browser->shown()[0].size(), 6U);
}

// --- Layouts -------------------------------------------------------------------------------------

TEST_F(SplitModelTest, EveryLayoutTakesItsOrderFromThePresetsItHasOrFromTheFile) {
    const ChannelOrder sevenOneFilm = *Layout(Layout::sevenPointOne).presetOrder(OrderPreset::film);
    const ChannelOrder sevenOneSmpte = *Layout(Layout::sevenPointOne).presetOrder(OrderPreset::smpte);
    const ChannelOrder mono{Channel::center};
    const ChannelOrder stereo{Channel::left, Channel::right};
    struct Case {
        const char* name;
        Layout layout;
        std::optional<ChannelOrder> detected;
        OrderChoice choice;
        std::optional<ChannelOrder> order;
    };
    const std::vector<Case> cases{
        {"mono as marked", Layout::mono, mono, OrderChoice::automatic, mono},
        {"mono unmarked", Layout::mono, std::nullopt, OrderChoice::automatic, mono},
        {"mono with a film pick it lacks", Layout::mono, std::nullopt, OrderChoice::film, mono},
        {"stereo as marked", Layout::stereo, stereo, OrderChoice::automatic, stereo},
        {"stereo unmarked", Layout::stereo, std::nullopt, OrderChoice::automatic, stereo},
        {"stereo with a film pick it lacks", Layout::stereo, stereo, OrderChoice::film, stereo},
        {"stereo smpte", Layout::stereo, std::nullopt, OrderChoice::smpte, stereo},
        {"7.1 as marked", Layout::sevenPointOne, sevenOneFilm, OrderChoice::automatic, sevenOneFilm},
        {"7.1 unmarked", Layout::sevenPointOne, std::nullopt, OrderChoice::automatic, std::nullopt},
        {"7.1 smpte", Layout::sevenPointOne, sevenOneFilm, OrderChoice::smpte, sevenOneSmpte},
        {"7.1 film", Layout::sevenPointOne, std::nullopt, OrderChoice::film, sevenOneFilm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path url = std::string("/masters/") + c.name + ".wav";
        core.files[url] = test::ScriptedCore::descriptor(url, c.detected, c.layout);
        importFinished(url);
        model->setChoice(c.choice);
        EXPECT_EQ(model->order(), c.order);
        const bool single = c.layout == Layout::mono;
        EXPECT_EQ(model->canExport(), c.order.has_value() && !single);
        if (single) {
            EXPECT_EQ(model->exportNote(), messageText(Message::monoSplit));
            EXPECT_EQ(model->stateLabel(), messageText(Message::monoSplit));
        } else {
            EXPECT_FALSE(model->exportNote());
            EXPECT_EQ(model->stateLabel(), c.order ? windowText::ready : windowText::awaitingOrder);
        }
        // The radar measures every layout, in the order export would use.
        if (c.order) {
            executor->runUntilIdle();
            ASSERT_TRUE(model->radar().isReady());
            EXPECT_EQ(core.analysedOrders.back(), *c.order);
        } else {
            EXPECT_TRUE(model->radar().isNeedsOrder());
        }
        executor->discardAll();
    }
}

TEST_F(SplitModelTest, ExportWritesAFilePerChannelOfTheLayoutAndSaysHowMany) {
    const std::pair<Layout, const char*> layouts[] = {
        {Layout::stereo, "stereo"}, {Layout::fivePointOne, "5.1"}, {Layout::sevenPointOne, "7.1"}};
    for (const auto& [layout, name] : layouts) {
        SCOPED_TRACE(name);
        const std::filesystem::path url = std::string("/masters/") + name + ".wav";
        const ChannelOrder order = *layout.presetOrder(OrderPreset::smpte);
        core.files[url] = test::ScriptedCore::descriptor(url, order, layout);
        importFinished(url);
        exportFinished("/out");
        ASSERT_TRUE(model->result()) << model->error().value_or("");
        EXPECT_EQ(core.splitOrders.back(), order);
        EXPECT_EQ(model->result()->files.size(), static_cast<std::size_t>(layout.channelCount()));
        EXPECT_EQ(model->stateLabel(), windowText::exportedFiles(layout.channelCount()));
    }
    EXPECT_EQ(windowText::exportedFiles(6), windowText::exported);
}

TEST_F(SplitModelTest, AMonoFileIsNotOfferedForExport) {
    const std::filesystem::path url = "/masters/mono.wav";
    core.files[url] = test::ScriptedCore::descriptor(url, ChannelOrder{Channel::center}, Layout::mono);
    importFinished(url);
    executor->runUntilIdle();  // its analysis
    ASSERT_TRUE(model->radar().isReady());
    chooser->answer("/out");
    model->chooseDestination();
    EXPECT_TRUE(chooser->requests().empty());
    EXPECT_FALSE(model->isExporting());
    EXPECT_TRUE(core.splitOrders.empty());
    EXPECT_FALSE(model->error());
}

// --- Radar ---------------------------------------------------------------------------------------

TEST_F(SplitModelTest, ImportWithADetectedOrderStartsAnAnalysisAtUtilityPriority) {
    importFinished(kDetected);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    EXPECT_EQ(model->radarOrder(), Channel::film());
    EXPECT_TRUE(model->hasRadarTask());
    ASSERT_EQ(executor->backgroundCount(), 1U);
    EXPECT_EQ(executor->backgroundPriority(0), TaskPriority::utility);

    finishNextJob();
    EXPECT_TRUE(model->radar().isReady());
    EXPECT_FALSE(model->hasRadarTask());
    EXPECT_EQ(model->pane(), SplitPane::radar);
    ASSERT_EQ(core.analysedOrders.size(), 1U);
    EXPECT_EQ(core.analysedOrders[0], Channel::film());
}

TEST_F(SplitModelTest, MissingOrderNeedsOrderUntilAPresetIsPicked) {
    importFinished(kUnknown);
    EXPECT_TRUE(model->radar().isNeedsOrder());
    EXPECT_EQ(executor->backgroundCount(), 0U);

    model->setChoice(OrderChoice::smpte);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    model->setChoice(OrderChoice::automatic);
    EXPECT_TRUE(model->radar().isNeedsOrder());
    EXPECT_FALSE(model->hasRadarTask());
    executor->runUntilIdle();
    EXPECT_TRUE(model->radar().isNeedsOrder());
    EXPECT_EQ(core.cancelledAnalyses, 1);
}

TEST_F(SplitModelTest, PresetEqualToTheDetectedOrderStartsNothing) {
    importFinished(kSmpte);
    executor->runBackground(0);  // the analysis ran; its outcome waits on the main queue
    const std::string generation = model->radarGeneration();

    model->setChoice(OrderChoice::smpte);
    EXPECT_EQ(model->radarGeneration(), generation);
    EXPECT_EQ(executor->backgroundCount(), 0U);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    executor->drainMain();
    EXPECT_TRUE(model->radar().isReady());
}

TEST_F(SplitModelTest, ShownPercentNeverGoesDown) {
    core.analysis.percents = {5, 3, 5, 7, 98};
    importFinished(kDetected);
    executor->runBackground(0);
    for (const int shown : {5, 5, 5, 7, 98}) {
        ASSERT_TRUE(executor->runNextMain());
        EXPECT_EQ(model->radar(), RadarState::analysing(shown));
    }
    ASSERT_TRUE(executor->runNextMain());
    EXPECT_TRUE(model->radar().isReady());
}

TEST_F(SplitModelTest, SwitchingThePresetDuringAnAnalysisIgnoresItsLateOutcome) {
    core.analysis.percents = {40};
    importFinished(kDetected);
    model->setChoice(OrderChoice::smpte);  // cancels the film analysis
    ASSERT_EQ(executor->backgroundCount(), 2U);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));

    // The old job, had it not noticed its cancellation, would still only post a percent.
    core.analysis.percents = {60};
    executor->runBackground(0);
    executor->drainMain();
    EXPECT_EQ(core.cancelledAnalyses, 1);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    EXPECT_EQ(model->pane(), SplitPane::channels);

    finishNextJob();
    EXPECT_TRUE(model->radar().isReady());
    EXPECT_EQ(core.analysedOrders.back(), Channel::smpte());
}

TEST_F(SplitModelTest, FailedAnalysisStaysFailedUntilRetry) {
    const std::string failure = falbrin::test::told(AudioAction::readAudio, -39).text;
    core.analysis.failure = failure;
    importFinished(kSmpte);
    finishNextJob();
    EXPECT_EQ(model->radar(), RadarState::failed(failure));
    EXPECT_EQ(model->pane(), SplitPane::channels);

    model->setChoice(OrderChoice::smpte);  // the same order
    model->refreshRadar(false);
    EXPECT_TRUE(model->radar().isFailed());
    EXPECT_EQ(executor->backgroundCount(), 0U);

    core.analysis.failure.reset();
    model->refreshRadar(true);
    EXPECT_EQ(model->radar(), RadarState::analysing(0));
    finishNextJob();
    EXPECT_TRUE(model->radar().isReady());
    EXPECT_EQ(core.analyseCalls, 2);
}

TEST_F(SplitModelTest, PickingAPaneCancelsTheJumpToTheRadar) {
    struct Case {
        bool pick;
        SplitPane expected;
    };
    for (const Case c : {Case{false, SplitPane::radar}, Case{true, SplitPane::channels}}) {
        importFinished(kDetected);
        if (c.pick) {
            model->selectPane(SplitPane::channels);
            EXPECT_FALSE(model->showReportWhenReady());
        }
        finishNextJob();
        EXPECT_TRUE(model->radar().isReady());
        EXPECT_EQ(model->pane(), c.expected);
    }
}

TEST_F(SplitModelTest, LaterAnalysesOfTheSameSourceStillBringTheRadarForward) {
    importFinished(kDetected);
    finishNextJob();
    model->setChoice(OrderChoice::smpte);
    EXPECT_EQ(model->pane(), SplitPane::radar);
    finishNextJob();
    EXPECT_EQ(model->pane(), SplitPane::radar);
    EXPECT_TRUE(model->showReportWhenReady());
}

TEST_F(SplitModelTest, ClearDuringAnAnalysisEmptiesTheRadarForGood) {
    core.analysis.percents = {10, 20};
    importFinished(kDetected);
    model->clear();
    EXPECT_TRUE(model->radar().isEmpty());
    EXPECT_FALSE(model->hasRadarTask());

    executor->runBackground(0);
    executor->drainMain();
    EXPECT_EQ(core.cancelledAnalyses, 1);
    EXPECT_TRUE(model->radar().isEmpty());
    EXPECT_EQ(model->pane(), SplitPane::channels);
}

// --- Delivery profile ----------------------------------------------------------------------------

TEST_F(SplitModelTest, TheDeliveryProfileIsTheStoredOneOrR128) {
    const std::pair<std::optional<std::string>, std::string_view> cases[] = {
        {std::nullopt, "r128"},  // nothing stored
        {"a85", "a85"},          // each built-in key
        {"r128-s1", "r128-s1"},  //
        {"apple-podcasts", "apple-podcasts"},
        {"R128", "r128"},    // unknown keys: keys are exact
        {"custom", "r128"},  // a form of one's own is the command line's alone
        {"", "r128"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.value_or("(none)"));
        auto store = std::make_shared<MemorySettingsStore>();
        if (stored) {
            store->setString(settingsKeys::deliveryProfile, *stored);
        }
        const auto restored = SplitModel::create({.executor = executor,
                                                  .fileChooser = chooser,
                                                  .settings = store,
                                                  .fileBrowser = browser,
                                                  .core = core.operations()});
        EXPECT_EQ(restored->deliveryProfile().key, expected);
        EXPECT_EQ(store->string(settingsKeys::deliveryProfile), stored) << "reading stores nothing";
    }
}

TEST_F(SplitModelTest, ChoosingADeliveryProfileStoresItForTheNextWindow) {
    EXPECT_EQ(model->deliveryProfile().key, "r128");
    model->setDeliveryProfile("a85");
    EXPECT_EQ(model->deliveryProfile().key, "a85");
    EXPECT_EQ(settings->string(settingsKeys::deliveryProfile), std::optional<std::string>("a85"));
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(lastChange, ChangeSet(ModelProperty::deliveryProfile));

    model->setDeliveryProfile("a85");     // the same one
    model->setDeliveryProfile("nordic");  // none of ours
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(model->deliveryProfile().key, "a85");

    const auto next = SplitModel::create({.executor = executor,
                                          .fileChooser = chooser,
                                          .settings = settings,
                                          .fileBrowser = browser,
                                          .core = core.operations()});
    EXPECT_EQ(next->deliveryProfile().key, "a85");
}

TEST_F(SplitModelTest, TheDeliveryVerdictJudgesTheReadyRadarAgainstTheChosenProfile) {
    core.analysis.standards.integrated = -23.2f;
    core.analysis.standards.truePeak = -1.5f;  // passes r128's -1, fails a85's -2
    importFinished(kDetected);
    EXPECT_FALSE(model->deliveryVerdict()) << "nothing to judge while analysing";
    finishNextJob();
    ASSERT_TRUE(model->radar().isReady());

    const auto passing = model->deliveryVerdict();
    ASSERT_TRUE(passing);
    ASSERT_EQ(passing->size(), 2u);
    EXPECT_TRUE(deliveryPassed(*passing));

    model->setDeliveryProfile("a85");
    const auto failing = model->deliveryVerdict();
    ASSERT_TRUE(failing);
    ASSERT_EQ(failing->size(), 2u);
    EXPECT_FALSE(deliveryPassed(*failing));
    EXPECT_TRUE((*failing)[0].passed);  // -23.2 is within -24 ± 2
    EXPECT_EQ((*failing)[1].figure, DeliveryFigure::truePeak);
    EXPECT_FALSE((*failing)[1].passed);
    EXPECT_EQ((*failing)[1].measured, std::optional<float>(-1.5f));

    model->clear();
    EXPECT_FALSE(model->deliveryVerdict());
}

TEST_F(SplitModelTest, JobsNeverKeepTheModelAlive) {
    importFinished(kDetected);  // an analysis is queued
    model->load(kSmpte);        // an import is queued
    const std::weak_ptr<SplitModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    executor->runUntilIdle();
    EXPECT_EQ(executor->mainCount(), 0U);
}

TEST_F(SplitModelTest, ExportAndDropCallbacksNeverKeepTheModelAlive) {
    importFinished(kDetected);
    finishNextJob();
    auto item = std::make_shared<HeldDroppedItem>();
    ASSERT_TRUE(model->receiveDrop({item}));  // the item holds its completion
    chooser->answer("/out");
    model->chooseDestination();  // the export waits in the queue
    ASSERT_EQ(executor->backgroundCount(), 1U);

    const std::weak_ptr<SplitModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    item->answer(std::filesystem::path(kUnknown));
    executor->runUntilIdle();  // the split still runs and reports into nothing
    EXPECT_EQ(core.splitDestinations.size(), 1U);
    EXPECT_EQ(executor->mainCount(), 0U);
}

}  // namespace
}  // namespace falbrin::app
