// SPDX-License-Identifier: MIT
#include "LabelAccessible.hpp"

#include <algorithm>

#include <QAccessibleWidget>

#include "Widgets.hpp"

namespace falbrin::app {
namespace {

/// A label as assistive technology reads it: its text, where each character stands, and its
/// selection, which the technology may also set.
class LabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = label().isSelectable();
        state.focusable = label().isSelectable();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return label().text();
        }
        return QAccessibleWidget::text(which);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const auto [start, end] = label().selection();
        const bool exists = selectionIndex == 0 && start < end;
        *startOffset = exists ? start : 0;
        *endOffset = exists ? end : 0;
    }
    [[nodiscard]] int selectionCount() const override {
        const auto [start, end] = label().selection();
        return start < end ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override { label().select(startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            label().select(label().cursorPosition(), label().cursorPosition());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            label().select(startOffset, endOffset);
        }
    }

    [[nodiscard]] int cursorPosition() const override { return label().cursorPosition(); }
    void setCursorPosition(int position) override { label().select(position, position); }

    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        const int count = characterCount();
        const int start = std::clamp(startOffset, 0, count);
        const int end = std::clamp(endOffset < 0 ? count : endOffset, start, count);
        return label().text().mid(start, end - start);
    }
    [[nodiscard]] int characterCount() const override { return static_cast<int>(label().text().size()); }

    [[nodiscard]] QRect characterRect(int offset) const override {
        const QRectF local = label().characterRect(offset);
        return {label().mapToGlobal(local.topLeft().toPoint()), local.size().toSize()};
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = label().mapFromGlobal(point);
        return label().rect().contains(local) ? label().offsetAt(local) : -1;
    }

    void scrollToSubstring(int, int) override {}  // one line, always in view

    [[nodiscard]] QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;  // one run of text in one font and colour
        *endOffset = characterCount();
        return {};
    }

private:
    [[nodiscard]] Label& label() const { return *static_cast<Label*>(widget()); }
};

QAccessibleInterface* labelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Label::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new LabelAccessible(static_cast<Label*>(object));
    }
    return nullptr;
}

}  // namespace

void installLabelAccessibility() {
    // Qt keeps its factories for the process; one registration is enough.
    static const bool installed = [] {
        QAccessible::installFactory(&labelFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace falbrin::app
