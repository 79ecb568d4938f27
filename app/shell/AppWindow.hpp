// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

#include <QMainWindow>

#include "falbrin/app/SettingsStore.hpp"
#include "falbrin/app/SplitModel.hpp"

class QAction;

namespace falbrin::app {

class MainView;

/// The application's one window: title "Falbrin", 552 × 260 at first, never smaller than its
/// content, the main view as content, the import, export and quit commands and the copy of the
/// loudness report in its menu bar.
class AppWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{552, 260};

    AppWindow(SplitModel& model, SettingsStore& settings, QWidget* parent = nullptr);
    ~AppWindow() override;

    [[nodiscard]] QAction& importAction() const noexcept { return *import_; }
    [[nodiscard]] QAction& exportAction() const noexcept { return *export_; }
    [[nodiscard]] QAction& exportReportAction() const noexcept { return *exportReport_; }
    [[nodiscard]] QAction& quitAction() const noexcept { return *quit_; }
    [[nodiscard]] QAction& copyReportAction() const noexcept { return *copyReport_; }
    [[nodiscard]] MainView& mainView() const noexcept { return *view_; }

    /// An open-file request from outside: the file replaces whatever is loaded (the model ignores
    /// it while exporting or while a file or folder chooser is open). A relative path is taken from the working folder. The path's bytes are
    /// kept as they are. Brings the window forward.
    void openFile(const std::filesystem::path& path);
    /// Shows the window in front of the others.
    void bringForward();

signals:
    /// The window is about to close (by the user, Ctrl+Q or a termination signal): hand-overs stop
    /// before the model is shut down.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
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
    QAction* exportReport_;
    QAction* quit_;
    QAction* copyReport_;
    Subscription subscription_;
};

}  // namespace falbrin::app
