// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "DeviceButton.hpp"
#include "ErrorPopover.hpp"
#include "Footer.hpp"
#include "MainView.hpp"
#include "SceneFixture.hpp"
#include "StatusText.hpp"
#include "WidgetTesting.hpp"
#include "Widgets.hpp"
#include "WindowTexts.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin::app {
namespace {

using testing::FakeSource;
using testing::ModelFixture;
using testing::pixel;
using testing::prepare;
using testing::render;
using testing::rgb;
using testing::Scene;
using testing::SceneWindow;

struct StatusCase {
    const char* name;
    Scene setup;
    std::string sentence;
    Symbol symbol;
};

class FooterStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FooterStatus, ShowsTheSentenceAndIconOfTheState) {
    const StatusCase& c = GetParam();
    ModelFixture fixture;
    prepare(fixture, c.setup);
    EXPECT_EQ(notice(*fixture.model).toStdString(), c.sentence);
    EXPECT_EQ(statusSymbol(*fixture.model), c.symbol);

    const SceneWindow window(fixture);
    if (fixture.model->error()) {
        EXPECT_TRUE(window.footer().errorKey().isVisible());
        EXPECT_FALSE(window.footer().noticeLabel().isVisible());
    } else {
        EXPECT_EQ(window.footer().noticeLabel().text().toStdString(), c.sentence);
        EXPECT_EQ(window.footer().noticeLabel().toolTip().toStdString(), c.sentence);
        EXPECT_EQ(window.footer().noticeLabel().symbol(), c.symbol);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, FooterStatus,
    ::testing::Values(
        StatusCase{"NoFile", Scene::empty, windowText::awaitingImport, Symbol::circleDotted},
        StatusCase{"Loading", Scene::loading, windowText::loading, Symbol::clock},
        StatusCase{"Analysing", Scene::analysing, windowText::analysingRadar(42), Symbol::checkmarkCircle},
        StatusCase{"AnalysisFailed", Scene::analysisFailed, windowText::radarUnfinished, Symbol::checkmarkCircle},
        // The inspection's own sentence, as it found the order.
        StatusCase{"ReadyAutomatic", Scene::readyAutomatic, FakeSource().detectionMessage, Symbol::checkmarkCircle},
        StatusCase{"ReadyFilm", Scene::readyFilm, windowText::manualOrder("Film"), Symbol::checkmarkCircle},
        StatusCase{"AwaitingOrder", Scene::awaitingOrder, testing::noWitnessMessage, Symbol::exclamationmarkTriangle},
        StatusCase{"ManualSmpteWhileAnalysing", Scene::awaitingOrderSmpte, windowText::analysingRadar(0),
                   Symbol::checkmarkCircle},
        StatusCase{"Exporting", Scene::exporting, windowText::exporting(0), Symbol::clock},
        StatusCase{"Cancelling", Scene::cancelling, windowText::cancelling, Symbol::clock},
        StatusCase{"Exported", Scene::exported, windowText::exported, Symbol::checkmarkCircleFill},
        StatusCase{"ImportFailed", Scene::importFailed, testing::importFailure, Symbol::circleDotted}),
    [](const ::testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

TEST(Footer, ShowsTheKeysThatFitTheState) {
    struct Case {
        const char* name;
        Scene setup;
        bool reveal;
        bool cancel;
        bool exportEnabled;
    };
    const Case cases[] = {
        {"no file", Scene::empty, false, false, false},
        {"awaiting order", Scene::awaitingOrder, false, false, false},
        {"manual order", Scene::awaitingOrderSmpte, false, false, true},
        {"exporting", Scene::exporting, false, true, false},
        {"cancelling", Scene::cancelling, false, true, false},
        {"exported", Scene::exported, true, false, true},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        prepare(fixture, c.setup);
        const SceneWindow window(fixture);
        Footer& footer = window.footer();
        EXPECT_EQ(footer.revealKey().isVisible(), c.reveal) << c.name;
        EXPECT_EQ(footer.cancelKey().isVisible(), c.cancel) << c.name;
        EXPECT_EQ(footer.exportKey().isVisible(), !c.cancel) << c.name;
        if (!c.cancel) {
            EXPECT_EQ(footer.exportKey().isEnabled(), c.exportEnabled) << c.name;
        }
        EXPECT_TRUE(footer.cancelKey().isEnabled()) << c.name;
    }
}

TEST(Footer, TellsHowManyFilesTheLayoutExportedAndWhyAMonoFileIsNotExported) {
    struct Case {
        Layout layout;
        std::string notice;  // once exported, or for mono as soon as its analysis ends
        bool exportEnabled;
        std::string exportNote;  // the export key's tooltip
    };
    const std::string monoSplit(messageText(Message::monoSplit));
    const std::string monoRead = formatMessage(Message::detectedUnmarked, {layoutName(Layout::mono)});
    const std::vector<Case> cases{
        {Layout::mono, monoRead, false, monoSplit},
        {Layout::stereo, windowText::exportedFiles(2), true, ""},
        {Layout::fivePointOne, windowText::exported, true, ""},
        {Layout::sevenPointOne, windowText::exportedFiles(8), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout.rawValue()));
        ModelFixture fixture;
        fixture.source.layout = c.layout;
        fixture.source.detected = c.layout.presetOrder(OrderPreset::smpte);
        fixture.source.detectionMessage = monoRead;  // shown for mono; the others' notice tells the export
        prepare(fixture, c.layout == Layout::mono ? Scene::readyAutomatic : Scene::exported);
        const SceneWindow window(fixture, SplitPane::channels);
        Footer& footer = window.footer();
        EXPECT_EQ(footer.noticeLabel().text().toStdString(), c.notice);
        EXPECT_EQ(footer.exportKey().isEnabled(), c.exportEnabled);
        EXPECT_EQ(footer.exportKey().toolTip().toStdString(), c.exportNote);
        EXPECT_EQ(footer.exportKey().accessibleDescription().toStdString(), c.exportNote);
        if (c.exportEnabled) {
            QTest::mouseClick(&footer.revealKey(), Qt::LeftButton);
            ASSERT_EQ(fixture.browser->shown().size(), 1U);
            EXPECT_EQ(fixture.browser->shown().front().size(), static_cast<std::size_t>(c.layout.channelCount()));
        }
    }
}

TEST(Footer, KeysCallTheirActions) {
    ModelFixture fixture;
    prepare(fixture, Scene::exported);
    const SceneWindow window(fixture);
    QTest::mouseClick(&window.footer().revealKey(), Qt::LeftButton);
    ASSERT_EQ(fixture.browser->shown().size(), 1U);
    EXPECT_EQ(fixture.browser->shown().front().size(), 6U);

    fixture.chooser->answer(std::filesystem::path("/media/other"));
    QTest::mouseClick(&window.footer().exportKey(), Qt::LeftButton);
    EXPECT_TRUE(fixture.model->isExporting());
    QTest::mouseClick(&window.footer().cancelKey(), Qt::LeftButton);
    EXPECT_EQ(window.footer().noticeLabel().text().toStdString(), windowText::cancelling)
        << "at once, before the split ends";
    fixture.finishExport();
    EXPECT_EQ(fixture.model->error(), std::optional<std::string>(messageText(Message::cancelled)));
}

TEST(Footer, TheRevealKeyNamesThePlatformsFileBrowser) {
    ModelFixture fixture;
    prepare(fixture, Scene::exported);
    const SceneWindow window(fixture);
#if defined(Q_OS_MACOS)
    const std::string& expected = windowText::revealInFinder;
#else
    const std::string& expected = windowText::revealInFileManager;  // no Finder outside macOS
#endif
    EXPECT_EQ(window.footer().revealKey().toolTip().toStdString(), expected);
    EXPECT_EQ(window.footer().revealKey().accessibleName().toStdString(), expected);
}

TEST(Footer, ProgressStripClampsTheProgressAndShowsOnlyWhileExporting) {
    struct Case {
        double progress;
        int amberWidth;  // of 552
    };
    for (const Case c : {Case{-0.2, 0}, Case{0.5, 276}, Case{1.7, 552}}) {
        ModelFixture fixture;
        fixture.exportProgress = c.progress;
        prepare(fixture, Scene::exporting);
        fixture.executor->runBackground(0);
        fixture.executor->runNextMain();  // the progress value only
        ASSERT_TRUE(fixture.model->isExporting());
        const SceneWindow window(fixture);
        const QImage image = render(window.footer());
        if (c.amberWidth > 0) {
            EXPECT_EQ(pixel(image, c.amberWidth - 1, 2), rgb(Ink::active)) << c.progress;
            EXPECT_EQ(pixel(image, c.amberWidth - 1, 0), rgb(Ink::active)) << c.progress;
        }
        if (c.amberWidth < 552) {
            EXPECT_EQ(pixel(image, c.amberWidth + 1, 0), rgb(Ink::edge)) << c.progress;
            EXPECT_EQ(pixel(image, c.amberWidth + 1, 2), rgb(Ink::raised)) << c.progress;
        }
    }
    ModelFixture idle;
    prepare(idle, Scene::exported);
    const SceneWindow window(idle);
    const QImage image = render(window.footer());
    EXPECT_EQ(pixel(image, 100, 0), rgb(Ink::edge));
    EXPECT_EQ(pixel(image, 100, 2), rgb(Ink::raised));
}

TEST(Footer, PaneKeysSwitchPanesAndWithdrawTheJumpToTheRadar) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    const SceneWindow window(fixture);
    ASSERT_TRUE(fixture.model->showReportWhenReady());
    QTest::mouseClick(&window.footer().paneKey(SplitPane::radar), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(fixture.model->pane(), SplitPane::radar);
    EXPECT_FALSE(fixture.model->showReportWhenReady());
    EXPECT_TRUE(window.footer().paneKey(SplitPane::radar).isChecked());
    EXPECT_FALSE(window.footer().paneKey(SplitPane::channels).isChecked());
    QApplication::processEvents();
    EXPECT_NE(window.view.radarPanel(), nullptr);
    EXPECT_EQ(window.view.channelPanel(), nullptr);

    const QImage image = render(window.footer().paneKey(SplitPane::radar));
    EXPECT_EQ(image.size(), QSize(39, 23));
    EXPECT_EQ(pixel(image, 1, 1), rgb(Ink::selection));
    EXPECT_EQ(pixel(render(window.footer().paneKey(SplitPane::channels)), 1, 1), rgb(Ink::raised));
}

TEST(Footer, ThePaneSwitchHasOneKeyPerPaneInTheOrderOfThePaneList) {
    ModelFixture fixture;
    const SceneWindow window(fixture);
    const std::array<std::string, allSplitPanes.size()> titles{windowText::channelsPane, windowText::radarPane};
    int left = -1;
    for (std::size_t i = 0; i < allSplitPanes.size(); ++i) {
        QAbstractButton& key = window.footer().paneKey(allSplitPanes[i]);
        EXPECT_EQ(key.text().toStdString(), titles[i]);
        EXPECT_EQ(key.size(), QSize(39, 23));
        const int x = key.mapTo(&window.footer(), QPoint()).x();
        EXPECT_EQ(x, left < 0 ? 11 : left + 40) << "1 apart, inside a 1-wide frame from the padding";
        left = x;
    }
    EXPECT_EQ(window.footer().paneKey(SplitPane::channels).parentWidget()->size(), QSize(81, 25));
}

TEST(Footer, ClickingTheRadarKeyInTheRadarPaneStillWithdrawsTheJump) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);  // the finished analysis brought the radar forward
    ASSERT_EQ(fixture.model->pane(), SplitPane::radar);
    ASSERT_TRUE(fixture.model->showReportWhenReady());
    const SceneWindow window(fixture);
    QTest::mouseClick(&window.footer().paneKey(SplitPane::radar), Qt::LeftButton);
    EXPECT_FALSE(fixture.model->showReportWhenReady());
}

TEST(Footer, TheErrorKeyOpensAPopoverWithTheWholeMessage) {
    ModelFixture fixture;
    const std::string message(400, 'x');
    fixture.inspectError = "读取失败：" + message;
    fixture.loadSource();
    const SceneWindow window(fixture);
    Footer& footer = window.footer();
    ASSERT_TRUE(footer.errorKey().isVisible());
    EXPECT_EQ(footer.errorKey().toolTip().toStdString(), *fixture.inspectError);
    EXPECT_EQ(footer.popover(), nullptr);

    QTest::mouseClick(&footer.errorKey(), Qt::LeftButton);
    EXPECT_TRUE(window.view.showError());
    ASSERT_NE(footer.popover(), nullptr);
    EXPECT_EQ(footer.popover()->text().toStdString(), *fixture.inspectError);
    EXPECT_EQ(footer.popover()->width(), 320);
    EXPECT_LE(footer.popover()->geometry().bottom(), footer.errorKey().mapToGlobal(QPoint(0, 0)).y());

    footer.popover()->close();
    EXPECT_FALSE(window.view.showError());
}

TEST(Footer, ThePopoverShowsTheWholeMessageAndScrollsOnlyBeyondItsHeight) {
    struct Case {
        const char* name;
        std::string message;
        bool scrolls;
    };
    const std::string sentence = "无法写入导出位置“/media/exports/Reel 1 mix_stems”：磁盘已满，请清理空间后重试。";
    std::string paragraph;
    std::string book;
    for (int i = 0; i < 4; ++i) {
        paragraph += sentence;
    }
    for (int i = 0; i < 40; ++i) {
        book += sentence;
    }
    const Case cases[] = {
        {"one line", "不是 WAV 文件。", false},
        {"a paragraph", paragraph, false},
        {"one word longer than a line", "/media/" + std::string(400, 'x') + ".wav", false},
        {"longer than the popover's height", book, true},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        fixture.inspectError = c.message;
        prepare(fixture, Scene::importFailed);
        SceneWindow window(fixture);
        window.view.move(0, 560 - window.view.height());  // room above for the tallest popover
        window.view.setShowError(true);
        ErrorPopover* popover = window.footer().popover();
        ASSERT_NE(popover, nullptr) << c.name;
        const QTextEdit& text = popover->textView();
        EXPECT_EQ(popover->text().toStdString(), c.message) << c.name;
        EXPECT_LE(text.document()->idealWidth(), text.viewport()->width()) << c.name << ": wraps inside the box";
        EXPECT_EQ(popover->width(), 320) << c.name;
        const int lineHeight = QFontMetrics(text.font()).lineSpacing();
        if (c.scrolls) {
            EXPECT_EQ(text.height(), ErrorPopover::maximumTextHeight) << c.name;
            EXPECT_GT(text.verticalScrollBar()->maximum(), 0) << c.name;
        } else {
            EXPECT_EQ(text.verticalScrollBar()->maximum(), 0) << c.name << ": nothing hidden";
            EXPECT_GE(text.viewport()->height(), text.document()->size().height()) << c.name;
        }
        if (c.message.size() > 200) {
            EXPECT_GT(text.height(), 3 * lineHeight) << c.name << ": more than three lines";
        }
        window.view.setShowError(false);
    }
}

TEST(Footer, ThePopoverStaysInsideTheWindow) {
    // Centred over a short message's key, near the window's left edge, the popover would reach
    // past that edge; it keeps inside the window, its arrow still at the key.
    struct Case {
        const char* name;
        std::string message;
    };
    const Case messages[] = {
        {"short", "不是 WAV 文件。"},
        {"long", "不是 WAV 文件：找不到 RIFF、RF64 或 BW64 文件头，也不是 RIFX。请选择六声道 5.1 WAV 母带。"},
    };
    const QPoint positions[] = {{0, 300}, {100, 300}, {230, 320}};
    for (const Case& c : messages) {
        for (const QPoint& position : positions) {
            ModelFixture fixture;
            fixture.inspectError = c.message;
            prepare(fixture, Scene::importFailed);
            SceneWindow window(fixture);
            window.view.move(position);
            QApplication::processEvents();
            window.view.setShowError(true);
            ErrorPopover* popover = window.footer().popover();
            const std::string where =
                std::string(c.name) + " at " + std::to_string(position.x()) + ", " + std::to_string(position.y());
            ASSERT_NE(popover, nullptr) << where;
            const QRect inside(window.view.mapToGlobal(QPoint(0, 0)), window.view.size());
            EXPECT_TRUE(inside.contains(popover->geometry()))
                << where << ": " << popover->geometry().x() << ", " << popover->geometry().y() << " "
                << popover->width() << " × " << popover->height() << " in " << inside.x() << ", " << inside.y() << " "
                << inside.width() << " × " << inside.height();
            const QAbstractButton& key = window.footer().errorKey();
            const int keyMiddle = key.mapToGlobal(QPoint(key.width() / 2, 0)).x();
            EXPECT_GE(keyMiddle, popover->geometry().left() + 2 * ErrorPopover::arrowHeight) << where;
            EXPECT_LE(keyMiddle, popover->geometry().right() - 2 * ErrorPopover::arrowHeight) << where;
            window.view.setShowError(false);
        }
    }
}

TEST(Footer, ThePopoverPaintsItsArrowBandOpaqueWithTheWindowBeneath) {
    ModelFixture fixture;
    prepare(fixture, Scene::importFailed);
    SceneWindow window(fixture);
    window.view.move(0, 300);
    window.view.setShowError(true);
    ErrorPopover* popover = window.footer().popover();
    ASSERT_NE(popover, nullptr);
    const QImage image = render(*popover);
    const QImage beneath = render(window.view);
    const int top = image.height() - ErrorPopover::arrowHeight;
    int matching = 0;
    for (int y = top; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 255) << "unpainted at " << x << ", " << y;
            const QPoint inView = window.view.mapFromGlobal(popover->mapToGlobal(QPoint(x, y)));
            if (beneath.rect().contains(inView) && pixel(image, x, y) == pixel(beneath, inView.x(), inView.y())) {
                ++matching;
            }
        }
    }
    // Beside the arrow the band shows the window as it was: all but the arrow's own pixels.
    EXPECT_GE(matching,
              image.width() * ErrorPopover::arrowHeight - 2 * ErrorPopover::arrowHeight * ErrorPopover::arrowHeight);
}

TEST(Footer, ThePopoverClosesWhenTheErrorIsCleared) {
    ModelFixture fixture;
    prepare(fixture, Scene::importFailed);
    SceneWindow window(fixture);
    window.view.setShowError(true);
    ASSERT_NE(window.footer().popover(), nullptr);
    fixture.model->clear();
    QApplication::processEvents();
    EXPECT_FALSE(window.view.showError());
    EXPECT_TRUE(window.footer().popover() == nullptr || !window.footer().popover()->isVisible());
}

}  // namespace
}  // namespace falbrin::app
