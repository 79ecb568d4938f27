// SPDX-License-Identifier: MIT
#include "Application.hpp"

#include <iostream>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "AppWindow.hpp"
#include "CommandLine.hpp"
#include "DesktopFileBrowser.hpp"
#include "DesktopIdentity.hpp"
#include "PrivateDirectory.hpp"
#include "QtExecutor.hpp"
#include "QtFileChooser.hpp"
#include "QtSettingsStore.hpp"
#include "SingleInstance.hpp"
#include "TerminationSignals.hpp"
#include "WindowLanguage.hpp"
#include "falbrin/core/FailedWriteSignals.hpp"

namespace falbrin::app {
namespace {

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

}  // namespace

int runApplication(int& argc, char** argv, const ApplicationHooks& hooks) {
    // A write past the file-size limit or into a closed pipe fails as a write, and the export that
    // made it fails and is cleaned up, rather than ending the window.
    ignoreSignalsOfFailedWrites();
    // Help and version need no display, so they are answered before Qt starts.
    const CommandLine early = CommandLine::parse(argumentsOf(argc, argv));
    if (early.action == CommandLine::Action::showHelp) {
        std::cout << helpText() << std::flush;
        return 0;
    }
    if (early.action == CommandLine::Action::showVersion) {
        std::cout << versionText() << std::flush;
        return 0;
    }

    QApplication application(argc, argv);
    // Qt's own dialogs speak the window's language, its dates and sizes included; before any
    // widget, as each takes the default locale when it is made.
    const WindowLanguage language;
    // Qt has taken its own options (-platform …) out of argv; the rest are ours, byte for byte.
    const CommandLine line = CommandLine::parse(argumentsOf(argc, argv));
    if (line.action == CommandLine::Action::usageError) {
        std::cerr << line.error << std::flush;
        return 2;
    }
    if (line.files.size() > 1) {
        std::cerr << extraFilesWarning(line.files.size() - 1) << std::flush;
    }
    std::vector<std::filesystem::path> files;
    if (!line.files.empty()) {
        files.push_back(absolutePath(line.files.front()));
    }

    QApplication::setOrganizationName(QStringLiteral("Falbrin"));
    QApplication::setApplicationName(QStringLiteral("Falbrin"));
    QApplication::setDesktopFileName(QString::fromUtf16(applicationId));

    SingleInstance instance(handover::socketDirectoryOfThisUser());
    if (instance.handOver(files)) {
        return 0;
    }
    const TerminationSignals terminationSignals;
    instance.listen();  // without the socket the window still works; later launches open their own

    QApplication::setWindowIcon(applicationIcon());
    // The front panel is designed for a light scheme, whatever the desktop's theme says.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());

    auto executor = std::make_shared<QtExecutor>();
    auto dialogs = std::make_shared<QtFileChooser>();
    std::shared_ptr<FileChooser> chooser = hooks.fileChooser ? hooks.fileChooser : dialogs;
    auto settings = std::make_shared<QtSettingsStore>();
    auto browser = std::make_shared<DesktopFileBrowser>();
    CoreOperations core = CoreOperations::real();
    if (hooks.core) {
        core = hooks.core(std::move(core));
    }
    const auto model = SplitModel::create(SplitModelServices{executor, chooser, settings, browser, std::move(core)});

    AppWindow window(*model, *settings);
    dialogs->setParent(&window);
    // From the moment closing starts nothing more is taken: a later launch opens its own window.
    QObject::connect(&window, &AppWindow::closing, &instance, &SingleInstance::stopListening);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::stopListening);
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &window, &QWidget::close);
    instance.onFiles = [&window](const std::vector<std::filesystem::path>& handed) {
        if (handed.empty()) {
            window.bringForward();
        } else {
            window.openFile(handed.front());
        }
    };
    window.show();
    if (hooks.started) {
        hooks.started(*model, window);
    }
    if (!files.empty()) {
        window.openFile(files.front());
    }

    const int status = QApplication::exec();

    // Closing mid-export cancels it, and the export removes its temporary folder before the
    // process ends. Its outcome is then delivered so the model is idle and the analysis can be
    // cancelled too instead of being waited for.
    instance.stopListening();
    model->cancelExport();
    executor->waitForUserInitiatedJobs();
    QCoreApplication::sendPostedEvents();
    model->clear();
    executor->waitForBackgroundJobs();
    dialogs->setParent(nullptr);
    if (terminationSignals.received() != 0) {
        return 128 + terminationSignals.received();
    }
    return status;
}

}  // namespace falbrin::app
