// SPDX-License-Identifier: MIT
#include "CommandLine.hpp"

#include "falbrin/Version.hpp"

namespace falbrin::app {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-") {
            line.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return CommandLine{Action::showHelp, {}, {}};
        } else if (argument == "-V" || argument == "--version") {
            return CommandLine{Action::showVersion, {}, {}};
        } else if (line.action == Action::openWindow) {
            line.action = Action::usageError;
            line.error = "falbrin：未知选项 “" + argument + "”。用 falbrin --help 查看用法。\n";
        }
    }
    return line;
}

std::string helpText() {
    return "用法：falbrin [选项] [文件]\n"
           "\n"
           "打开 Falbrin 窗口：把立体声、5.1 或 7.1 WAV 母带拆成单声道 WAV 文件，并测量它的响度；\n"
           "单声道文件只测量响度。\n"
           "给出文件时打开它；窗口已经开着时，文件交给那个窗口。一次只打开一个文件。\n"
           "\n"
           "选项：\n"
           "  -h, --help     显示本帮助并退出\n"
           "  -V, --version  显示版本并退出\n"
           "  --             其后的参数都是文件名\n"
           "\n"
           "也接受 Qt 的标准选项，例如 -platform offscreen。\n"
           "批处理与脚本请用 falbrin-cli。\n";
}

std::string versionText() { return "falbrin " + std::string(falbrinVersion) + "\n"; }

std::string extraFilesWarning(std::size_t ignored) {
    return "falbrin：一次只打开一个文件，已打开第一个，其余 " + std::to_string(ignored) + " 个未打开。\n";
}

}  // namespace falbrin::app
