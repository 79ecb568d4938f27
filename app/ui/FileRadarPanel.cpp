// SPDX-License-Identifier: MIT
#include "FileRadarPanel.hpp"

#include <algorithm>
#include <cmath>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "DeviceButton.hpp"
#include "Fonts.hpp"
#include "Formatting.hpp"
#include "Ink.hpp"
#include "Painting.hpp"
#include "RadarDisc.hpp"
#include "RadarPlot.hpp"
#include "Widgets.hpp"
#include "falbrin/app/LoudnessReport.hpp"

namespace falbrin::app {
namespace {

constexpr int paneSpacing = 11;
const QColor readingColour(68, 48, 0);

/// The settings menu's key: the sliders icon alone, no border, no arrow.
class SettingsKey final : public QToolButton {
public:
    explicit SettingsKey(QWidget* parent) : QToolButton(parent) {
        setPopupMode(QToolButton::InstantPopup);
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setAutoRaise(true);
        setFont(systemFont(12));
        setToolTip(QStringLiteral("雷达刻度与目标"));
        setAccessibleName(QStringLiteral("雷达刻度与目标"));
        setFocusPolicy(Qt::TabFocus);
    }
    [[nodiscard]] QSize sizeHint() const override {
        const int side = static_cast<int>(symbolExtent(font()));
        return {side + 4, side + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double side = symbolExtent(font());
        drawSymbol(painter, Symbol::sliderHorizontal3, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                   isEnabled() ? QColor(Ink::text) : QColor(Ink::edge));
        if (hasFocus()) {
            drawFocusRing(painter, rect());
        }
    }
};

const QString integratedTitle = QStringLiteral("综合 I · LUFS");
const QString rangeTitle = QStringLiteral("范围 LRA · LU");

/// One reading of the readings box: its title over its value, which can be selected and copied.
struct Reading {
    QWidget* box;
    Label* value;
};

Reading addReading(QHBoxLayout* row, QWidget* parent, const QString& title) {
    auto* reading = new QWidget(parent);
    reading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(reading);
    stack->setContentsMargins(8, 0, 8, 0);
    stack->setSpacing(1);
    stack->addStretch(1);
    auto* titleLabel = new Label(systemFont(11), Ink::secondary, reading);
    titleLabel->setText(title);
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stack->addWidget(titleLabel);
    auto* value = new Label(systemFont(22, QFont::Medium, FontDesign::monospaced), readingColour, reading);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    value->setSelectable(true);
    stack->addWidget(value);
    stack->addStretch(1);
    row->addWidget(reading, 1);
    return {reading, value};
}

std::pair<Label*, Label*> addRow(QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* title = new Label(systemFont(12), Ink::secondary, parent);
    row->addWidget(title);
    row->addStretch(1);
    auto* value = new Label(systemFont(12, QFont::Normal, FontDesign::monospaced), Ink::text, parent);
    row->addWidget(value);
    column->addLayout(row);
    return {title, value};
}

QString shortTermText(float value) {
    if (!std::isfinite(value)) {
        return QStringLiteral("未就绪");
    }
    return loudnessWithUnit(value);
}

}  // namespace

RadarSettings RadarSettings::load(const SettingsStore& store) {
    RadarSettings settings;
    settings.target = store.integer(settingsKeys::fileRadarTargetLUFS).value_or(defaultTarget);
    settings.resolution = store.integer(settingsKeys::fileRadarResolution).value_or(defaultResolution);
    return settings;
}

int RadarSettings::clampedResolution() const noexcept {
    return std::clamp(resolution, 0, static_cast<int>(FileRadar::divisions.size()) - 1);
}

FileRadarPanel::FileRadarPanel(SplitModel& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), model_(model), store_(settings), settingsValues_(RadarSettings::load(settings)) {
    plot_ = new RadarPlot(this);
    plot_->onHover = [this](std::optional<int> column) { setColumn(column); };
    connect(&plot_->stateKey(), &QAbstractButton::clicked, this, [this] {
        if (model_.radar().isFailed()) {
            model_.refreshRadar(true);
        } else if (model_.radar().isNeedsOrder()) {
            model_.selectPane(SplitPane::channels);
        }
    });

    side_ = new QWidget(this);
    auto* column = new QVBoxLayout(side_);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new Label(systemFont(15, QFont::DemiBold), Ink::text, side_);
    title->setText(QStringLiteral("响度雷达"));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(2);
    settingsKey_ = new SettingsKey(side_);
    menu_ = new QMenu(settingsKey_);
    settingsKey_->setMenu(menu_);
    header->addWidget(settingsKey_, 0, Qt::AlignVCenter);
    folderKey_ = new DeviceButton(QString(), Symbol::folder, false, side_);
    folderKey_->setSymbolBoxWidth(15);
    folderKey_->setToolTip(QStringLiteral("选择文件"));
    folderKey_->setAccessibleName(QStringLiteral("选择文件"));
    connect(folderKey_, &QAbstractButton::clicked, this, [this] { model_.chooseFile(); });
    header->addWidget(folderKey_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    fileName_ = new Label(systemFont(12, QFont::Medium), Ink::text, side_);
    fileName_->setElideMode(Qt::ElideMiddle);
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(fileName_);

    auto* readings = new Panel(Ink::surface, side_);
    readings_ = readings;
    readings->setFixedHeight(52);
    readings->setAccessibleName(QString());
    auto* readingRow = new QHBoxLayout(readings);
    readingRow->setContentsMargins(0, 0, 0, 0);
    readingRow->setSpacing(0);
    const Reading integrated = addReading(readingRow, readings, integratedTitle);
    auto* bar = new Panel(Ink::edge, readings);
    bar->setFixedSize(1, 33);
    readingRow->addWidget(bar, 0, Qt::AlignVCenter);
    const Reading range = addReading(readingRow, readings, rangeTitle);
    integratedBox_ = integrated.box;
    integrated_ = integrated.value;
    rangeBox_ = range.box;
    range_ = range.value;
    new OutlineOverlay(readings, 1, QColor(0, 0, 0));
    column->addWidget(readings);

    auto [momentaryTitle, momentaryValue] = addRow(column, side_);
    momentaryTitle->setText(QStringLiteral("片尾 M"));
    momentary_ = momentaryValue;
    std::tie(rowTitle_, rowValue_) = addRow(column, side_);
    detail_ = new Label(systemFont(11), Ink::secondary, side_);
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(detail_);
    column->addStretch(1);

    buildMenu();
    refresh();
}

void FileRadarPanel::buildMenu() {
    menu_->clear();
    QMenu* targets = menu_->addMenu(QStringLiteral("目标响度"));
    auto* targetGroup = new QActionGroup(targets);
    for (const int target : RadarSettings::targets) {
        QAction* action = targets->addAction(QStringLiteral("%1 LUFS").arg(target));
        action->setCheckable(true);
        action->setChecked(target == settingsValues_.target);
        action->setData(target);
        targetGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, target] { setTarget(target); });
    }
    QMenu* resolutions = menu_->addMenu(QStringLiteral("径向刻度"));
    auto* resolutionGroup = new QActionGroup(resolutions);
    for (std::size_t index = 0; index < FileRadar::divisions.size(); ++index) {
        const int value = static_cast<int>(index);
        QAction* action = resolutions->addAction(QStringLiteral("%1 LU/环").arg(FileRadar::divisions[index]));
        action->setCheckable(true);
        action->setChecked(value == settingsValues_.clampedResolution());
        action->setData(value);
        resolutionGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { setResolution(value); });
    }
    deliveryMenu_ = menu_->addMenu(QStringLiteral("交付规范"));
    auto* deliveryGroup = new QActionGroup(deliveryMenu_);
    for (const DeliveryProfile& profile : deliveryProfiles()) {
        const std::string key(profile.key);
        QAction* action = deliveryMenu_->addAction(
            QString::fromUtf8(profile.name.data(), static_cast<qsizetype>(profile.name.size())));
        action->setCheckable(true);
        action->setData(QString::fromStdString(key));
        deliveryGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, key] { model_.setDeliveryProfile(key); });
    }
    checkDeliveryProfile();
}

void FileRadarPanel::checkDeliveryProfile() {
    const QString key = QString::fromUtf8(model_.deliveryProfile().key.data(),
                                          static_cast<qsizetype>(model_.deliveryProfile().key.size()));
    for (QAction* action : deliveryMenu_->actions()) {
        action->setChecked(action->data().toString() == key);
    }
}

Label& FileRadarPanel::stateText() const noexcept { return plot_->stateText(); }
DeviceButton& FileRadarPanel::stateKey() const noexcept { return plot_->stateKey(); }
QWidget& FileRadarPanel::progressBar() const noexcept { return plot_->progressBar(); }
RadarDiscView& FileRadarPanel::disc() const noexcept { return plot_->disc(); }
Label& FileRadarPanel::shortNote() const noexcept { return plot_->shortNote(); }

void FileRadarPanel::setTarget(int target) {
    settingsValues_.target = target;
    store_.setInteger(settingsKeys::fileRadarTargetLUFS, target);
    buildMenu();
    refresh();
}

void FileRadarPanel::setResolution(int resolution) {
    settingsValues_.resolution = resolution;
    store_.setInteger(settingsKeys::fileRadarResolution, resolution);
    buildMenu();
    refresh();
}

void FileRadarPanel::setColumn(std::optional<int> column) {
    if (column == column_) {
        return;
    }
    column_ = column;
    plot_->disc().setHoverColumn(column_);
    refreshSide();
}

void FileRadarPanel::resizeEvent(QResizeEvent* event) {
    const int w = width();
    const int h = height();
    const int plotWidth = std::max(0, std::min(h + 28, w / 2));
    plot_->setGeometry(0, 0, plotWidth, h);
    side_->setGeometry(plotWidth + paneSpacing, 0, std::max(0, w - plotWidth - paneSpacing), h);
    QWidget::resizeEvent(event);
}

void FileRadarPanel::refresh() {
    const RadarState& radar = model_.radar();
    const FileRadar* report = radar.report();
    const std::optional<std::string> reportId = report ? std::optional<std::string>(report->id) : std::nullopt;
    if (reportId != shownReport_) {
        shownReport_ = reportId;
        column_.reset();
        plot_->disc().setHoverColumn(std::nullopt);
    }

    if (report) {
        plot_->disc().setDisc(RadarDisc(*report, settingsValues_.target, settingsValues_.clampedResolution()));
        plot_->showDisc(report->hasShortTerm());
    } else {
        plot_->disc().setDisc(std::nullopt);
        plot_->showState();
        RadarProgressBar& bar = plot_->progressBar();
        DeviceButton& key = plot_->stateKey();
        Label& text = plot_->stateText();
        bar.setVisible(radar.isAnalysing());
        key.setVisible(radar.isFailed() || radar.isNeedsOrder());
        if (const auto percent = radar.percent()) {
            bar.setPercent(*percent);
            text.setText(QStringLiteral("分析中 · %1%").arg(*percent));
        } else if (const std::string* message = radar.failureMessage()) {
            text.setText(QString::fromStdString(*message));
            key.setText(QStringLiteral("重试"));
        } else if (radar.isNeedsOrder()) {
            text.setText(QStringLiteral("等待确认声道顺序"));
            key.setText(QStringLiteral("选择顺序"));
        } else {
            text.setText(QStringLiteral("等待导入"));
        }
        key.updateGeometry();
        text.updateGeometry();
    }
    folderKey_->setEnabled(!model_.isExporting() && !model_.isLoading());
    checkDeliveryProfile();
    refreshSide();
}

void FileRadarPanel::refreshSide() {
    const auto& descriptor = model_.descriptor();
    const FileRadar* report = model_.radar().report();
    if (descriptor) {
        fileName_->setText(QString::fromStdString(descriptor->url.filename().string()));
        fileName_->setToolTip(QString::fromStdString(descriptor->url.string()));
    } else {
        fileName_->setText(QStringLiteral("未导入文件"));
        fileName_->setToolTip(QString());
    }
    integrated_->setText(loudnessFigure(report ? report->integrated : std::nullopt));
    range_->setText(loudnessFigure(report ? report->range : std::nullopt));
    // The standards meter's figures, where the maxima and the true peak are, and the delivery's
    // verdict on them, on hover over either reading.
    const auto verdict = model_.deliveryVerdict();
    readings_->setToolTip(report && verdict
                              ? QString::fromStdString(standardsReadout(report->standards) + "\n" +
                                                       deliveryReadout(model_.deliveryProfile(), *verdict))
                                    .trimmed()
                              : QString());
    // Each reading reads as one element: its title and its value.
    integratedBox_->setAccessibleName(integratedTitle + QLatin1Char(' ') + integrated_->text());
    rangeBox_->setAccessibleName(rangeTitle + QLatin1Char(' ') + range_->text());
    momentary_->setText(loudnessWithUnit(report ? report->momentary : std::nullopt));

    const int count = report ? static_cast<int>(report->columns.size()) : 0;
    if (report && column_ && *column_ >= 0 && *column_ < count) {
        const int c = *column_;
        rowTitle_->setText(QStringLiteral("短时 S"));
        rowValue_->setText(shortTermText(report->columns[static_cast<std::size_t>(c)]));
        const double w = report->duration / count;
        const bool precise = w < 1;
        detail_->setLabelFont(systemFont(11, QFont::Normal, FontDesign::monospaced));
        detail_->setText(radarTime(c * w, precise) + QStringLiteral(" – ") + radarTime((c + 1) * w, precise));
    } else {
        rowTitle_->setText(QStringLiteral("全片时长"));
        rowValue_->setText(descriptor
                               ? radarTime(static_cast<double>(descriptor->frames) / descriptor->sampleRate, false)
                               : QStringLiteral("—"));
        detail_->setLabelFont(systemFont(11));
        detail_->setText(QStringLiteral("目标 %1 LUFS · %2 LU/环")
                             .arg(settingsValues_.target)
                             .arg(FileRadar::divisions[static_cast<std::size_t>(settingsValues_.clampedResolution())]));
    }
}

}  // namespace falbrin::app
