// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "AppWindow.hpp"
#include "ChannelPanel.hpp"
#include "DesktopIdentity.hpp"
#include "DeviceButton.hpp"
#include "Footer.hpp"
#include "MainView.hpp"
#include "QtFileChooser.hpp"
#include "SceneFixture.hpp"
#include "SourcePane.hpp"
#include "Widgets.hpp"
#include "WindowLanguage.hpp"
#include "WindowTexts.hpp"
#include "falbrin/app/LoudnessReport.hpp"

namespace falbrin::app {
namespace {

using testing::ModelFixture;
using testing::prepare;
using testing::Scene;

TEST(AppWindow, OpensOneTitledWindowAtItsDefaultContentSize) {
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle().toStdString(), "Falbrin");
    EXPECT_EQ(window.centralWidget()->size(), QSize(552, 260));
    EXPECT_EQ(window.mainView().minimumSize(), QSize(480, 248));
    window.resize(100, 100);
    QApplication::processEvents();
    EXPECT_GE(window.centralWidget()->width(), 480);
    EXPECT_GE(window.centralWidget()->height(), 248);
}

TEST(AppWindow, EnablesTheCommandsByTheModelState) {
    struct Case {
        const char* name;
        Scene scene;
        bool importEnabled;
        bool exportEnabled;
    };
    const Case cases[] = {
        {"no file", Scene::empty, true, false},
        {"loading", Scene::loading, false, false},
        {"ready", Scene::loaded, true, true},
        {"no order", Scene::awaitingOrder, true, false},
        {"preset chosen", Scene::awaitingOrderSmpte, true, true},
        {"exporting", Scene::exporting, false, false},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        const AppWindow window(*fixture.model, *fixture.settings);
        prepare(fixture, c.scene);
        EXPECT_EQ(window.importAction().isEnabled(), c.importEnabled) << c.name;
        EXPECT_EQ(window.exportAction().isEnabled(), c.exportEnabled) << c.name;
    }
}

TEST(AppWindow, CopiesTheLoudnessReportOfAFinishedAnalysis) {
    ModelFixture fixture;
    const AppWindow window(*fixture.model, *fixture.settings);
    EXPECT_EQ(window.copyReportAction().text().toStdString(), windowText::copyReportMenuItem);
    EXPECT_EQ(window.copyReportAction().shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    prepare(fixture, Scene::loaded);
    EXPECT_FALSE(window.copyReportAction().isEnabled());  // still analysing
    prepare(fixture, Scene::readyAutomatic);
    ASSERT_TRUE(window.copyReportAction().isEnabled());
    QGuiApplication::clipboard()->clear();
    window.copyReportAction().trigger();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    ASSERT_TRUE(loudnessReport(*fixture.model));
    EXPECT_EQ(copied, *loudnessReport(*fixture.model));
    EXPECT_EQ(copied.rfind(windowText::report::heading + "\n" + windowText::report::file + "：", 0), 0u) << copied;
}

TEST(AppWindow, ShortcutsOpenTheChoosersWithTheirMessages) {
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(window.importAction().shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(window.exportAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(window.importAction().text().toStdString(), windowText::importMenuItem);
    EXPECT_EQ(window.exportAction().text().toStdString(), windowText::exportMenuItem);

    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(fixture.chooser->requests().size(), 1U);
    EXPECT_EQ(fixture.chooser->requests()[0].message, windowText::chooseSource);

    fixture.loadSource();
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(fixture.chooser->requests().size(), 2U);
    EXPECT_EQ(fixture.chooser->requests()[1].message, windowText::chooseDestination);
}

TEST(AppWindow, CtrlQClosesTheWindowTheWayItsCloseButtonDoes) {
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(window.quitAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(window.quitAction().text().toStdString(), windowText::quitMenuItem);
    const QSignalSpy closing(&window, &AppWindow::closing);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(AppWindow, QtsOwnDialogsSpeakChinese) {
    const auto translations = installQtChineseTranslations();
    ASSERT_NE(translations, nullptr) << "Qt's own translations (qt6-translations-l10n) are not installed";
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn).toStdString(), "查找范围：");
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject).toStdString(), "取消");
}

/// The text in `column` of the row named `name` in what `view` shows; empty when there is none yet.
QString cell(const QTreeView& view, const QString& name, int column) {
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(view.rootIndex()); ++row) {
        if (model.index(row, 0, view.rootIndex()).data().toString() == name) {
            return model.index(row, column, view.rootIndex()).data().toString();
        }
    }
    return {};
}

TEST(AppWindow, TheChoosersSpeakChineseUnderAnySystemLocale) {
    // The tests run under C.UTF-8 (TestMain): Qt's file model writes its sizes and dates in the
    // system's locale, and Qt's catalogue has no Chinese for its type names.
    const WindowLanguage language;
    ASSERT_TRUE(language.hasQtCatalogue()) << "Qt's own translations (qt6-translations-l10n) are not installed";
    const QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("子文件夹")));
    QFile file(QDir(folder.path()).filePath(QStringLiteral("名字.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("RIF", 3), 3);
    ASSERT_TRUE(file.flush());
    const QDateTime written(QDate(2024, 1, 2), QTime(10, 33));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    const std::filesystem::path root(folder.path().toStdString());
    std::filesystem::last_write_time(root / "子文件夹", std::filesystem::last_write_time(root / "名字.wav"));

    // The window, its chooser and the model's two requests, as the program makes them.
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    QtFileChooser chooser(&window);
    fixture.model->chooseFile();
    fixture.loadSource();
    fixture.model->chooseDestination();
    ASSERT_EQ(fixture.chooser->requests().size(), 2U);

    struct Case {
        const char* name;
        ChooserRequest request;
        bool listsFiles;
    };
    const Case cases[] = {
        {"source", fixture.chooser->requests()[0], true},
        {"destination", fixture.chooser->requests()[1], false},
    };
    for (const Case& c : cases) {
        ChooserRequest request = c.request;
        request.directory = root;
        const std::unique_ptr<QFileDialog> dialog = chooser.createDialog(request);
        EXPECT_EQ(dialog->parentWidget(), &window) << c.name;
        dialog->show();
        const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr) << c.name << ": Qt's own dialog";
        EXPECT_EQ(view->locale().name().toStdString(), "zh_CN") << c.name;
        const QString sub = QStringLiteral("子文件夹");
        const QString wave = QStringLiteral("名字.wav");
        // The model reads the folder on a thread of its own.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !cell(*view, sub, 2).isEmpty() && (!c.listsFiles || !cell(*view, wave, 2).isEmpty()); },
            20000))
            << c.name;
        EXPECT_EQ(cell(*view, sub, 2).toStdString(), windowText::folderType) << c.name;
        EXPECT_EQ(cell(*view, sub, 3).toStdString(), "2024/1/2 10:33") << c.name;
        EXPECT_EQ(cell(*view, sub, 1).toStdString(), "") << c.name << ": a folder has no size";
        if (c.listsFiles) {
            EXPECT_EQ(cell(*view, wave, 1).toStdString(), "3 字节") << c.name;
            EXPECT_EQ(cell(*view, wave, 3).toStdString(), "2024/1/2 10:33") << c.name;
            EXPECT_FALSE(cell(*view, wave, 2).contains(QStringLiteral("audio"), Qt::CaseInsensitive)) << c.name;
        }

        // The file type box holds the whole of each filter.
        const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr) << c.name;
        QStyleOptionComboBox option;
        option.initFrom(types);
        option.editable = types->isEditable();
        option.frame = types->hasFrame();
        const QRect field =
            types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
        for (int i = 0; i < types->count(); ++i) {
            EXPECT_GE(field.width() - 2, types->fontMetrics().horizontalAdvance(types->itemText(i)))
                << c.name << ": " << types->itemText(i).toStdString();
        }

        // The computer's top level: its drive, the file system's root.
        dialog->setDirectoryUrl(QUrl(QStringLiteral("file:")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(*view, QStringLiteral("/"), 2).isEmpty(); }, 20000)) << c.name;
        EXPECT_EQ(cell(*view, QStringLiteral("/"), 2).toStdString(), windowText::driveType) << c.name;
        dialog->close();
    }
}

TEST(AppWindow, HasAnIconOfItsOwnAtTheThemeSizes) {
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
}

TEST(AppWindow, AnOpenRequestReplacesTheLoadedFile) {
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    prepare(fixture, Scene::exported);
    ASSERT_TRUE(fixture.model->result().has_value());
    window.openFile("/media/masters/Reel 2.wav");
    EXPECT_TRUE(fixture.model->isLoading());
    EXPECT_FALSE(fixture.model->result().has_value());
    EXPECT_TRUE(fixture.model->radar().isEmpty());
    fixture.runNextJob();
    EXPECT_EQ(fixture.model->descriptor()->url, std::filesystem::path("/media/masters/Reel 2.wav"));
}

TEST(AppWindow, AnOpenRequestForARelativePathLoadsTheFileInTheWorkingFolder) {
    // `falbrin mix.wav` from a terminal: the window shows the file's folder and full path.
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    window.openFile("takes/../Reel 3.wav");
    fixture.runNextJob();
    ASSERT_TRUE(fixture.model->descriptor().has_value());
    EXPECT_EQ(fixture.model->descriptor()->url,
              std::filesystem::path(QDir::current().absoluteFilePath(QStringLiteral("Reel 3.wav")).toStdString()));
}

}  // namespace
}  // namespace falbrin::app

namespace falbrin::app {
namespace {

// Ctrl+E, and while the folder chooser is open another file arrives: the export, which writes the
// file shown when it was asked for, finishes under that file's name.
TEST(AppWindow, AFileArrivingWhileTheFolderChooserIsOpenIsNotTaken) {
    enum class Arrival { handOver, drop };
    for (const Arrival arrival : {Arrival::handOver, Arrival::drop}) {
        SCOPED_TRACE(arrival == Arrival::handOver ? "hand-over" : "drop");
        ModelFixture fixture;
        AppWindow window(*fixture.model, *fixture.settings);
        window.show();
        QApplication::processEvents();
        fixture.loadSource();
        fixture.finishAnalysis();
        fixture.model->selectPane(SplitPane::channels);
        const std::string shown = std::filesystem::path(fixture.source.path).filename().string();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/masters/other.wav"))});
        fixture.chooser->whileOpen = [&] {
            if (arrival == Arrival::handOver) {
                window.openFile("/media/masters/other.wav");
            } else {
                const QPoint middle = window.rect().center();
                QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&window, &enter);
                QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&window, &drop);
                EXPECT_FALSE(drop.isAccepted());
            }
            fixture.executor->drainMain();
        };
        fixture.chooser->answer(std::filesystem::path("/media/exports"));
        window.exportAction().trigger();
        fixture.chooser->whileOpen = nullptr;
        fixture.finishExport();
        fixture.model->selectPane(SplitPane::channels);  // where a file taken meanwhile would show

        ASSERT_NE(window.mainView().channelPanel(), nullptr);
        EXPECT_EQ(window.mainView().channelPanel()->source().title().text().toStdString(), shown);
        EXPECT_EQ(window.mainView().footer().noticeLabel().text().toStdString(), windowText::exported);
        EXPECT_TRUE(window.mainView().footer().revealKey().isVisible());
        ASSERT_TRUE(fixture.model->result());
        EXPECT_EQ(fixture.model->result()->directory.filename(),
                  std::filesystem::path(fixture.source.path).stem().string() + "_stems");
    }
}

TEST(AppWindow, TakesDropsOverTheMenuBarToo) {
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    window.show();
    QApplication::processEvents();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/masters/top.wav"))});
    const QPoint overMenu(40, window.menuBar()->height() / 2);
    QDragEnterEvent enter(overMenu, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(window.mainView().dropTarget());
    QDropEvent drop(QPointF(overMenu), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(window.mainView().dropTarget());
    fixture.executor->drainMain();
    EXPECT_TRUE(fixture.model->isLoading());
}

}  // namespace
}  // namespace falbrin::app
