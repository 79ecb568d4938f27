// SPDX-License-Identifier: MIT
#include "SourcePane.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "DeviceButton.hpp"
#include "Fonts.hpp"
#include "Formatting.hpp"
#include "Ink.hpp"
#include "Painting.hpp"
#include "Widgets.hpp"

namespace falbrin::app {

/// The cross that removes the loaded file: a 25 × 25 box that takes the pointer everywhere.
class RemoveKey final : public PlainButton {
public:
    explicit RemoveKey(QWidget* parent) : PlainButton(parent) {
        setFixedSize(25, 25);
        setToolTip(QStringLiteral("移除文件"));
        setAccessibleName(QStringLiteral("移除文件"));
        setFont(systemFont(12));
    }

protected:
    void paintContent(QPainter& painter) override {
        const double side = symbolExtent(font());
        drawSymbol(painter, Symbol::xmark, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                   isEnabled() ? QColor(Ink::text) : QColor(Ink::edge));
    }
};

namespace {

/// The "BWF" badge: bold monospaced letters padded 3 left and right in a thin outline.
class Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) {
        setFont(systemFont(10, QFont::Bold, FontDesign::monospaced));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("BWF"));
    }
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("BWF")))) + 6,
                static_cast<int>(std::ceil(lineHeight(font(), QStringLiteral("BWF"))))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(QColor(Ink::secondary));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("BWF"));
        strokeInside(painter, rect(), 1, Ink::divider);
    }
};

}  // namespace

SourcePane::SourcePane(SplitModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new Panel(Ink::raised, this);
    header_->setFixedHeight(46);
    auto* band = new QHBoxLayout(header_);
    band->setContentsMargins(9, 0, 9, 0);
    band->setSpacing(9);

    auto* waveform = new Label(systemFont(19, QFont::Medium), Ink::text, header_);
    waveform->setSymbol(Symbol::waveform);
    waveform->setSymbolBoxWidth(25);
    waveform->setFixedWidth(25);
    waveform->setAccessibleName(QString());
    band->addWidget(waveform);

    auto* file = new QVBoxLayout;
    file->setSpacing(2);
    file->setContentsMargins(0, 0, 0, 0);
    title_ = new Label(systemFont(14, QFont::DemiBold), Ink::text, header_);
    title_->setElideMode(Qt::ElideMiddle);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    file->addWidget(title_);
    auto* detail = new QHBoxLayout;
    detail->setSpacing(5);
    detail->setContentsMargins(0, 0, 0, 0);
    badge_ = new Badge(header_);
    detail->addWidget(badge_);
    folder_ = new Label(systemFont(11), Ink::secondary, header_);
    folder_->setElideMode(Qt::ElideMiddle);
    folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    detail->addWidget(folder_, 1);
    file->addLayout(detail);
    band->addLayout(file, 1);

    spinner_ = new ActivityIndicator(header_);
    band->addWidget(spinner_);
    remove_ = new RemoveKey(header_);
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.clear(); });
    band->addWidget(remove_);
    choose_ = new DeviceButton(QStringLiteral("导入…"), Symbol::folder, false, header_);
    connect(choose_, &QAbstractButton::clicked, this, [this] { model_.chooseFile(); });
    band->addWidget(choose_);
    column->addWidget(header_);

    auto* rule = new Panel(Ink::divider, this);
    rule->setFixedHeight(1);
    column->addWidget(rule);

    auto* metrics = new Panel(Ink::field, this);
    metrics->setFixedHeight(37);
    auto* row = new QHBoxLayout(metrics);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::array<QString, 4> titles{QStringLiteral("时长"), QStringLiteral("采样率"), QStringLiteral("格式"),
                                        QStringLiteral("声道")};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) {
            auto* divider = new Panel(Ink::divider, metrics);
            divider->setFixedSize(1, 23);
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
        auto* cell = new QWidget(metrics);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(8, 0, 8, 0);
        stack->setSpacing(1);
        stack->addStretch(1);
        auto* metricTitle = new Label(systemFont(11), Ink::secondary, cell);
        metricTitle->setText(titles[i]);
        stack->addWidget(metricTitle);
        auto* value = new Label(systemFont(12, QFont::Medium, FontDesign::monospaced), Ink::text, cell);
        value->setElideMode(Qt::ElideRight);
        value->setSelectable(true);
        stack->addWidget(value);
        stack->addStretch(1);
        metricTitles_[i] = metricTitle;
        metricValues_[i] = value;
        row->addWidget(cell, 1);
    }
    column->addWidget(metrics);

    outline_ = new OutlineOverlay(this, 1, Ink::edge);
    refresh(false);
}

QWidget& SourcePane::spinner() const noexcept { return *spinner_; }
QAbstractButton& SourcePane::removeKey() const noexcept { return *remove_; }

void SourcePane::refresh(bool dropTarget) {
    const auto& descriptor = model_.descriptor();
    highlighted_ = dropTarget && !model_.isLoading() && !model_.isExporting();
    header_->setFill(highlighted_ ? QColor(Ink::selection) : QColor(Ink::raised));
    outline_->setOutline(highlighted_ ? 2 : 1, highlighted_ ? QColor(Ink::text) : QColor(Ink::edge));

    if (descriptor) {
        const QString path = QString::fromStdString(descriptor->url.string());
        title_->setText(QString::fromStdString(descriptor->url.filename().string()));
        title_->setToolTip(path);
        folder_->setText(QString::fromStdString(descriptor->url.parent_path().string()));
    } else {
        title_->setText(model_.isLoading() ? QStringLiteral("正在读取…") : QStringLiteral("WAV 母带"));
        title_->setToolTip(QStringLiteral("单声道、立体声、5.1 或 7.1 WAV"));
        folder_->setText(QStringLiteral("WAV / 1 · 2 · 6 · 8 CH"));
    }
    folder_->setToolTip(folder_->text());
    badge_->setVisible(descriptor && descriptor->hasBroadcastMetadata);
    spinner_->setVisible(model_.isLoading());
    remove_->setVisible(descriptor.has_value());
    remove_->setEnabled(!model_.isExporting());
    choose_->setText(descriptor ? QStringLiteral("更换…") : QStringLiteral("导入…"));
    choose_->updateGeometry();
    choose_->setEnabled(!model_.isLoading() && !model_.isExporting());

    if (descriptor) {
        metricValues_[0]->setText(durationText(static_cast<double>(descriptor->frames) / descriptor->sampleRate));
        metricValues_[1]->setText(sampleRateText(descriptor->sampleRate));
        metricValues_[2]->setText(QString::fromStdString(descriptor->formatLabel()));
        metricValues_[3]->setText(QStringLiteral("%1 ch").arg(descriptor->channelCount()));
    } else {
        metricValues_[0]->setText(QStringLiteral("--:--.---"));
        metricValues_[1]->setText(QStringLiteral("-- kHz"));
        metricValues_[2]->setText(QStringLiteral("-- bit"));
        metricValues_[3]->setText(QStringLiteral("-- ch"));
    }
    for (std::size_t i = 0; i < metricValues_.size(); ++i) {
        // Each cell reads as one element: its title and its value.
        metricValues_[i]->parentWidget()->setAccessibleName(metricTitles_[i]->text() + QLatin1Char(' ') +
                                                            metricValues_[i]->text());
    }
}

}  // namespace falbrin::app
