// SPDX-License-Identifier: MIT
#include "Footer.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>

#include "DeviceButton.hpp"
#include "ErrorPopover.hpp"
#include "Fonts.hpp"
#include "Ink.hpp"
#include "StatusText.hpp"
#include "Widgets.hpp"

namespace falbrin::app {

/// One key of the pane switch: 39 × 23, `selection` when its pane shows.
class PaneKey final : public PlainButton {
public:
    static constexpr QSize keySize{39, 23};

    PaneKey(SplitPane pane, const QString& title, QWidget* parent) : PlainButton(parent), pane_(pane) {
        setFixedSize(keySize);
        setText(title);
        setAccessibleName(title);
        setCheckable(true);  // the checked state tells accessibility which pane shows
    }
    void setOn(bool on) {
        if (on != on_) {
            on_ = on;
            setChecked(on);
            update();
        }
    }
    [[nodiscard]] bool isOn() const noexcept { return on_; }
    [[nodiscard]] SplitPane pane() const noexcept { return pane_; }

protected:
    void nextCheckState() override {}
    void paintContent(QPainter& painter) override {
        painter.fillRect(rect(), on_ ? QColor(Ink::selection) : QColor(Ink::raised));
        painter.setFont(systemFont(12, on_ ? QFont::DemiBold : QFont::Normal));
        painter.setPen(QColor(Ink::text));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    SplitPane pane_;
    bool on_ = false;
};

/// The error in the status place: a filled warning triangle and the text, which opens the popover.
class ErrorKey final : public PlainButton {
public:
    explicit ErrorKey(QWidget* parent) : PlainButton(parent), label_(new Label(systemFont(12), Ink::text, this)) {
        label_->setSymbol(Symbol::exclamationmarkTriangleFill);
        label_->setMaxLines(2);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void setMessage(const QString& message) {
        label_->setText(message);
        setToolTip(message);
        setAccessibleName(message);
        updateGeometry();
    }
    [[nodiscard]] Label& label() const noexcept { return *label_; }
    [[nodiscard]] QSize sizeHint() const override { return label_->sizeHint().expandedTo(QSize(0, 34)); }
    [[nodiscard]] QSize minimumSizeHint() const override { return label_->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { label_->setGeometry(rect()); }
    void paintContent(QPainter&) override {}

private:
    Label* label_;
};

/// The footer's top border and, while exporting, the amber bar of the export's progress.
class ProgressStrip final : public QWidget {
public:
    explicit ProgressStrip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFocusPolicy(Qt::NoFocus);
    }
    void setProgress(std::optional<double> progress) {
        if (progress != progress_) {
            progress_ = progress;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 1), Ink::edge);
        if (progress_) {
            const double p = std::isnan(*progress_) ? 0.0 : std::clamp(*progress_, 0.0, 1.0);
            painter.fillRect(QRectF(0, 0, p * width(), 3), Ink::active);
        }
    }

private:
    std::optional<double> progress_;
};

Footer::Footer(SplitModel& model, std::function<void(bool)> setShowError, QWidget* parent)
    : QWidget(parent), model_(model), setShowError_(std::move(setShowError)) {
    setFixedHeight(38);
    setFont(systemFont(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);

    // One key per pane, 1 apart inside a 1-wide dark frame: 81 × 25 for the two panes.
    constexpr int paneCount = static_cast<int>(allSplitPanes.size());
    auto* paneSwitch = new Panel(Ink::edge, this);
    paneSwitch->setFixedSize(paneCount * PaneKey::keySize.width() + (paneCount - 1) + 2, PaneKey::keySize.height() + 2);
    auto* keys = new QHBoxLayout(paneSwitch);
    keys->setContentsMargins(1, 1, 1, 1);
    keys->setSpacing(1);
    for (std::size_t i = 0; i < allSplitPanes.size(); ++i) {
        const SplitPane pane = allSplitPanes[i];
        auto* key = new PaneKey(pane, paneTitle(pane), paneSwitch);
        paneKeys_[i] = key;
        keys->addWidget(key);
        connect(key, &QAbstractButton::clicked, this, [this, pane] { model_.selectPane(pane); });
    }
    row->addWidget(paneSwitch);

    errorKey_ = new ErrorKey(this);
    connect(errorKey_, &QAbstractButton::clicked, this, [this] { setShowError_(true); });
    row->addWidget(errorKey_);
    notice_ = new Label(systemFont(12), Ink::text, this);
    notice_->setMaxLines(2);
    notice_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(notice_);
    row->addStretch(1);

    reveal_ = new DeviceButton(QString(), Symbol::folder, false, this);
    reveal_->setSymbolBoxWidth(14);
    reveal_->setToolTip(revealKeyText());
    reveal_->setAccessibleName(revealKeyText());
    connect(reveal_, &QAbstractButton::clicked, this, [this] { model_.reveal(); });
    row->addWidget(reveal_);
    cancel_ = new DeviceButton(QStringLiteral("取消"), Symbol::xmark, false, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelExport(); });
    row->addWidget(cancel_);
    export_ = new DeviceButton(QStringLiteral("导出…"), Symbol::squareAndArrowUp, true, this);
    connect(export_, &QAbstractButton::clicked, this, [this] { model_.chooseDestination(); });
    row->addWidget(export_);

    strip_ = new ProgressStrip(this);
    strip_->raise();
    refresh(false);
}

QAbstractButton& Footer::paneKey(SplitPane pane) const noexcept {
    const auto* position = std::find(allSplitPanes.begin(), allSplitPanes.end(), pane);
    return *paneKeys_[static_cast<std::size_t>(position - allSplitPanes.begin())];
}
QAbstractButton& Footer::errorKey() const noexcept { return *errorKey_; }
QWidget& Footer::progressStrip() const noexcept { return *strip_; }

void Footer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::raised);
}

void Footer::resizeEvent(QResizeEvent* event) {
    strip_->setGeometry(0, 0, width(), 3);
    strip_->raise();
    QWidget::resizeEvent(event);
}

void Footer::refresh(bool showError) {
    for (PaneKey* key : paneKeys_) {
        key->setOn(model_.pane() == key->pane());
    }

    const auto& error = model_.error();
    errorKey_->setVisible(error.has_value());
    notice_->setVisible(!error.has_value());
    if (error) {
        errorKey_->setMessage(QString::fromStdString(*error));
    } else {
        const QString sentence = notice(model_);
        notice_->setText(sentence);
        notice_->setToolTip(sentence);
        notice_->setSymbol(statusSymbol(model_));
    }

    reveal_->setVisible(model_.result().has_value());
    // Export and cancel take turns in one place; the focus, if on one of them, goes to the other
    // instead of jumping to the start of the window.
    const bool keyFocused = export_->hasFocus() || cancel_->hasFocus();
    if (model_.canExport()) {
        export_->setEnabled(true);  // before it takes the focus; disabling waits until it is hidden
    }
    DeviceButton* shown = model_.isExporting() ? cancel_ : export_;
    DeviceButton* hidden = model_.isExporting() ? export_ : cancel_;
    shown->setVisible(true);
    if (keyFocused) {
        shown->setFocus(Qt::OtherFocusReason);
    }
    hidden->setVisible(false);
    export_->setEnabled(model_.canExport());
    // A source that cannot be exported in any order (a mono file) says why on the key it disables.
    const QString exportNote = QString::fromStdString(model_.exportNote().value_or(std::string()));
    export_->setToolTip(exportNote);
    export_->setAccessibleDescription(exportNote);
    strip_->setProgress(model_.isExporting() ? std::optional<double>(model_.progress()) : std::nullopt);

    const bool wantPopover = showError && error.has_value();
    if (wantPopover && popover_.isNull()) {
        popover_ = new ErrorPopover(QString::fromStdString(*error), errorKey_, [this] { setShowError_(false); });
        popover_->present();
    } else if (!wantPopover && !popover_.isNull()) {
        popover_->close();
    }
}

}  // namespace falbrin::app
