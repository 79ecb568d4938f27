// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "DesktopFileBrowser.hpp"
#include "MimeDroppedItems.hpp"
#include "QtExecutor.hpp"
#include "QtFileChooser.hpp"
#include "QtSettingsStore.hpp"
#include "WindowTexts.hpp"

namespace falbrin::app {
namespace {

/// Runs the event loop until `done` is called; a generous guard ends a hung wait with a failure.
template <typename Body>
bool runUntilDone(Body body) {
    QEventLoop loop;
    bool finished = false;
    body([&] {
        finished = true;
        loop.quit();
    });
    if (!finished) {
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return finished;
}

TEST(QtExecutor, RunsJobsOffTheMainThreadAndPostsBackInOrder) {
    QtExecutor executor;
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::thread::id jobThread;
    const bool done = runUntilDone([&](auto finish) {
        executor.runInBackground(TaskPriority::userInitiated, [&, finish] {
            jobThread = std::this_thread::get_id();
            for (int i = 0; i < 50; ++i) {
                executor.postToMain([&order, i, mainThread] {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    order.push_back(i);
                });
            }
            executor.postToMain(finish);
        });
    });
    ASSERT_TRUE(done);
    EXPECT_NE(jobThread, mainThread);
    ASSERT_EQ(order.size(), 50U);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(QtExecutor, MayBeReleasedLastByOneOfItsOwnJobs) {
    // A job that briefly holds the executor can drop the last reference on a pool thread; that
    // must neither make the pool wait for its own thread nor free what the main thread still uses.
    for (const TaskPriority priority : {TaskPriority::userInitiated, TaskPriority::utility}) {
        auto executor = std::make_shared<QtExecutor>();
        bool continuationRan = false;
        executor->postToMain([&continuationRan] { continuationRan = true; });
        std::promise<void> ownerLetGo;
        std::promise<void> released;
        std::future<void> ownerGone = ownerLetGo.get_future();
        std::future<void> done = released.get_future();
        executor->runInBackground(priority, [held = executor, &ownerGone, &released]() mutable {
            ownerGone.wait();
            held.reset();
            released.set_value();
        });
        executor.reset();
        ownerLetGo.set_value();
        done.wait();
        // The main thread takes what is left once the job has returned.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(continuationRan) << "a continuation outlived its executor";
    }
}

#if defined(__linux__)
TEST(QtExecutor, RunsUtilityJobsAtALowerSchedulingPriority) {
    // Utility jobs go to nice 10 and never raise a thread: a process started at nice 10 or more (a
    // build run under nice) keeps both kinds of job where they are.
    errno = 0;
    if (::getpriority(PRIO_PROCESS, 0) >= 10 && errno == 0) {
        GTEST_SKIP() << "the process already runs at or below the utility jobs' priority";
    }
    QtExecutor executor;
    int utilityNice = -100;
    int userNice = -100;
    const bool done = runUntilDone([&](auto finish) {
        executor.runInBackground(TaskPriority::userInitiated, [&] {
            userNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        });
        executor.runInBackground(TaskPriority::utility, [&, finish] {
            utilityNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
            executor.postToMain(finish);
        });
    });
    ASSERT_TRUE(done);
    executor.waitForBackgroundJobs();
    EXPECT_GT(utilityNice, userNice);
}
#endif

TEST(QtFileChooser, ConfiguresTheSourceChooser) {
    QFileDialog dialog;
    ChooserRequest request;
    request.message = windowText::chooseSource;
    request.allowedTypes = {ChooserFileType::wave, ChooserFileType::bwf, ChooserFileType::rf64};
    QtFileChooser::configure(dialog, request);
    EXPECT_EQ(dialog.windowTitle().toStdString(), request.message);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    const QStringList filters = dialog.nameFilters();
    ASSERT_FALSE(filters.isEmpty());
    for (const char* pattern : {"*.wav", "*.WAV", "*.bwf", "*.BWF", "*.rf64", "*.RF64"}) {
        EXPECT_TRUE(filters.front().contains(QString::fromLatin1(pattern))) << pattern;
    }
}

TEST(QtFileChooser, ConfiguresTheDestinationChooser) {
    const QTemporaryDir start;
    QFileDialog dialog;
    ChooserRequest request;
    request.message = windowText::chooseDestination;
    request.prompt = windowText::exportHere;
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.canCreateDirectories = true;
    request.directory = std::filesystem::path(start.path().toStdString());
    QtFileChooser::configure(dialog, request);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept).toStdString(), *request.prompt);
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(start.path()).canonicalPath());
}

TEST(QtFileChooser, ConfiguresTheReportsSaveChooserWithoutOfferingToReplace) {
    const QTemporaryDir start;
    QFileDialog dialog;
    ChooserRequest request;
    request.message = windowText::chooseReport;
    request.prompt = windowText::exportReportKey;
    request.canCreateDirectories = true;
    request.allowedTypes = {ChooserFileType::html};
    request.directory = std::filesystem::path(start.path().toStdString());
    request.saveName = "混音_loudness.html";
    QtFileChooser::configure(dialog, request);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept).toStdString(), *request.prompt);
    ASSERT_EQ(dialog.nameFilters().size(), 1);
    EXPECT_TRUE(dialog.nameFilters().front().contains(QStringLiteral("*.html")));
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog.selectedFiles().front()).fileName(), QStringLiteral("混音_loudness.html"));
}

TEST(DesktopFileBrowser, NamesEachFileByItsEncodedUri) {
    const QStringList uris =
        DesktopFileBrowser::itemUris({"/media/exports/Reel 1_stems/Reel 1.L.wav", "/tmp/声道.wav"});
    ASSERT_EQ(uris.size(), 2);
    EXPECT_EQ(uris[0].toStdString(), "file:///media/exports/Reel%201_stems/Reel%201.L.wav");
    EXPECT_EQ(uris[1].toStdString(), "file:///tmp/%E5%A3%B0%E9%81%93.wav");
}

TEST(DesktopFileBrowser, OpensTheFolderWhenNoFileManagerAnswers) {
    const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/falbrin-bus"),
                                                                  QStringLiteral("falbrin-test-nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    std::vector<QUrl> opened;
    DesktopFileBrowser browser(nowhere, [&](const QUrl& folder) { opened.push_back(folder); });
    const QSignalSpy finished(&browser, &DesktopFileBrowser::finished);
    browser.showItems({"/media/exports/Reel_stems/Reel.L.wav", "/media/exports/Reel_stems/Reel.R.wav"});
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QStringLiteral("/media/exports/Reel_stems")));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    QDBusConnection::disconnectFromBus(QStringLiteral("falbrin-test-nowhere"));
}

TEST(MimeDroppedItems, OffersOneItemPerUrlAndAnswersWithLocations) {
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/media/a b.wav")), QUrl(QStringLiteral("https://example.com/c.wav"))});
    EXPECT_TRUE(carriesFileReferences(data));
    const DroppedItems items = droppedItems(data);
    ASSERT_EQ(items.size(), 2U);
    std::vector<DropAnswer> answers;
    for (const auto& item : items) {
        item->loadFileLocation([&](DropAnswer answer) { answers.push_back(std::move(answer)); });
    }
    ASSERT_EQ(answers.size(), 2U);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(answers[0]));
    EXPECT_EQ(std::get<std::filesystem::path>(answers[0]), std::filesystem::path("/media/a b.wav"));
    ASSERT_TRUE(std::holds_alternative<DropData>(answers[1]));
    EXPECT_FALSE(fileLocationFromData(std::get<DropData>(answers[1]).bytes).has_value());

    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl(QStringLiteral("https://example.com/c.wav"))});
    EXPECT_FALSE(carriesFileReferences(remoteOnly));
    QMimeData text;
    text.setText(QStringLiteral("/media/a.wav"));
    EXPECT_FALSE(carriesFileReferences(text));
}

TEST(QtSettingsStore, KeepsTextsAndIntegersUnderTheirKeysAcrossReopening) {
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Falbrin.ini"));
    {
        QtSettingsStore store(file);
        EXPECT_EQ(store.string(settingsKeys::lastExportDirectory), std::nullopt);
        EXPECT_EQ(store.integer(settingsKeys::fileRadarResolution), std::nullopt);
        store.setString(settingsKeys::lastExportDirectory, "/media/导出");
        store.setInteger(settingsKeys::fileRadarTargetLUFS, -18);
        EXPECT_EQ(store.integer(settingsKeys::fileRadarTargetLUFS), std::optional<int>(-18));
        store.sync();
    }
    QtSettingsStore reopened(file);
    EXPECT_EQ(reopened.string(settingsKeys::lastExportDirectory), std::optional<std::string>("/media/导出"));
    EXPECT_EQ(reopened.integer(settingsKeys::fileRadarTargetLUFS), std::optional<int>(-18));
    EXPECT_EQ(reopened.integer(settingsKeys::lastExportDirectory), std::nullopt) << "a path is no integer";
}

}  // namespace
}  // namespace falbrin::app
