// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "DeviceButton.hpp"
#include "DiscLayout.hpp"
#include "FileRadarPanel.hpp"
#include "MainView.hpp"
#include "QtSettingsStore.hpp"
#include "RadarDisc.hpp"
#include "RadarPlot.hpp"
#include "SceneFixture.hpp"
#include "WidgetTesting.hpp"
#include "Widgets.hpp"
#include "WindowTexts.hpp"
#include "falbrin/app/LoudnessReport.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin::app {
namespace {

using testing::makeReport;
using testing::ModelFixture;
using testing::prepare;
using testing::Scene;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/// The radar pane over the fixture's model, picked as a click on its key would.
struct Pane : testing::SceneWindow {
    explicit Pane(ModelFixture& fixture, SettingsStore* store = nullptr)
        : SceneWindow(fixture, SplitPane::radar, store) {}
    [[nodiscard]] FileRadarPanel& panel() const { return radar(); }
    /// Moves the pointer over the plot to `fraction` of the radius in the direction of `column`.
    void hover(int column, double fraction = 0.5) const {
        RadarPlot& plot = panel().plot();
        const DiscLayout layout = DiscLayout::fitting(QSizeF(plot.size()));
        const double angle = (column + 0.5) * 2 * std::numbers::pi / 360;
        const QPointF point(layout.centre.x() + fraction * layout.radius * std::sin(angle),
                            layout.centre.y() - fraction * layout.radius * std::cos(angle));
        QMouseEvent move(QEvent::MouseMove, point, plot.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
    }
};

TEST(RadarPane, ShowsTheStateOfTheAnalysisWithoutAReport) {
    struct Case {
        const char* name;
        Scene scene;
        std::string text;
        bool bar;
        std::optional<std::string> key;  // none: no key
    };
    const Case cases[] = {
        {"analysing", Scene::loaded, windowText::analysing(0), true, std::nullopt},
        // The analysis's own failure, as the core tells it.
        {"failed", Scene::analysisFailed, std::string(messageText(Message::radarIncomplete)), false, windowText::retry},
        {"needs order", Scene::awaitingOrder, windowText::awaitingOrder, false, windowText::chooseOrder},
        {"empty", Scene::empty, windowText::awaitingImport, false, std::nullopt},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        prepare(fixture, c.scene);
        const Pane pane(fixture);
        FileRadarPanel& panel = pane.panel();
        EXPECT_EQ(panel.stateText().text().toStdString(), c.text) << c.name;
        EXPECT_EQ(panel.progressBar().isVisible(), c.bar) << c.name;
        EXPECT_EQ(panel.stateKey().isVisible(), c.key.has_value()) << c.name;
        if (c.key) {
            EXPECT_EQ(panel.stateKey().text().toStdString(), *c.key) << c.name;
        }
        EXPECT_FALSE(panel.disc().isVisible()) << c.name;
        EXPECT_EQ(panel.integratedValue().text().toStdString(), "—") << c.name;
        EXPECT_EQ(panel.rangeValue().text().toStdString(), "—") << c.name;
        EXPECT_EQ(panel.momentaryValue().text().toStdString(), "—") << c.name;
        EXPECT_EQ(panel.fileName().text().toStdString(),
                  fixture.model->descriptor() ? std::string("Reel 1 mix.wav") : windowText::noFile)
            << c.name;
    }
}

TEST(RadarPane, RetryRestartsAFailedAnalysis) {
    ModelFixture fixture;
    prepare(fixture, Scene::analysisFailed);
    const Pane pane(fixture);
    ASSERT_TRUE(fixture.model->radar().isFailed());
    QTest::mouseClick(&pane.panel().stateKey(), Qt::LeftButton);
    EXPECT_EQ(fixture.model->radar().percent(), std::optional<int>(0));
}

TEST(RadarPane, WrapsALongFailureMessageWithEveryLineCentred) {
    ModelFixture fixture;
    fixture.analyseError = "读取音频数据失败（Core Audio -39）。请重新导入文件后再试一次分析。";
    prepare(fixture, Scene::analysisFailed);
    const Pane pane(fixture);
    Label& text = pane.panel().stateText();
    const QRect inPlot(text.mapTo(&pane.panel().plot(), QPoint()), text.size());
    EXPECT_TRUE(pane.panel().plot().rect().contains(inPlot));
    const int lineHeight = QFontMetrics(text.font()).height();
    ASSERT_GE(text.height(), 2 * lineHeight) << "the message needs more than one line at this width";
    EXPECT_GE(text.height(), text.heightForWidth(text.width()));

    // The label holds whole lines, one line height each; the ink of every line sits in the middle.
    const QImage image = testing::render(text);
    const QRgb background = image.pixel(0, 0);
    const double step = QFontMetricsF(text.font()).height();
    const int lines = static_cast<int>(std::lround(text.height() / step));
    for (int line = 0; line < lines; ++line) {
        int left = image.width();
        int right = -1;
        // The middle half of the line's rows: no ink of a neighbouring line reaches there.
        const int top = static_cast<int>(line * step + step / 4);
        for (int y = top; y < static_cast<int>(line * step + 3 * step / 4); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, 0) << "line " << line << " is empty";
        // Within one em: a full-width stop inks only the left of its box.
        EXPECT_NEAR(left, image.width() - 1 - right, step) << "line " << line;
    }
    EXPECT_GE(lines, 2);
}

TEST(RadarPane, ChoosingTheOrderBringsBackTheChannelPanelForGood) {
    ModelFixture fixture;
    prepare(fixture, Scene::awaitingOrder);
    const Pane pane(fixture);
    QTest::mouseClick(&pane.panel().stateKey(), Qt::LeftButton);
    EXPECT_EQ(fixture.model->pane(), SplitPane::channels);
    EXPECT_FALSE(fixture.model->showReportWhenReady());
    fixture.model->setChoice(OrderChoice::smpte);
    fixture.finishAnalysis();
    EXPECT_EQ(fixture.model->pane(), SplitPane::channels);
}

TEST(RadarPane, AFinishedAnalysisBringsTheRadarForwardUnlessAPaneWasPicked) {
    for (const bool picked : {false, true}) {
        ModelFixture fixture;
        const testing::SceneWindow window(fixture);
        prepare(fixture, Scene::loaded);
        if (picked) {
            fixture.model->selectPane(SplitPane::channels);
        }
        fixture.finishAnalysis();
        EXPECT_EQ(fixture.model->pane(), picked ? SplitPane::channels : SplitPane::radar) << picked;
        EXPECT_EQ(window.view.radarPanel() != nullptr, !picked) << picked;
    }
}

TEST(RadarPane, ShowsTheReadingsOfTheReport) {
    ModelFixture fixture;
    FileRadar report = makeReport("A", 205);
    report.integrated = -100;
    report.range.reset();
    report.momentary = -18.44F;
    fixture.report = report;
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    EXPECT_TRUE(pane.panel().disc().isVisible());
    EXPECT_EQ(pane.panel().integratedValue().text().toStdString(), "≤ −100");
    EXPECT_EQ(pane.panel().rangeValue().text().toStdString(), "—");
    EXPECT_EQ(pane.panel().momentaryValue().text().toStdString(), "-18.4 LUFS");
    EXPECT_EQ(pane.panel().rowTitle().text().toStdString(), windowText::wholeLength);
    EXPECT_EQ(pane.panel().rowValue().text().toStdString(), "03:25.0");
    EXPECT_EQ(pane.panel().detailLine().text().toStdString(), windowText::targetAndScale("-23", 6));
    EXPECT_FALSE(pane.panel().shortNote().isVisible());
}

TEST(RadarPane, TheReadingsShowTheStandardsFiguresOnHover) {
    ModelFixture fixture;
    FileRadar report = makeReport("A", 205);
    report.standards.integrated = -22.96F;
    report.standards.range = 5.1F;
    report.standards.truePeak = -0.94F;
    report.standards.momentaryMax = -14.44F;
    report.standards.momentaryMaxAt = 0.4;
    report.standards.truePeakAt = 187.25;
    report.standards.truePeakChannel = Channel::rightSurround;
    fixture.report = report;
    {
        const Pane pane(fixture);
        EXPECT_TRUE(pane.panel().readingsBox().toolTip().isEmpty());  // nothing measured yet
    }
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    const std::string tip = pane.panel().readingsBox().toolTip().toStdString();
    // Under the figures, the default delivery's verdict: -0.9 dBTP is above r128's -1.
    EXPECT_EQ(tip + "\n", standardsReadout(report.standards) + "\n" +
                              windowText::report::deliveryResult("EBU R128", false) +
                              windowText::report::failedCriterion(windowText::report::truePeak, "-0.9 dBTP",
                                                                  windowText::report::upperBound("-1", "dBTP")));
    EXPECT_NE(tip.find(windowText::report::line(windowText::report::integratedLoudness, "-23.0 LUFS")),
              std::string::npos)
        << tip;
    // Under each maximum where it is, the true peak's with its channel; "—" where it was not measured.
    using windowText::report::line;
    EXPECT_NE(
        tip.find(line(windowText::report::momentaryMax, "-14.4 LUFS") +
                 line(windowText::report::momentaryMaxAt, "00:00.400") + line(windowText::report::shortTermMax, "—") +
                 line(windowText::report::shortTermMaxAt, "—") + line(windowText::report::truePeak, "-0.9 dBTP") +
                 line(windowText::report::truePeakAt, windowText::report::truePeakPosition("03:07.250", "RS"))),
        std::string::npos)
        << tip;
    // Both readings show it: they carry no tooltip of their own, so the box's answers for them.
    EXPECT_TRUE(pane.panel().integratedValue().toolTip().isEmpty());
    EXPECT_TRUE(pane.panel().rangeValue().toolTip().isEmpty());
    EXPECT_TRUE(pane.panel().readingsBox().isAncestorOf(&pane.panel().integratedValue()));
    EXPECT_TRUE(pane.panel().readingsBox().isAncestorOf(&pane.panel().rangeValue()));
}

TEST(RadarPane, ShowsTheLengthWithHoursAndNotesAMissingShortTermWindow) {
    ModelFixture fixture;
    fixture.source.frames = static_cast<std::int64_t>(3725.06 * 48000);
    FileRadar report = makeReport("B", 3725.06);
    report.columns.fill(nan);
    fixture.report = report;
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    EXPECT_EQ(pane.panel().rowValue().text().toStdString(), "1:02:05.1");
    EXPECT_TRUE(pane.panel().shortNote().isVisible());
    EXPECT_EQ(pane.panel().shortNote().text().toStdString(), windowText::tooShort);
}

TEST(RadarPane, HoverSelectsTheColumnUnderThePointer) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    for (const int column : {0, 90, 180, 359}) {
        pane.hover(column);
        EXPECT_EQ(pane.panel().column(), std::optional<int>(column));
        EXPECT_EQ(pane.panel().rowTitle().text().toStdString(), windowText::shortTerm);
    }
    pane.hover(45, 0.98);
    EXPECT_EQ(pane.panel().column(), std::optional<int>(45)) << "the meter ring is live";
    pane.hover(45, 0.1);
    EXPECT_EQ(pane.panel().column(), std::nullopt) << "centre hole";
    EXPECT_EQ(pane.panel().rowTitle().text().toStdString(), windowText::wholeLength);
    pane.hover(10, 0.5);
    pane.hover(45, 1.05);
    EXPECT_EQ(pane.panel().column(), std::nullopt) << "outside the disc";
    pane.hover(10, 0.5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&pane.panel().plot(), &leave);
    EXPECT_EQ(pane.panel().column(), std::nullopt) << "pointer left";
}

TEST(RadarPane, HoverShowsTheColumnValueAndItsTimeSpan) {
    struct Case {
        const char* name;
        double seconds;
        int column;
        float value;
        std::string shown;
        const char* span;
    };
    const Case cases[] = {
        {"six minutes", 360, 0, -18.44F, "-18.4 LUFS", "00:00.0 – 00:01.0"},
        {"two minutes", 120, 0, -23.0F, "-23.0 LUFS", "00:00.000 – 00:00.333"},
        {"silent column", 360, 90, -100.0F, "≤ −100 LUFS", "01:30.0 – 01:31.0"},
        {"column without data", 360, 180, nan, windowText::notReady, "03:00.0 – 03:01.0"},
        {"infinite column", 360, 359, std::numeric_limits<float>::infinity(), windowText::notReady,
         "05:59.0 – 06:00.0"},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        fixture.source.frames = static_cast<std::int64_t>(c.seconds * 48000);
        FileRadar report = makeReport("C", c.seconds);
        report.columns[static_cast<std::size_t>(c.column)] = c.value;
        fixture.report = report;
        prepare(fixture, Scene::readyAutomatic);
        const Pane pane(fixture);
        pane.hover(c.column);
        EXPECT_EQ(pane.panel().rowValue().text().toStdString(), c.shown) << c.name;
        EXPECT_EQ(pane.panel().detailLine().text().toStdString(), c.span) << c.name;
    }
}

TEST(RadarPane, ANewReportForgetsTheHoveredColumn) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    pane.hover(12);
    ASSERT_TRUE(pane.panel().column().has_value());
    fixture.report = makeReport("SECOND", 205);
    fixture.model->refreshRadar(true);
    fixture.finishAnalysis();
    EXPECT_EQ(pane.panel().column(), std::nullopt);
}

TEST(RadarPane, SettingsMenuStoresTheChoicesAndClampsAStoredResolution) {
    ModelFixture fixture;
    fixture.settings->setInteger(settingsKeys::fileRadarResolution, 9);
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    EXPECT_EQ(pane.panel().detailLine().text().toStdString(), windowText::targetAndScale("-23", 12));
    ASSERT_TRUE(pane.panel().disc().disc().has_value());
    EXPECT_EQ(pane.panel().disc().disc()->resolution(), 5);

    const auto find = [&](const std::string& menuTitle, const std::string& text) -> QAction* {
        for (QAction* submenu : pane.panel().settingsMenu().actions()) {
            if (submenu->text().toStdString() == menuTitle && submenu->menu() != nullptr) {
                for (QAction* action : submenu->menu()->actions()) {
                    if (action->text().toStdString() == text) {
                        return action;
                    }
                }
            }
        }
        return nullptr;
    };
    QAction* threeLU = find(windowText::scaleMenu, windowText::scaleItem(3));
    ASSERT_NE(threeLU, nullptr);
    threeLU->trigger();
    EXPECT_EQ(fixture.settings->integer(settingsKeys::fileRadarResolution), std::optional<int>(0));
    QAction* twelveLU = find(windowText::scaleMenu, windowText::scaleItem(12));
    ASSERT_NE(twelveLU, nullptr);
    twelveLU->trigger();
    EXPECT_EQ(fixture.settings->integer(settingsKeys::fileRadarResolution), std::optional<int>(5));
    QAction* target = find(windowText::targetMenu, "-16 LUFS");
    ASSERT_NE(target, nullptr);
    target->trigger();
    EXPECT_EQ(fixture.settings->integer(settingsKeys::fileRadarTargetLUFS), std::optional<int>(-16));
    EXPECT_EQ(pane.panel().detailLine().text().toStdString(), windowText::targetAndScale("-16", 12));
    EXPECT_EQ(pane.panel().disc().disc()->target(), -16);
}

TEST(RadarPane, TheDeliveryMenuListsEveryProfileAndChecksTheChosenOne) {
    ModelFixture fixture;
    fixture.model->setDeliveryProfile("r128-s1");  // as restored from the settings
    FileRadar report = makeReport("A", 205);
    report.standards.integrated = -23.1F;
    report.standards.truePeak = -1.5F;
    report.standards.shortTermMax = -16.0F;  // above r128-s1's -18
    fixture.report = report;
    prepare(fixture, Scene::readyAutomatic);
    const Pane pane(fixture);
    QMenu& menu = pane.panel().deliveryMenu();
    ASSERT_NE(menu.menuAction(), nullptr);
    EXPECT_TRUE(pane.panel().settingsMenu().actions().contains(menu.menuAction()));
    EXPECT_EQ(menu.title().toStdString(), windowText::deliveryMenu);

    const auto checkedIs = [&](std::string_view key) {
        const QList<QAction*> items = menu.actions();
        ASSERT_EQ(static_cast<std::size_t>(items.size()), deliveryProfiles().size());
        for (std::size_t i = 0; i < deliveryProfiles().size(); ++i) {
            const DeliveryProfile& profile = deliveryProfiles()[i];
            const QAction* item = items[static_cast<qsizetype>(i)];
            EXPECT_EQ(item->text().toStdString(), profile.name);
            EXPECT_TRUE(item->isCheckable());
            EXPECT_EQ(item->isChecked(), profile.key == key) << profile.key;
        }
    };
    checkedIs("r128-s1");
    const std::string tip = pane.panel().readingsBox().toolTip().toStdString();
    EXPECT_NE(tip.find(windowText::report::deliveryResult("EBU R128 s1", false)), std::string::npos) << tip;

    menu.actions()[0]->trigger();  // EBU R128
    EXPECT_EQ(fixture.model->deliveryProfile().key, "r128");
    EXPECT_EQ(fixture.settings->string(settingsKeys::deliveryProfile), std::optional<std::string>("r128"));
    checkedIs("r128");
    const std::string passing = pane.panel().readingsBox().toolTip().toStdString() + "\n";
    EXPECT_TRUE(passing.ends_with("\n" + windowText::report::deliveryResult("EBU R128", true))) << passing;

    fixture.model->setDeliveryProfile("a85");  // as another view would
    checkedIs("a85");
}

TEST(RadarPane, SettingsSurviveARestart) {
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Falbrin.ini"));
    {
        QtSettingsStore store(file);
        ModelFixture fixture;
        const Pane pane(fixture, &store);
        pane.panel().setTarget(-14);
        pane.panel().setResolution(4);
        store.sync();
    }
    QtSettingsStore reopened(file);
    EXPECT_EQ(reopened.integer(settingsKeys::fileRadarTargetLUFS), std::optional<int>(-14));
    EXPECT_EQ(reopened.integer(settingsKeys::fileRadarResolution), std::optional<int>(4));
    ModelFixture fixture;
    const Pane pane(fixture, &reopened);
    EXPECT_EQ(pane.panel().settings().target, -14);
    EXPECT_EQ(pane.panel().detailLine().text().toStdString(), windowText::targetAndScale("-14", 10));
}

TEST(RadarPane, TheFolderKeyIsDisabledWhileBusy) {
    ModelFixture fixture;
    prepare(fixture, Scene::exporting);
    const Pane pane(fixture);
    EXPECT_FALSE(pane.panel().folderKey().isEnabled());
    EXPECT_EQ(pane.panel().folderKey().sizeHint(), QSize(15 + 16, 25));
}

TEST(RadarDisc, RedrawsOnlyForANewReportTargetOrResolution) {
    RadarDiscView view;
    view.resize(300, 200);
    view.show();
    view.setDisc(RadarDisc(makeReport("ONE", 100), -23, 2));
    QApplication::processEvents();
    view.repaint();
    const int first = view.renderCount();
    EXPECT_EQ(first, 1);
    view.setHoverColumn(10);
    view.repaint();
    view.setDisc(RadarDisc(makeReport("ONE", 100, -30), -23, 2));  // same id: the same picture
    view.repaint();
    EXPECT_EQ(view.renderCount(), first);
    view.setDisc(RadarDisc(makeReport("TWO", 100), -23, 2));
    view.repaint();
    view.setDisc(RadarDisc(makeReport("TWO", 100), -18, 2));
    view.repaint();
    view.setDisc(RadarDisc(makeReport("TWO", 100), -18, 3));
    view.repaint();
    EXPECT_EQ(view.renderCount(), first + 3);
}

TEST(RadarDisc, PlacesTheScaleFiguresByTheDiscSize) {
    const RadarDisc disc(makeReport("F", 100), -23, 2);
    const auto values = [](const std::vector<RadarDisc::Figure>& figures) {
        std::vector<int> result;
        for (const auto& figure : figures) {
            result.push_back(figure.value);
        }
        return result;
    };
    EXPECT_EQ(values(disc.figures(QSizeF(300, 200))), (std::vector<int>{-59, -41, -23, -5}));
    EXPECT_EQ(values(disc.figures(QSizeF(50, 200))), (std::vector<int>{-59, -41, -23, -5}));
    EXPECT_EQ(values(disc.figures(QSizeF(400, 330))).size(), 10U);
    const RadarDisc loud(makeReport("F", 100), -14, 2);
    EXPECT_EQ(values(loud.figures(QSizeF(400, 330))), (std::vector<int>{-50, -44, -38, -32, -26, -20, -14, -8, -2, 4}));

    // r = 83 on 300 × 200: six o'clock figure at r + 11 below the centre, twelve o'clock above it.
    const auto figures = disc.figures(QSizeF(300, 200));
    EXPECT_NEAR(figures[0].position.x(), 150, 1e-9);
    EXPECT_NEAR(figures[0].position.y(), 100 + 94, 1e-9);
    EXPECT_NEAR(figures[2].position.y(), 100 - 94, 1e-9);
    EXPECT_NEAR(figures[1].position.x(), 150 - 94, 1e-9) << "nine o'clock";
    EXPECT_NEAR(figures[3].position.x(), 150 + 94, 1e-9) << "three o'clock";
}

TEST(RadarDisc, DrawsTheScaleAndCentreMarkEvenWhenTheDiscIsTooSmallToPaint) {
    const RadarDisc disc(makeReport("S", 100), -23, 2);
    QImage image(50, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        disc.render(painter, QSizeF(image.size()));
    }
    bool drewSomething = false;
    for (int y = 0; y < image.height() && !drewSomething; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                drewSomething = true;
                break;
            }
        }
    }
    EXPECT_TRUE(drewSomething);
}

}  // namespace
}  // namespace falbrin::app
