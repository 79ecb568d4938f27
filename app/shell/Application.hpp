// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "falbrin/app/CoreOperations.hpp"
#include "falbrin/app/FileChooser.hpp"
#include "falbrin/app/SplitModel.hpp"

namespace falbrin::app {

class AppWindow;

/// Replacements a test harness makes in the otherwise real application.
struct ApplicationHooks {
    /// Wraps the real core operations (e.g. to report or hold a call).
    std::function<CoreOperations(CoreOperations real)> core;
    /// Takes the place of the file dialogs.
    std::shared_ptr<FileChooser> fileChooser;
    /// Called once the window is shown, before the command line's file is opened.
    std::function<void(SplitModel& model, AppWindow& window)> started;
};

/// The whole of `falbrin`: reads the command line (help, version, one file), hands the file to the
/// window already open or opens the window, and runs it until it is closed, quit or told to end
/// by SIGTERM, SIGHUP or SIGINT; any of them cancels a running export and waits for its folder to
/// be removed. Returns the exit status: 0, 2 for a usage error, 128 + the signal when one ended it.
int runApplication(int& argc, char** argv, const ApplicationHooks& hooks = {});

}  // namespace falbrin::app
