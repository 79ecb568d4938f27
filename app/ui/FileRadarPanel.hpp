// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "falbrin/app/SettingsStore.hpp"
#include "falbrin/app/SplitModel.hpp"

class QMenu;
class QToolButton;

namespace falbrin::app {

class DeviceButton;
class Label;
class OutlineOverlay;
class Panel;
class RadarDiscView;
class RadarPlot;

/// The two settings that shape the disc, kept in the user's settings store.
struct RadarSettings {
    static constexpr int defaultTarget = -23;
    static constexpr int defaultResolution = 2;
    static constexpr std::array<int, 5> targets{-24, -23, -18, -16, -14};

    int target = defaultTarget;
    int resolution = defaultResolution;  // stored as given; clamped to 0..5 wherever it is used

    [[nodiscard]] static RadarSettings load(const SettingsStore& store);
    [[nodiscard]] int clampedResolution() const noexcept;
};

/// The radar pane: the plot area with the analysis state or the disc and its hover line, and the
/// side column with the file, the readings, the hover read-out or summary, and the settings menu.
class FileRadarPanel final : public QWidget {
    Q_OBJECT

public:
    /// What refresh reads besides the pane's own settings: the analysis, the source's name and
    /// length, whether the folder key is held, and the delivery its figures are judged against.
    static constexpr ChangeSet shownProperties = ChangeSet(ModelProperty::radar) | ModelProperty::descriptor |
                                                 ModelProperty::isLoading | ModelProperty::isExporting |
                                                 ModelProperty::deliveryProfile;

    FileRadarPanel(SplitModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    void refresh();

    /// The column under the pointer, if any.
    [[nodiscard]] std::optional<int> column() const noexcept { return column_; }
    /// Sets the hovered column as a pointer movement over the plot would.
    void setColumn(std::optional<int> column);
    [[nodiscard]] const RadarSettings& settings() const noexcept { return settingsValues_; }
    void setTarget(int target);
    void setResolution(int resolution);

    // Parts, for tests and screenshots.
    [[nodiscard]] RadarPlot& plot() const noexcept { return *plot_; }
    [[nodiscard]] Label& stateText() const noexcept;
    [[nodiscard]] DeviceButton& stateKey() const noexcept;
    [[nodiscard]] QWidget& progressBar() const noexcept;
    [[nodiscard]] RadarDiscView& disc() const noexcept;
    [[nodiscard]] Label& shortNote() const noexcept;
    [[nodiscard]] Label& fileName() const noexcept { return *fileName_; }
    [[nodiscard]] Label& integratedValue() const noexcept { return *integrated_; }
    [[nodiscard]] Label& rangeValue() const noexcept { return *range_; }
    /// The box of the two readings, whose tooltip holds the standards figures.
    [[nodiscard]] QWidget& readingsBox() const noexcept { return *readings_; }
    /// The two boxes of the readings box, each a title over its value; a tooltip set on a box shows
    /// over the whole of it, its value included.
    [[nodiscard]] QWidget& integratedReading() const noexcept { return *integratedBox_; }
    [[nodiscard]] QWidget& rangeReading() const noexcept { return *rangeBox_; }
    [[nodiscard]] Label& rowTitle() const noexcept { return *rowTitle_; }
    [[nodiscard]] Label& rowValue() const noexcept { return *rowValue_; }
    [[nodiscard]] Label& momentaryValue() const noexcept { return *momentary_; }
    [[nodiscard]] Label& detailLine() const noexcept { return *detail_; }
    [[nodiscard]] DeviceButton& folderKey() const noexcept { return *folderKey_; }
    [[nodiscard]] QMenu& settingsMenu() const noexcept { return *menu_; }
    /// The settings menu's list of delivery profiles, each item's data its key.
    [[nodiscard]] QMenu& deliveryMenu() const noexcept { return *deliveryMenu_; }
    [[nodiscard]] QToolButton& settingsKey() const noexcept { return *settingsKey_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    void refreshSide();
    void checkDeliveryProfile();

    SplitModel& model_;
    SettingsStore& store_;
    RadarSettings settingsValues_;
    std::optional<int> column_;
    std::optional<std::string> shownReport_;  // id of the report on display
    RadarPlot* plot_;
    QWidget* side_;
    Label* fileName_;
    QWidget* readings_;
    QWidget* integratedBox_;
    Label* integrated_;
    QWidget* rangeBox_;
    Label* range_;
    Label* momentary_;
    Label* rowTitle_;
    Label* rowValue_;
    Label* detail_;
    DeviceButton* folderKey_;
    QToolButton* settingsKey_;
    QMenu* menu_;
    QMenu* deliveryMenu_ = nullptr;
};

}  // namespace falbrin::app
