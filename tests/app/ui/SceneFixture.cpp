// SPDX-License-Identifier: MIT
#include "SceneFixture.hpp"

#include <stdexcept>

#include <QApplication>

#include "ChannelPanel.hpp"
#include "FileRadarPanel.hpp"
#include "Footer.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin::app::testing {

void prepare(ModelFixture& fixture, Scene scene) {
    switch (scene) {
    case Scene::empty:
        break;
    case Scene::loading:
        fixture.model->load(fixture.source.path);
        break;
    case Scene::loaded:
        fixture.loadSource();
        break;
    case Scene::analysing:
        fixture.loadSource();
        fixture.executor->runBackground(0);
        fixture.executor->runNextMain();  // the percent, not yet the outcome
        break;
    case Scene::analysisFailed:
        if (!fixture.analyseError) {
            fixture.analyseError = std::string(messageText(Message::radarIncomplete));
        }
        fixture.loadSource();
        fixture.finishAnalysis();
        break;
    case Scene::readyAutomatic:
        fixture.loadSource();
        fixture.finishAnalysis();
        break;
    case Scene::readyFilm:
        fixture.loadSource();
        fixture.model->setChoice(OrderChoice::film);
        fixture.finishAnalysis();
        break;
    case Scene::awaitingOrder:
        fixture.source.detected.reset();
        fixture.source.detectionMessage = noWitnessMessage;
        fixture.loadSource();
        break;
    case Scene::awaitingOrderSmpte:
        fixture.source.detected.reset();
        fixture.loadSource();
        fixture.model->setChoice(OrderChoice::smpte);
        break;
    case Scene::exporting:
        fixture.loadSource();
        fixture.finishAnalysis();
        fixture.startExport();
        break;
    case Scene::cancelling:
        fixture.loadSource();
        fixture.finishAnalysis();
        fixture.startExport();
        fixture.model->cancelExport();
        break;
    case Scene::exported:
        fixture.loadSource();
        fixture.finishAnalysis();
        fixture.startExport();
        fixture.finishExport();
        break;
    case Scene::importFailed:
        if (!fixture.inspectError) {
            fixture.inspectError = importFailure;
        }
        fixture.loadSource();
        break;
    }
}

SceneWindow::SceneWindow(ModelFixture& fixture, std::optional<SplitPane> pane, SettingsStore* settings)
    : view(*fixture.model, settings != nullptr ? *settings : *fixture.settings) {
    view.resize(552, 260);
    view.show();
    if (pane) {
        fixture.model->selectPane(*pane);
    }
    QApplication::processEvents();
}

Footer& SceneWindow::footer() const { return view.footer(); }

ChannelPanel& SceneWindow::channels() const {
    if (view.channelPanel() == nullptr) {
        throw std::logic_error("the channels pane is not on display");
    }
    return *view.channelPanel();
}

SourcePane& SceneWindow::source() const { return channels().source(); }

OrderSelector& SceneWindow::selector() const { return channels().selector(); }

FileRadarPanel& SceneWindow::radar() const {
    if (view.radarPanel() == nullptr) {
        throw std::logic_error("the radar pane is not on display");
    }
    return *view.radarPanel();
}

}  // namespace falbrin::app::testing
