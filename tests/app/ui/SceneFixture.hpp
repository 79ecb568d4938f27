// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "MainView.hpp"
#include "ModelFixture.hpp"

namespace falbrin::app {
class ChannelPanel;
class FileRadarPanel;
class Footer;
class OrderSelector;
class SourcePane;
}  // namespace falbrin::app

namespace falbrin::app::testing {

/// The model states the window tests start from, each reached through the model's own actions.
enum class Scene {
    empty,               // nothing loaded
    loading,             // the inspection is running
    loaded,              // inspected with the detected SMPTE order; the analysis waits to start
    analysing,           // as loaded, and the analysis has reported its percent (42 unless set)
    analysisFailed,      // the analysis failed, with the core's text for an unfinished one unless an error was set
    readyAutomatic,      // the analysis finished (which brought the radar pane forward)
    readyFilm,           // as readyAutomatic with the film preset picked before the analysis ended
    awaitingOrder,       // inspected without a detected order, with noWitnessMessage
    awaitingOrderSmpte,  // as awaitingOrder with the SMPTE preset picked; its analysis waits
    exporting,           // readyAutomatic, then an export whose split waits (the only waiting job)
    cancelling,          // as exporting, and its cancel was asked for; the split still waits
    exported,            // the export finished
    importFailed,        // the inspection failed, with importFailure unless an error was set
};

/// What the scenes' stand-in inspection says where a scene sets it; the window passes it on as it is.
inline const std::string noWitnessMessage = "未找到声道标记";
inline const std::string importFailure = "不是 WAV 文件。";

/// Brings `fixture`'s model into `scene`. What the test set on the fixture before (source, report,
/// errors, progress values) is kept, except where a scene above says it sets something.
void prepare(ModelFixture& fixture, Scene scene);

/// The window's content over the fixture's model at the window's default size (552 × 260), shown,
/// optionally switched to `pane` first (which, as a click would, withdraws the jump to the radar).
class SceneWindow {
public:
    explicit SceneWindow(ModelFixture& fixture, std::optional<SplitPane> pane = std::nullopt,
                         SettingsStore* settings = nullptr);

    [[nodiscard]] Footer& footer() const;
    /// The pane on display; throws when the other pane shows.
    [[nodiscard]] ChannelPanel& channels() const;
    [[nodiscard]] SourcePane& source() const;
    [[nodiscard]] OrderSelector& selector() const;
    [[nodiscard]] FileRadarPanel& radar() const;

    MainView view;
};

}  // namespace falbrin::app::testing
