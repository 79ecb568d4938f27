// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace falbrin::app {

/// What the arguments of `falbrin` ask for. Arguments are taken as the bytes they are, so any file
/// name the system allows can be opened.
struct CommandLine {
    enum class Action {
        openWindow,   // with `files` (maybe none)
        showHelp,     // -h, --help
        showVersion,  // -V, --version
        usageError,   // `error` says what is wrong
    };

    Action action = Action::openWindow;
    std::vector<std::filesystem::path> files;  // in the order given, as given (maybe relative)
    std::string error;

    /// Reads the arguments after the program name. "--" ends the options: everything after it is a
    /// file. A help or version option anywhere before it wins over anything else.
    [[nodiscard]] static CommandLine parse(const std::vector<std::string>& arguments);
};

/// The text `falbrin --help` prints.
[[nodiscard]] std::string helpText();
/// The text `falbrin --version` prints.
[[nodiscard]] std::string versionText();
/// The warning printed when more than one file is given: only the first is opened.
[[nodiscard]] std::string extraFilesWarning(std::size_t ignored);

}  // namespace falbrin::app
