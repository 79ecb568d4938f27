// SPDX-License-Identifier: MIT
// The falbrin executable: one window per user. A second launch hands its file to the first.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "AppWindow.hpp"
#include "DesktopFileBrowser.hpp"
#include "QtExecutor.hpp"
#include "QtFileChooser.hpp"
#include "QtSettingsStore.hpp"
#include "SingleInstance.hpp"

int main(int argc, char** argv) {
    using namespace falbrin::app;
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Falbrin"));
    QApplication::setApplicationName(QStringLiteral("Falbrin"));
    QApplication::setDesktopFileName(QStringLiteral("falbrin"));

    QStringList files = QApplication::arguments().mid(1);
    SingleInstance instance;
    if (instance.handOver(files)) {
        return 0;
    }
    instance.listen();  // without the socket the window still works; later launches open their own

    // The front panel is designed for a light scheme, whatever the desktop's theme says.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());

    auto executor = std::make_shared<QtExecutor>();
    auto chooser = std::make_shared<QtFileChooser>();
    auto settings = std::make_shared<QtSettingsStore>();
    auto browser = std::make_shared<DesktopFileBrowser>();
    const auto model = SplitModel::create(SplitModelServices{executor, chooser, settings, browser});

    AppWindow window(*model, *settings);
    chooser->setParent(&window);
    instance.onFiles = [&window](const QStringList& handed) {
        if (handed.isEmpty()) {
            window.bringForward();
        } else {
            window.openFile(handed.front());
        }
    };
    window.show();
    if (!files.isEmpty()) {
        window.openFile(files.front());
    }

    const int status = QApplication::exec();

    // Quitting mid-export cancels it, and the export removes its temporary folder before the
    // process ends. Its outcome is then delivered so the model is idle and the analysis can be
    // cancelled too instead of being waited for.
    model->cancelExport();
    executor->waitForUserInitiatedJobs();
    QCoreApplication::sendPostedEvents();
    model->clear();
    executor->waitForBackgroundJobs();
    chooser->setParent(nullptr);
    return status;
}
