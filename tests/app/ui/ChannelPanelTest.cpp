// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include "ChannelPanel.hpp"
#include "DeviceButton.hpp"
#include "MainView.hpp"
#include "OrderSelector.hpp"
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

struct SourceCase {
    const char* name;
    Scene scene;
    bool broadcastSource;
    std::string title;
    std::string detail;
    std::string chooseLabel;
    bool badge;
    bool spinner;
    bool removeShown;
    bool removeEnabled;
    bool chooseEnabled;
    bool selectorEnabled;
};

class SourcePaneStates : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourcePaneStates, ShowTheirTextsKeysAndBadge) {
    const SourceCase& c = GetParam();
    ModelFixture fixture;
    fixture.source.broadcast = c.broadcastSource;
    prepare(fixture, c.scene);
    const SceneWindow window(fixture, SplitPane::channels);
    SourcePane& source = window.source();
    EXPECT_EQ(source.title().text().toStdString(), c.title);
    EXPECT_EQ(source.folder().text().toStdString(), c.detail);
    EXPECT_EQ(source.chooseKey().text().toStdString(), c.chooseLabel);
    EXPECT_EQ(source.badge().isVisible(), c.badge);
    EXPECT_EQ(source.spinner().isVisible(), c.spinner);
    EXPECT_EQ(source.removeKey().isVisible(), c.removeShown);
    if (c.removeShown) {
        EXPECT_EQ(source.removeKey().isEnabled(), c.removeEnabled);
    }
    EXPECT_EQ(source.chooseKey().isEnabled(), c.chooseEnabled);
    EXPECT_EQ(window.selector().isEnabled(), c.selectorEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SourcePaneStates,
    ::testing::Values(SourceCase{"NoFile", Scene::empty, true, windowText::master, windowText::masterKinds,
                                 windowText::importKey, false, false, false, false, true, false},
                      SourceCase{"LoadingFirstFile", Scene::loading, true, windowText::reading, windowText::masterKinds,
                                 windowText::importKey, false, true, false, false, false, false},
                      SourceCase{"LoadedBroadcastWave", Scene::loaded, true, "Reel 1 mix.wav", "/media/masters",
                                 windowText::changeKey, true, false, true, true, true, true},
                      SourceCase{"LoadedPlainWave", Scene::loaded, false, "Reel 1 mix.wav", "/media/masters",
                                 windowText::changeKey, false, false, true, true, true, true},
                      SourceCase{"Exporting", Scene::exporting, true, "Reel 1 mix.wav", "/media/masters",
                                 windowText::changeKey, true, false, true, false, false, false}),
    [](const ::testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

TEST(SourcePane, ShowsTheMetricsOfTheSourceOrTheirPlaceholders) {
    ModelFixture fixture;
    fixture.source.sampleRate = 44100;
    fixture.source.frames = 44100 * 3725 + 8820;
    const SceneWindow window(fixture, SplitPane::channels);
    const auto metrics = [&] {
        std::vector<std::string> values;
        for (int i = 0; i < 4; ++i) {
            values.push_back(window.source().metricValue(i).text().toStdString());
        }
        return values;
    };
    EXPECT_EQ(metrics(), (std::vector<std::string>{"--:--.---", "-- kHz", "-- bit", "-- ch"}));
    EXPECT_EQ(window.source().title().toolTip().toStdString(), windowText::masterHelp);
    fixture.loadSource();
    EXPECT_EQ(metrics(), (std::vector<std::string>{"62:05.200", "44.1 kHz", "24-bit PCM", "6 ch"}));
    EXPECT_EQ(window.source().title().toolTip().toStdString(), fixture.source.path);
}

TEST(SourcePane, HighlightsAHoveringDragOnlyWhileIdle) {
    struct Case {
        const char* name;
        Scene scene;
        bool highlighted;
    };
    for (const Case c : {Case{"idle", Scene::loaded, true}, Case{"loading", Scene::loading, false},
                         Case{"exporting", Scene::exporting, false}}) {
        ModelFixture fixture;
        prepare(fixture, c.scene);
        const SceneWindow window(fixture, SplitPane::channels);
        window.source().refresh(true);
        EXPECT_EQ(window.source().isHighlighted(), c.highlighted) << c.name;
        const QImage image = render(window.source());
        EXPECT_EQ(pixel(image, 0, 10), c.highlighted ? rgb(Ink::text) : rgb(Ink::edge)) << c.name;
        EXPECT_EQ(pixel(image, 1, 10), c.highlighted ? rgb(Ink::text) : rgb(Ink::raised)) << c.name;
        EXPECT_EQ(pixel(image, 4, 10), c.highlighted ? rgb(Ink::selection) : rgb(Ink::raised)) << c.name;
    }
}

TEST(ChannelDisplay, ShowsUnassignedPositionsWithoutAFile) {
    ModelFixture fixture;
    const SceneWindow window(fixture, SplitPane::channels);
    ChannelDisplay& display = window.channels().display();
    for (int i = 0; i < 6; ++i) {
        ChannelCell& cell = display.cell(i);
        EXPECT_EQ(cell.number().text(), QString::asprintf("%02d", i + 1));
        EXPECT_EQ(cell.channel().text().toStdString(), "—");
        EXPECT_EQ(cell.channel().color(), QColor(Ink::idle));
        EXPECT_EQ(cell.suffix().text().toStdString(), " ");
        EXPECT_EQ(cell.accessibleName().toStdString(), windowText::unassignedInputCell(i + 1));
    }
}

TEST(ChannelDisplay, ShowsTheFilmOrderWithItsFileSuffixes) {
    ModelFixture fixture;
    prepare(fixture, Scene::readyFilm);
    const SceneWindow window(fixture, SplitPane::channels);
    const char* labels[] = {"L", "C", "R", "LS", "RS", "LFE"};
    for (int i = 0; i < 6; ++i) {
        ChannelCell& cell = window.channels().display().cell(i);
        EXPECT_EQ(cell.channel().text().toStdString(), labels[i]);
        EXPECT_EQ(cell.channel().color(), QColor(Ink::signal));
        EXPECT_EQ(cell.suffix().text().toStdString(), std::string(".") + labels[i] + ".wav");
        EXPECT_EQ(cell.accessibleName().toStdString(), windowText::inputCell(i + 1, labels[i]));
    }
}

TEST(ChannelDisplay, GrowsWithTheWindowButNeverBelowItsMinimum) {
    ModelFixture fixture;
    SceneWindow window(fixture, SplitPane::channels);
    window.view.resize(552, 400);
    QApplication::processEvents();
    const int tall = window.channels().display().height();
    window.view.resize(480, 248);
    QApplication::processEvents();
    const int small = window.channels().display().height();
    EXPECT_GT(tall, small);
    EXPECT_GE(small, 69);
    EXPECT_EQ(window.channels().display().minimumHeight(), 69);
}

/// A source of `layout` whose inspection detected its smpte order (its listing order but for 7.1),
/// loaded into `fixture`.
void loadLayout(ModelFixture& fixture, Layout layout) {
    fixture.source.layout = layout;
    fixture.source.detected = layout.presetOrder(OrderPreset::smpte);
    prepare(fixture, Scene::loaded);
}

struct LayoutCase {
    Layout layout;
    std::vector<std::string> cells;  // the channel of each cell, left to right
    bool namesFiles;                 // the cells show their output files' suffixes
    std::vector<OrderChoice> offered;
    bool selectorEnabled;
    int selectorWidth;
    std::string metric;  // the 声道 metric
    bool widensWindow;   // beyond the 480 the window allows at least
};

const std::vector<LayoutCase>& layoutCases() {
    static const std::vector<LayoutCase> cases{
        {Layout::mono, {"C"}, false, {OrderChoice::automatic, OrderChoice::smpte}, false, 109, "1 ch", false},
        {Layout::stereo, {"L", "R"}, true, {OrderChoice::automatic, OrderChoice::smpte}, false, 109, "2 ch", false},
        {Layout::fivePointOne,
         {"L", "R", "C", "LFE", "LS", "RS"},
         true,
         {OrderChoice::automatic, OrderChoice::smpte, OrderChoice::film},
         true,
         163,
         "6 ch",
         false},
        {Layout::sevenPointOne,
         {"L", "R", "C", "LFE", "LRS", "RRS", "LSS", "RSS"},
         true,
         {OrderChoice::automatic, OrderChoice::smpte, OrderChoice::film},
         true,
         163,
         "8 ch",
         true},
    };
    return cases;
}

TEST(ChannelPanel, ShowsTheCellsPresetsAndChannelCountOfTheSourcesLayout) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(std::string(c.layout.rawValue()));
        ModelFixture fixture;
        loadLayout(fixture, c.layout);
        const SceneWindow window(fixture, SplitPane::channels);
        ChannelDisplay& display = window.channels().display();
        ASSERT_EQ(display.cellCount(), static_cast<int>(c.cells.size()));
        for (int i = 0; i < ChannelDisplay::mostCells; ++i) {
            ChannelCell& cell = display.cell(i);
            const auto at = static_cast<std::size_t>(i);
            ASSERT_EQ(cell.isVisible(), at < c.cells.size()) << i;
            if (at >= c.cells.size()) {
                continue;
            }
            EXPECT_EQ(cell.number().text(), QString::asprintf("%02d", i + 1));
            EXPECT_EQ(cell.channel().text().toStdString(), c.cells[at]);
            EXPECT_EQ(cell.suffix().text().toStdString(), c.namesFiles ? "." + c.cells[at] + ".wav" : " ");
            EXPECT_EQ(cell.accessibleName().toStdString(), windowText::inputCell(i + 1, c.cells[at]));
        }

        OrderSelector& selector = window.selector();
        EXPECT_EQ(selector.offered(), c.offered);
        EXPECT_EQ(selector.isEnabled(), c.selectorEnabled);
        EXPECT_EQ(selector.size(), QSize(c.selectorWidth, 24));
        for (const OrderChoice choice : OrderChoice::allCases()) {
            const bool offered = std::ranges::find(c.offered, choice) != c.offered.end();
            EXPECT_EQ(selector.segment(choice).isVisible(), offered) << choice.rawValue();
            if (offered) {
                EXPECT_EQ(selector.segment(choice).toolTip().toStdString(), choice.help(c.layout)) << choice.rawValue();
            }
        }
        EXPECT_EQ(window.source().metricValue(3).text().toStdString(), c.metric);
        EXPECT_EQ(window.view.minimumWidth() > 480, c.widensWindow);
    }
}

TEST(ChannelPanel, EveryCellShowsItsChannelAndFileWholeAtTheSmallestWindow) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(std::string(c.layout.rawValue()));
        ModelFixture fixture;
        loadLayout(fixture, c.layout);
        SceneWindow window(fixture, SplitPane::channels);
        window.view.resize(300, 100);
        QApplication::processEvents();
        EXPECT_EQ(window.view.size(), window.view.minimumSize());
        ChannelDisplay& display = window.channels().display();
        for (int i = 0; i < display.cellCount(); ++i) {
            ChannelCell& cell = display.cell(i);
            for (Label* label : {&cell.number(), &cell.channel(), &cell.suffix()}) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << i << " " << label->text().toStdString();
                EXPECT_GE(label->mapTo(&display, QPoint(0, 0)).x(), cell.x()) << i;
                EXPECT_LE(label->mapTo(&display, QPoint(label->width(), 0)).x(), cell.x() + cell.width()) << i;
            }
        }
        // Back to a 5.1 file, the window may be made as small as before.
        fixture.source.layout = Layout::fivePointOne;
        fixture.source.detected = Channel::smpte();
        fixture.loadSource();
        EXPECT_EQ(window.view.minimumSize(), MainView::minimumContentSize);
    }
}

TEST(OrderSelector, ClickSelectsThePresetAndDrawsIt) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    const SceneWindow window(fixture, SplitPane::channels);
    OrderSelector& selector = window.selector();
    EXPECT_EQ(selector.size(), QSize(163, 24));
    QTest::mouseClick(&selector.segment(OrderChoice::film), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(fixture.model->choice(), OrderChoice::film);
    EXPECT_FALSE(selector.focus().has_value()) << "activation does not move the focus";
    EXPECT_TRUE(selector.segment(OrderChoice::film).isChecked()) << "selected, for accessibility";
    EXPECT_FALSE(selector.segment(OrderChoice::automatic).isChecked());

    const QImage image = render(selector);
    EXPECT_EQ(pixel(image, 0, 0), rgb(Ink::edge));
    EXPECT_EQ(pixel(image, 54, 12), rgb(Ink::edge)) << "gap between segments";
    EXPECT_EQ(pixel(image, 3, 3), rgb(Ink::surface)) << "自动 unselected";
    EXPECT_EQ(pixel(image, 110, 3), rgb(Ink::selection)) << "Film selected";
}

TEST(OrderSelector, ArrowKeysSelectTheNeighbourOfTheFocusedSegment) {
    struct Case {
        const char* name;
        OrderChoice selected;
        OrderChoice focused;
        Qt::Key key;
        OrderChoice expectedSelection;
        OrderChoice expectedFocus;
    };
    const Case cases[] = {
        {"right on Film stays", OrderChoice::smpte, OrderChoice::film, Qt::Key_Right, OrderChoice::film,
         OrderChoice::film},
        {"left on 自动 stays", OrderChoice::film, OrderChoice::automatic, Qt::Key_Left, OrderChoice::automatic,
         OrderChoice::automatic},
        {"right on 自动 moves", OrderChoice::automatic, OrderChoice::automatic, Qt::Key_Right, OrderChoice::smpte,
         OrderChoice::smpte},
        {"left of the focused, not the selected", OrderChoice::film, OrderChoice::smpte, Qt::Key_Left,
         OrderChoice::automatic, OrderChoice::automatic},
        {"up changes nothing", OrderChoice::smpte, OrderChoice::smpte, Qt::Key_Up, OrderChoice::smpte,
         OrderChoice::smpte},
        {"down changes nothing", OrderChoice::film, OrderChoice::automatic, Qt::Key_Down, OrderChoice::film,
         OrderChoice::automatic},
    };
    for (const Case& c : cases) {
        ModelFixture fixture;
        prepare(fixture, Scene::loaded);
        fixture.model->setChoice(c.selected);
        SceneWindow window(fixture, SplitPane::channels);
        window.view.activateWindow();
        OrderSelector& selector = window.selector();
        selector.setFocusChoice(c.focused);
        QTest::keyClick(&selector.segment(c.focused), c.key);
        EXPECT_EQ(fixture.model->choice(), c.expectedSelection) << c.name;
        EXPECT_EQ(selector.focus(), std::optional<OrderChoice>(c.expectedFocus)) << c.name;
    }
}

TEST(OrderSelector, IgnoresClicksAndKeysWhileDisabled) {
    ModelFixture fixture;
    prepare(fixture, Scene::loaded);
    fixture.model->setChoice(OrderChoice::smpte);
    const SceneWindow window(fixture, SplitPane::channels);
    OrderSelector& selector = window.selector();
    selector.setFocusChoice(OrderChoice::smpte);
    fixture.model->load("/media/masters/next.wav");  // loading disables the selector
    ASSERT_FALSE(selector.isEnabled());
    QTest::keyClick(&selector.segment(OrderChoice::smpte), Qt::Key_Right);
    QTest::mouseClick(&selector.segment(OrderChoice::film), Qt::LeftButton);
    EXPECT_EQ(fixture.model->choice(), OrderChoice::automatic);

    const QImage image = render(selector);
    EXPECT_EQ(pixel(image, 3, 3), rgb(Ink::raised)) << "selected segment while disabled";
}

TEST(OrderSelector, SegmentsCarryTheirPresetsAsTooltips) {
    ModelFixture fixture;
    const SceneWindow window(fixture, SplitPane::channels);
    EXPECT_EQ(window.selector().segment(OrderChoice::automatic).toolTip().toStdString(), windowText::automaticHelp);
    EXPECT_EQ(window.selector().segment(OrderChoice::smpte).toolTip().toStdString(), "L  R  C  LFE  LS  RS");
    EXPECT_EQ(window.selector().segment(OrderChoice::film).toolTip().toStdString(), "L  C  R  LS  RS  LFE");
}

}  // namespace
}  // namespace falbrin::app
