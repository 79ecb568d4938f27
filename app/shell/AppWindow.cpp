// SPDX-License-Identifier: MIT
#include "AppWindow.hpp"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>

#include "MainView.hpp"
#include "falbrin/app/LoudnessReport.hpp"

namespace falbrin::app {

AppWindow::AppWindow(SplitModel& model, SettingsStore& settings, QWidget* parent) : QMainWindow(parent), model_(model) {
    setWindowTitle(QStringLiteral("Falbrin"));
    setObjectName(QStringLiteral("split-device"));
    view_ = new MainView(model_, settings, this);
    setCentralWidget(view_);
    setAcceptDrops(true);

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
    import_ = file->addAction(QStringLiteral("导入 WAV 文件…"));
    import_->setShortcut(QKeySequence::Open);
    import_->setShortcutContext(Qt::ApplicationShortcut);
    connect(import_, &QAction::triggered, this, [this] { model_.chooseFile(); });
    export_ = file->addAction(QStringLiteral("导出声道…"));
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_->setShortcutContext(Qt::ApplicationShortcut);
    connect(export_, &QAction::triggered, this, [this] { model_.chooseDestination(); });
    exportReport_ = file->addAction(QStringLiteral("导出响度报告…"));
    connect(exportReport_, &QAction::triggered, this, [this] { model_.chooseReportDestination(); });
    file->addSeparator();
    quit_ = file->addAction(QStringLiteral("退出"));
    // Spelt out: the platform's standard Quit binding is empty under some desktops and schemes.
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    // Quitting is closing the window, so both end the same way.
    connect(quit_, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑"));
    copyReport_ = edit->addAction(QStringLiteral("复制响度报告"));
    copyReport_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyReport_->setShortcutContext(Qt::ApplicationShortcut);
    connect(copyReport_, &QAction::triggered, this, [this] {
        if (const auto report = loudnessReport(model_)) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(*report));
        }
    });

    // The content gets the default size; the menu bar sits on top of it.
    resize(defaultSize + QSize(0, menuBar()->sizeHint().height()));
    subscription_ = model_.subscribe([this](ChangeSet) { refreshCommands(); });
    refreshCommands();
}

AppWindow::~AppWindow() { subscription_.reset(); }

void AppWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (view_->dragEntered(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void AppWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (view_->dragEntered(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void AppWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    view_->dragLeft();
    event->accept();
}

void AppWindow::dropEvent(QDropEvent* event) {
    if (view_->dropped(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void AppWindow::refreshCommands() {
    import_->setEnabled(!model_.isLoading() && !model_.isExporting() && !model_.isWritingReport());
    export_->setEnabled(model_.canExport());
    exportReport_->setEnabled(model_.canExportReport());
    copyReport_->setEnabled(model_.radar().isReady());
}

void AppWindow::openFile(const std::filesystem::path& path) {
    // A path typed on the command line is relative to where it was typed; the window shows the
    // file's folder and full path, as for a handed-over or chosen file.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    model_.load(error ? path : absolute.lexically_normal());
    bringForward();
}

void AppWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    QMainWindow::closeEvent(event);
}

void AppWindow::bringForward() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

}  // namespace falbrin::app
