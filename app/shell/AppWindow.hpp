// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>

#include "falbrin/app/SettingsStore.hpp"
#include "falbrin/app/SplitModel.hpp"

class QAction;

namespace falbrin::app {

class MainView;

/// The application's one window: title "Falbrin", 552 × 260 at first, never smaller than its
/// content, the main view as content and the import and export commands in its menu bar.
class AppWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{552, 260};

    AppWindow(SplitModel& model, SettingsStore& settings, QWidget* parent = nullptr);
    ~AppWindow() override;

    [[nodiscard]] QAction& importAction() const noexcept { return *import_; }
    [[nodiscard]] QAction& exportAction() const noexcept { return *export_; }
    [[nodiscard]] MainView& mainView() const noexcept { return *view_; }

    /// An open-file request from outside: the file replaces whatever is loaded (the model ignores
    /// it while exporting). Brings the window forward.
    void openFile(const QString& path);
    /// Shows the window in front of the others.
    void bringForward();

protected:
    // Drags over the menu bar land on the window itself; the main view decides for the whole window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshCommands();

    SplitModel& model_;
    MainView* view_;
    QAction* import_;
    QAction* export_;
    Subscription subscription_;
};

}  // namespace falbrin::app
