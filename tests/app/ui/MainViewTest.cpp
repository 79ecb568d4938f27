// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "ChannelPanel.hpp"
#include "FileRadarPanel.hpp"
#include "MainView.hpp"
#include "SceneFixture.hpp"
#include "SourcePane.hpp"
#include "WidgetTesting.hpp"
#include "Widgets.hpp"

namespace falbrin::app {
namespace {

using testing::ModelFixture;
using testing::pixel;
using testing::prepare;
using testing::render;
using testing::rgb;
using testing::Scene;

std::unique_ptr<QMimeData> files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << (path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

/// The window with the drag-and-drop events a file manager would send it.
struct Window : testing::SceneWindow {
    explicit Window(ModelFixture& fixture) : SceneWindow(fixture) {}
    bool enter(const QMimeData& data) {
        QDragEnterEvent event(QPoint(200, 100), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    void leave() {
        QDragLeaveEvent event;
        QApplication::sendEvent(&view, &event);
    }
    bool drop(const QMimeData& data) {
        QDropEvent event(QPointF(200, 100), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
};

TEST(MainView, AcceptsOnlyDragsThatCarryFiles) {
    ModelFixture fixture;
    Window window(fixture);
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("/media/masters/a.wav"));
    EXPECT_FALSE(window.enter(*text));
    EXPECT_FALSE(window.view.dropTarget());
    EXPECT_FALSE(window.enter(*files({QStringLiteral("https://example.com/a.wav")})));
    EXPECT_FALSE(window.view.dropTarget());

    EXPECT_TRUE(window.enter(*files({QStringLiteral("/media/masters/a.wav")})));
    EXPECT_TRUE(window.view.dropTarget());
    EXPECT_TRUE(window.view.channelPanel()->source().isHighlighted());
    window.leave();
    EXPECT_FALSE(window.view.dropTarget());
    EXPECT_FALSE(window.view.channelPanel()->source().isHighlighted());
}

TEST(MainView, HoverWhileLoadingSetsTheFlagButTheSourcePaneStaysPlain) {
    ModelFixture fixture;
    prepare(fixture, Scene::loading);
    Window window(fixture);
    EXPECT_TRUE(window.enter(*files({QStringLiteral("/media/masters/b.wav")})));
    EXPECT_TRUE(window.view.dropTarget());
    EXPECT_FALSE(window.view.channelPanel()->source().isHighlighted());
}

TEST(MainView, TheRadarPaneOutlinesAHoveringDragInAnyState) {
    ModelFixture fixture;
    prepare(fixture, Scene::exporting);
    fixture.model->selectPane(SplitPane::radar);
    Window window(fixture);
    QApplication::processEvents();
    ASSERT_NE(window.view.radarDropOutline(), nullptr);
    EXPECT_EQ(window.view.radarDropOutline()->outlineColor().alpha(), 0);
    window.enter(*files({QStringLiteral("/media/masters/b.wav")}));
    EXPECT_EQ(window.view.radarDropOutline()->outlineColor(), QColor(Ink::selection));
    EXPECT_EQ(window.view.radarDropOutline()->outlineWidth(), 2);
    const QImage image = render(window.view);
    EXPECT_EQ(pixel(image, 0, 0), rgb(Ink::selection));
    EXPECT_EQ(pixel(image, 1, 100), rgb(Ink::selection));
    EXPECT_EQ(pixel(image, 2, 100), rgb(Ink::surface));
}

TEST(MainView, DropsHandTheItemsToTheModelAndReportItsAnswer) {
    ModelFixture fixture;
    Window window(fixture);
    const auto two = files({QStringLiteral("/media/masters/first.wav"), QStringLiteral("/media/masters/second.wav")});
    window.enter(*two);
    EXPECT_TRUE(window.drop(*two));
    EXPECT_FALSE(window.view.dropTarget());
    fixture.executor->drainMain();  // the item's answer reaches the model through the main thread
    EXPECT_TRUE(fixture.model->isLoading());
    fixture.runNextJob();
    ASSERT_TRUE(fixture.model->descriptor().has_value());
    EXPECT_EQ(fixture.model->descriptor()->url, std::filesystem::path("/media/masters/first.wav"));
}

TEST(MainView, ADropTheModelRefusesIsAnsweredAsRefused) {
    ModelFixture fixture;
    prepare(fixture, Scene::exporting);
    Window window(fixture);
    const auto one = files({QStringLiteral("/media/masters/other.wav")});
    window.enter(*one);
    EXPECT_FALSE(window.drop(*one));
    EXPECT_FALSE(window.view.dropTarget());
    EXPECT_EQ(fixture.model->descriptor()->url, std::filesystem::path(fixture.source.path));
}

TEST(MainView, CannotBeSmallerThanItsContent) {
    ModelFixture fixture;
    Window window(fixture);
    EXPECT_EQ(window.view.minimumSize(), QSize(480, 248));
    window.view.resize(300, 100);
    EXPECT_EQ(window.view.size(), QSize(480, 248));
}

TEST(MainView, RebuildsTheRadarPaneEachTimeItIsShown) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyAutomatic);
    Window window(fixture);
    ASSERT_NE(window.view.radarPanel(), nullptr);
    const QPointer<QWidget> first = window.view.radarPanel();
    fixture.model->selectPane(SplitPane::channels);
    ASSERT_NE(window.view.channelPanel(), nullptr);
    fixture.model->selectPane(SplitPane::radar);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(window.view.radarPanel(), nullptr);
}

}  // namespace
}  // namespace falbrin::app
