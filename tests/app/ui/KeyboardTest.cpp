// SPDX-License-Identifier: MIT
// Keyboard use of the window: where the focus starts, the order Tab visits the controls in, and
// the ring that shows which control Space would act on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "ChannelPanel.hpp"
#include "DeviceButton.hpp"
#include "FileRadarPanel.hpp"
#include "Footer.hpp"
#include "OrderSelector.hpp"
#include "RadarPlot.hpp"
#include "SceneFixture.hpp"
#include "SourcePane.hpp"
#include "WidgetTesting.hpp"
#include "Widgets.hpp"
#include "WindowTexts.hpp"

namespace falbrin::app {
namespace {

using testing::ModelFixture;
using testing::pixel;
using testing::prepare;
using testing::render;
using testing::rgb;
using testing::Scene;
using testing::SceneWindow;

/// Makes the window the active one, as a click on it would; bounded by Qt's own five seconds.
void activate(SceneWindow& window) {
    window.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.view));
}

/// The controls Tab visits from where the focus is, until it comes back round (at most `limit`).
std::vector<QWidget*> tabRound(int limit = 30) {
    std::vector<QWidget*> visited;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!visited.empty() && focused == visited.front()) {
            break;
        }
        visited.push_back(focused);
    }
    return visited;
}

std::vector<std::string> names(const std::vector<QWidget*>& widgets) {
    std::vector<std::string> result;
    for (QWidget* widget : widgets) {
        const QString name =
            widget->accessibleName().isEmpty() ? widget->property("text").toString() : widget->accessibleName();
        result.push_back(name.toStdString());
    }
    return result;
}

TEST(Keyboard, TheWindowOpensWithNoKeyFocusedSoSpaceDoesNothing) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    SceneWindow window(fixture);
    activate(window);
    EXPECT_EQ(QApplication::focusWidget(), &window.view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(fixture.chooser->requests().empty());
    EXPECT_EQ(fixture.model->pane(), SplitPane::channels);
}

TEST(Keyboard, TabVisitsThePaneBeforeTheFooterInTheOrderOfTheirLayout) {
    struct Case {
        const char* name;
        Scene scene;
        bool switchPanesFirst;  // rebuild the pane twice, so it joins the focus chain afresh
        std::vector<std::string> expected;
    };
    namespace text = windowText;
#if defined(Q_OS_MACOS)
    const std::string& reveal = text::revealInFinder;
#else
    const std::string& reveal = text::revealInFileManager;
#endif
    const std::vector<std::string> channels{
        text::removeFile, text::changeKey, "03:25.000", "48 kHz",           "24-bit PCM",    "6 ch",
        text::automatic,  "SMPTE",         "Film",      text::channelsPane, text::radarPane, text::exportKey};
    const Case cases[] = {
        {"channels pane", Scene::loaded, false, channels},
        {"channels pane after switching panes", Scene::loaded, true, channels},
        {"radar pane of an exported file",
         Scene::exported,
         false,
         {text::scaleKey, text::chooseFileKey, "-22.6", "7.2", text::channelsPane, text::radarPane, reveal,
          text::exportKey}},
        {"radar pane of a failed analysis",
         Scene::analysisFailed,
         false,
         {text::retry, text::scaleKey, text::chooseFileKey, "—", "—", text::channelsPane, text::radarPane,
          text::exportKey}},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        prepare(fixture, c.scene);
        const std::optional<SplitPane> pane =
            c.scene == Scene::analysisFailed ? std::optional<SplitPane>(SplitPane::radar) : std::nullopt;
        SceneWindow window(fixture, pane);
        if (c.switchPanesFirst) {
            fixture.model->selectPane(SplitPane::radar);
            fixture.model->selectPane(SplitPane::channels);
            QApplication::processEvents();
        }
        activate(window);
        EXPECT_EQ(names(tabRound()), c.expected) << c.name;
    }
}

/// A control that has the focus, by whatever route, shows the ring: dark pixels just inside its
/// left and right edges that are not there without the focus. A selectable text draws its ring
/// around the cell it sits in.
void expectRingExactlyWhileFocused(SceneWindow& window, QWidget& control, const std::string& name) {
    control.setFocus(Qt::ActiveWindowFocusReason);  // the route that used to leave no ring
    ASSERT_TRUE(control.hasFocus()) << name;
    auto* text = qobject_cast<Label*>(&control);
    QWidget& ringed = text != nullptr ? *control.parentWidget() : control;
    const QImage focused = render(ringed);
    const int middle = focused.height() / 2;
    EXPECT_EQ(pixel(focused, 1, middle), rgb(Ink::text)) << name;
    EXPECT_EQ(pixel(focused, focused.width() - 2, middle), rgb(Ink::text)) << name;
    EXPECT_EQ(pixel(focused, focused.width() / 2, 1), rgb(Ink::text)) << name;

    window.view.setFocus();
    const QImage plain = render(ringed);
    EXPECT_NE(pixel(plain, 1, middle), rgb(Ink::text)) << name << " without the focus";
}

TEST(Keyboard, EveryControlThatTakesTheFocusShowsIt) {
    for (const Scene scene :
         {Scene::loaded, Scene::exported, Scene::analysisFailed, Scene::importFailed, Scene::exporting}) {
        for (const SplitPane pane : allSplitPanes) {
            ModelFixture fixture;
            prepare(fixture, scene);
            SceneWindow window(fixture, pane);
            activate(window);
            int controls = 0;
            for (QWidget* widget : window.view.findChildren<QWidget*>()) {
                if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible() && widget->isEnabled()) {
                    ++controls;
                    expectRingExactlyWhileFocused(
                        window, *widget,
                        names({widget}).front() + " in scene " + std::to_string(static_cast<int>(scene)));
                }
            }
            EXPECT_GE(controls, 3);
        }
    }
}

TEST(Keyboard, TheFocusPassesBetweenTheExportAndCancelKeys) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);
    SceneWindow window(fixture, SplitPane::channels);
    activate(window);
    window.footer().exportKey().setFocus(Qt::TabFocusReason);
    fixture.chooser->answer(std::filesystem::path("/media/exports"));
    QTest::keyClick(&window.footer().exportKey(), Qt::Key_Space);
    ASSERT_TRUE(fixture.model->isExporting());
    EXPECT_TRUE(window.footer().cancelKey().hasFocus());
    fixture.finishExport();
    EXPECT_TRUE(window.footer().exportKey().hasFocus());
}

}  // namespace
}  // namespace falbrin::app
