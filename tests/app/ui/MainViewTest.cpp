// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "ChannelPanel.hpp"
#include "FileRadarPanel.hpp"
#include "Footer.hpp"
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
    explicit Window(ModelFixture& fixture, std::optional<SplitPane> pane = std::nullopt) : SceneWindow(fixture, pane) {}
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

/// The rows, top and bottom, that hold any of `label`'s ink when it is painted at `scale` device
/// pixels per logical pixel, counted in device pixels; an empty pair without ink.
std::pair<int, int> inkRows(Label& label, int scale) {
    QImage image(label.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

TEST(MainView, ChineseFileNamesKeepTheirUnderscoresAndDescendersAtEveryScale) {
    // A name in Chinese is drawn partly by the fallback CJK font, whose line is deeper than the
    // interface font's: the one-line labels that show it must hold all of its ink.
    struct Case {
        const char* name;
        std::function<Label&(const Window&)> label;
        SplitPane pane;
    };
    const Case places[] = {
        {"radar file name", [](const Window& w) -> Label& { return w.radar().fileName(); }, SplitPane::radar},
        {"source title", [](const Window& w) -> Label& { return w.source().title(); }, SplitPane::channels},
        {"source folder", [](const Window& w) -> Label& { return w.source().folder(); }, SplitPane::channels},
    };
    const char* const paths[] = {"/media/素材_gjpq/名字 gjpq.wav", "/media/素材 gjpq/名字_gjpq.wav"};
    for (const Case& c : places) {
        for (const char* path : paths) {
            for (const int scale : {1, 2}) {
                ModelFixture fixture;
                fixture.source.path = path;
                prepare(fixture, Scene::loaded);
                const Window window(fixture, c.pane);
                Label& label = c.label(window);
                const std::string where = std::string(c.name) + ", " + path + ", scale " + std::to_string(scale);
                ASSERT_TRUE(label.isVisible()) << where;
                ASSERT_TRUE(label.text().contains(QStringLiteral("gjpq"))) << where;
                // The same text with room to spare above and below shows the whole of its ink.
                Label unclipped(label.font(), label.color());
                unclipped.setElideMode(Qt::ElideMiddle);
                unclipped.setText(label.text());
                unclipped.resize(label.width(), label.height() + 40);
                const auto [top, bottom] = inkRows(label, scale);
                const auto [wholeTop, wholeBottom] = inkRows(unclipped, scale);
                ASSERT_GE(wholeTop, 0) << where;
                EXPECT_EQ(bottom - top, wholeBottom - wholeTop) << where << ": ink cut off";
            }
        }
    }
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

// ---- Which parts a change redraws ------------------------------------------------------------------

const QString untouched = QStringLiteral("untouched by the refresh");

/// One label each part rewrites whenever it refreshes, marked so that a refresh shows.
struct RefreshMarks {
    explicit RefreshMarks(const testing::SceneWindow& window) : window_(window) {
        pane().setText(untouched);
        window_.footer().noticeLabel().setText(untouched);
    }
    [[nodiscard]] bool paneRefreshed() const { return pane().text() != untouched; }
    [[nodiscard]] bool footerRefreshed() const { return window_.footer().noticeLabel().text() != untouched; }

private:
    [[nodiscard]] Label& pane() const {
        return window_.view.channelPanel() != nullptr ? window_.source().title() : window_.radar().fileName();
    }
    const testing::SceneWindow& window_;
};

struct Tick {
    const char* what;
    Scene scene;
    SplitPane pane;
    bool paneRedrawn;  // the footer shows every property, so it is always redrawn
};

TEST(MainView, APartIsRedrawnOnlyForTheProgressItShows) {
    const Tick ticks[] = {
        {"export progress, channels pane", Scene::exporting, SplitPane::channels, false},
        {"export progress, radar pane", Scene::exporting, SplitPane::radar, false},
        {"analysis percent, channels pane", Scene::loaded, SplitPane::channels, false},
        {"analysis percent, radar pane", Scene::loaded, SplitPane::radar, true},
    };
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.what);
        ModelFixture fixture;
        prepare(fixture, tick.scene);
        Window window(fixture, tick.pane);
        const RefreshMarks marks(window);
        fixture.executor->runBackground(0);
        ASSERT_TRUE(fixture.executor->runNextMain());  // the progress, not yet the outcome
        EXPECT_EQ(marks.paneRefreshed(), tick.paneRedrawn);
        EXPECT_TRUE(marks.footerRefreshed());
    }
}

/// What a window shows beyond its pixels, widget by widget in creation order: kind, place,
/// enabling, texts, tool tips, accessible names, checked keys. A hidden widget shows nothing, so
/// only that it is hidden counts.
std::vector<std::string> description(const QWidget& widget, const std::string& path = "view") {
    QString line = QString::fromStdString(path) + QLatin1Char(' ') + QLatin1String(widget.metaObject()->className());
    if (widget.isHidden()) {
        return {(line + QStringLiteral(" hidden")).toStdString()};
    }
    const QRect g = widget.geometry();
    line += QStringLiteral(" %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    line += widget.isEnabled() ? QString() : QStringLiteral(" disabled");
    line += QStringLiteral(" tip=") + widget.toolTip() + QStringLiteral(" name=") + widget.accessibleName();
    if (const auto* label = qobject_cast<const Label*>(&widget)) {
        line += QStringLiteral(" text=") + label->text() + QStringLiteral(" colour=") + label->color().name();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        line += QStringLiteral(" text=") + button->text() + (button->isChecked() ? QStringLiteral(" on") : QString());
    }
    std::vector<std::string> lines{line.toStdString()};
    int index = 0;
    for (const QObject* child : widget.children()) {
        const auto* part = qobject_cast<const QWidget*>(child);
        if (part != nullptr && !part->isWindow()) {
            const std::vector<std::string> below = description(*part, path + "/" + std::to_string(index++));
            lines.insert(lines.end(), below.begin(), below.end());
        }
    }
    return lines;
}

/// The lines where `shown` and `expected` differ, position by position; empty when they agree.
std::string differences(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
    std::string text;
    for (std::size_t i = 0; i < std::max(shown.size(), expected.size()); ++i) {
        const std::string a = i < shown.size() ? shown[i] : "(none)";
        const std::string b = i < expected.size() ? expected[i] : "(none)";
        if (a != b) {
            text += "shown    " + a + "\nexpected " + b + "\n";
        }
    }
    return text;
}

/// The window as drawn, with the activity indicator blanked: it turns with time.
QImage picture(MainView& view) {
    QImage image = render(view);
    QPainter painter(&image);
    for (const ActivityIndicator* spinner : view.findChildren<ActivityIndicator*>()) {
        if (spinner->isVisibleTo(&view)) {
            painter.fillRect(QRect(spinner->mapTo(&view, QPoint()), spinner->size()), Qt::black);
        }
    }
    return image;
}

struct Step {
    const char* what;
    std::function<void(ModelFixture&)> act;
};

TEST(MainView, AfterEveryChangeTheWindowShowsWhatAFreshWindowWould) {
    ModelFixture fixture;
    // Runs the waiting job and applies its first progress report, not yet its outcome.
    const auto firstProgress = [](ModelFixture& f) {
        f.executor->runBackground(0);
        f.executor->runNextMain();
    };
    // Between them the steps change every property the model has, on both panes.
    const Step steps[] = {
        {"loading", [](ModelFixture& f) { f.model->load(f.source.path); }},
        {"inspected",
         [](ModelFixture& f) {
             f.executor->runBackground(0);
             f.executor->drainMain();
         }},
        {"the film preset", [](ModelFixture& f) { f.model->setChoice(OrderChoice::film); }},
        {"the analysis's percent", firstProgress},
        {"analysed, which brings the radar pane", [](ModelFixture& f) { f.executor->drainMain(); }},
        {"an export from the radar pane", [](ModelFixture& f) { f.startExport(); }},
        {"the export's progress", firstProgress},
        {"the channels pane", [](ModelFixture& f) { f.model->selectPane(SplitPane::channels); }},
        {"cancelling", [](ModelFixture& f) { f.model->cancelExport(); }},
        {"cancelled", [](ModelFixture& f) { f.executor->drainMain(); }},
        {"an export from the channels pane", [](ModelFixture& f) { f.startExport(); }},
        {"exported", [](ModelFixture& f) { f.finishExport(); }},
        {"the automatic preset", [](ModelFixture& f) { f.model->setChoice(OrderChoice::automatic); }},
        {"the radar pane", [](ModelFixture& f) { f.model->selectPane(SplitPane::radar); }},
        {"loading on the radar pane",
         [](ModelFixture& f) {
             f.inspectError = "不是 WAV 文件。";
             f.model->load("/media/masters/other.wav");
         }},
        {"the import failed", [](ModelFixture& f) { f.finishAnalysis(); }},
        {"cleared", [](ModelFixture& f) { f.model->clear(); }},
    };
    Window window(fixture);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(fixture);
        Window fresh(fixture);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_EQ(differences(description(window.view), description(fresh.view)), "");
        EXPECT_TRUE(picture(window.view) == picture(fresh.view));
    }
}

}  // namespace
}  // namespace falbrin::app
