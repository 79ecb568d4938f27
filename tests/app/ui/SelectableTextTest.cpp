// SPDX-License-Identifier: MIT
// The two loudness readings and the source's metrics are text a user can select and copy, and
// that assistive technology reads as selectable static text, without looking any different.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include "ChannelPanel.hpp"
#include "FileRadarPanel.hpp"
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

/// The selectable texts of the window in `pane` after a finished analysis, with their texts.
std::vector<Label*> selectableTexts(SceneWindow& window, SplitPane pane) {
    if (pane == SplitPane::radar) {
        return {&window.radar().integratedValue(), &window.radar().rangeValue()};
    }
    std::vector<Label*> metrics;
    for (int i = 0; i < 4; ++i) {
        metrics.push_back(&window.source().metricValue(i));
    }
    return metrics;
}

/// The centre of the gap before `offset`, in the label's coordinates.
QPoint gap(const Label& label, int offset) {
    const QRectF character = label.characterRect(offset);
    return QPointF(character.left(), character.center().y()).toPoint();
}

TEST(SelectableText, TheReadingsAndTheMetricsAreSelectableAndLookAsBefore) {
    for (const SplitPane pane : allSplitPanes) {
        ModelFixture fixture;
        prepare(fixture, Scene::readyAutomatic);
        SceneWindow window(fixture, pane);
        const QImage selectable = render(window.view);
        std::vector<Label*> texts = selectableTexts(window, pane);
        for (Label* text : texts) {
            EXPECT_TRUE(text->isSelectable()) << text->text().toStdString();
            text->setSelectable(false);
        }
        EXPECT_EQ(render(window.view), selectable) << "pixel for pixel the plain labels' look";
        for (Label* text : texts) {
            text->setSelectable(true);
        }
    }
}

TEST(SelectableText, DraggingSelectsAndCtrlCCopies) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    SceneWindow window(fixture, SplitPane::channels);
    window.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.view));
    Label& duration = window.source().metricValue(0);
    ASSERT_EQ(duration.text().toStdString(), "03:25.000");

    QTest::mousePress(&duration, Qt::LeftButton, {}, gap(duration, 3));
    // A drag: a move with the left button held.
    QMouseEvent drag(QEvent::MouseMove, QPointF(gap(duration, 8)), duration.mapToGlobal(QPointF(gap(duration, 8))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&duration, &drag);
    QTest::mouseRelease(&duration, Qt::LeftButton, {}, gap(duration, 8));
    EXPECT_EQ(duration.selectedText().toStdString(), "25.00");
    EXPECT_TRUE(duration.hasFocus()) << "a click gives the text the keyboard";

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&duration, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "25.00");

    // The selection shows in the selection colour behind the text, and only there.
    const QImage image = render(duration);
    const QRectF selected = duration.characterRect(3).united(duration.characterRect(7));
    EXPECT_EQ(pixel(image, static_cast<int>(selected.left()) + 1, 1), rgb(Ink::selection));
    EXPECT_NE(pixel(image, static_cast<int>(duration.characterRect(0).center().x()), 1), rgb(Ink::selection));

    QTest::mouseDClick(&duration, Qt::LeftButton, {}, gap(duration, 1));
    EXPECT_EQ(duration.selectedText(), duration.text()) << "a double click takes the whole value";
}

TEST(SelectableText, TheKeyboardSelectsAndTheFocusRingSurroundsTheCell) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);
    SceneWindow window(fixture, SplitPane::radar);
    window.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.view));
    Label& integrated = window.radar().integratedValue();
    ASSERT_EQ(integrated.text().toStdString(), "-22.6");

    integrated.setFocus(Qt::TabFocusReason);
    const QImage ringed = render(*integrated.parentWidget());
    EXPECT_EQ(pixel(ringed, 1, ringed.height() / 2), rgb(Ink::text));
    EXPECT_EQ(pixel(ringed, ringed.width() / 2, 1), rgb(Ink::text));

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* selected;
    };
    const Step steps[] = {
        {Qt::Key_A, Qt::ControlModifier, "-22.6"}, {Qt::Key_Left, Qt::NoModifier, ""},
        {Qt::Key_Right, Qt::ShiftModifier, "-"},   {Qt::Key_Right, Qt::ShiftModifier, "-2"},
        {Qt::Key_End, Qt::ShiftModifier, "-22.6"}, {Qt::Key_Right, Qt::NoModifier, ""},
        {Qt::Key_Left, Qt::ShiftModifier, "6"},    {Qt::Key_Home, Qt::ShiftModifier, "-22.6"},
        {Qt::Key_Space, Qt::NoModifier, "-22.6"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&integrated, step.key, step.modifiers);
        EXPECT_EQ(integrated.selectedText().toStdString(), step.selected)
            << QKeySequence(step.key).toString().toStdString();
    }
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&integrated, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "-22.6");

    window.view.setFocus();
    const QImage plain = render(*integrated.parentWidget());
    EXPECT_NE(pixel(plain, 1, plain.height() / 2), rgb(Ink::text));
}

TEST(SelectableText, TheContextMenuCopiesTheSelectionAndSelectsAll) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    const SceneWindow window(fixture, SplitPane::channels);
    Label& rate = window.source().metricValue(1);
    const std::unique_ptr<QMenu> menu(rate.createContextMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* copy = menu->actions()[0];
    QAction* all = menu->actions()[1];
    EXPECT_EQ(copy->text().toStdString(), windowText::copy);
    EXPECT_EQ(all->text().toStdString(), windowText::selectAll);
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected yet";
    all->trigger();
    EXPECT_EQ(rate.selectedText().toStdString(), "48 kHz");

    const std::unique_ptr<QMenu> again(rate.createContextMenu());
    ASSERT_TRUE(again->actions()[0]->isEnabled());
    QGuiApplication::clipboard()->clear();
    again->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "48 kHz");
}

TEST(SelectableText, AssistiveTechnologyReadsSelectableStaticTextAndMaySelect) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    const SceneWindow window(fixture, SplitPane::channels);
    Label& format = window.source().metricValue(2);
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(&format);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->role(), QAccessible::StaticText) << "not an unnamed filler";
    EXPECT_TRUE(reading->state().selectableText);
    EXPECT_TRUE(reading->state().focusable);
    EXPECT_EQ(reading->text(QAccessible::Name).toStdString(), "24-bit PCM");
    QAccessibleTextInterface* text = reading->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 10);
    EXPECT_EQ(text->text(0, 6).toStdString(), "24-bit");
    EXPECT_EQ(text->text(7, -1).toStdString(), "PCM");
    EXPECT_EQ(text->selectionCount(), 0);

    text->setSelection(0, 7, 10);
    EXPECT_EQ(format.selectedText().toStdString(), "PCM");
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(text->selectionCount(), 1);
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);

    // Geometry in screen coordinates, as a screen reader's magnifier asks for it.
    const QRect third = text->characterRect(3);
    EXPECT_TRUE(QRect(format.mapToGlobal(QPoint()), format.size()).contains(third.center()));
    EXPECT_EQ(text->offsetAtPoint(third.center()), 3);
    EXPECT_EQ(text->offsetAtPoint(format.mapToGlobal(QPoint(-5, -5))), -1);

    // A title is static text too, but not one to select.
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(&window.source().title());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::StaticText);
    EXPECT_FALSE(title->state().selectableText);
}

TEST(SelectableText, ATooltipOnAReadingBoxShowsOverItsSelectableValue) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);
    const SceneWindow window(fixture, SplitPane::radar);
    const QString tip = QStringLiteral("综合响度");
    window.radar().integratedReading().setToolTip(tip);
    Label& value = window.radar().integratedValue();
    const QPoint inside = value.rect().center();
    QHelpEvent help(QEvent::ToolTip, inside, value.mapToGlobal(inside));
    QApplication::sendEvent(&value, &help);
    EXPECT_EQ(QToolTip::text(), tip);
    QToolTip::hideText();
    EXPECT_EQ(window.radar().integratedReading().accessibleName().toStdString(),
              windowText::integratedTitle + " -22.6");
}

}  // namespace
}  // namespace falbrin::app
