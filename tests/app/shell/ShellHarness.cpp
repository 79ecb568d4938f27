// SPDX-License-Identifier: MIT
// The real `falbrin` with three things a test can see or steer, all through the environment:
// - each file the window inspects is reported on standard output as "inspect HEX" (its bytes);
// - FALBRIN_HARNESS_EXPORT_TO=DIR: once a file is loaded the window exports it there, as if
//   the user had chosen DIR in the folder chooser; "exporting HEX(DIR)" is reported at the first
//   progress, and the export is held there until it is cancelled (at most 60 s), unless
//   FALBRIN_HARNESS_LET_EXPORT_RUN=1; an export that fails reports "export-failed HEX(MESSAGE)",
//   the message the window shows;
// - FALBRIN_HARNESS_CHOOSE_FILE=1: once shown, the window opens its real file chooser (a modal
//   dialog) and reports "choosing" just before;
// - "ready" is reported once the window is shown.
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AppWindow.hpp"
#include "Application.hpp"

namespace {

using namespace falbrin;
using namespace falbrin::app;

void report(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

class ChosenFolder final : public FileChooser {
public:
    explicit ChosenFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::filesystem::path> runModal(const ChooserRequest& request) override {
        if (!request.canChooseDirectories) {
            return std::nullopt;
        }
        return folder_;
    }

private:
    std::filesystem::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
    const char* exportTo = std::getenv("FALBRIN_HARNESS_EXPORT_TO");
    const bool chooseFile = std::getenv("FALBRIN_HARNESS_CHOOSE_FILE") != nullptr;
    const bool holdExport = std::getenv("FALBRIN_HARNESS_LET_EXPORT_RUN") == nullptr;
    ApplicationHooks hooks;
    hooks.core = [holdExport](CoreOperations real) {
        real.inspect = [inspect = real.inspect](const std::filesystem::path& url) {
            report("inspect " + hex(url.string()));
            return inspect(url);
        };
        real.split = [split = real.split, holdExport](const AudioDescriptor& descriptor, const ChannelOrder& order,
                                                      const std::filesystem::path& destination,
                                                      const ExportCancellation& cancellation,
                                                      const std::function<void(double)>& progress) {
            bool held = false;
            return split(descriptor, order, destination, cancellation, [&](double value) {
                progress(value);
                if (held) {
                    return;
                }
                held = true;
                report("exporting " + hex(destination.string()));
                if (!holdExport) {
                    return;
                }
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!cancellation.isCancelled() && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        };
        return real;
    };
    std::optional<Subscription> exportWhenLoaded;
    if (exportTo != nullptr) {
        hooks.fileChooser = std::make_shared<ChosenFolder>(exportTo);
    }
    hooks.started = [&](SplitModel& model, AppWindow&) {
        report("ready");
        if (chooseFile) {
            QTimer::singleShot(0, [&model] {
                report("choosing");
                model.chooseFile();
                report("chosen");
            });
        }
        if (exportTo == nullptr) {
            return;
        }
        exportWhenLoaded = model.subscribe([&model, asked = false, exporting = false](ChangeSet) mutable {
            if (model.canExport() && !asked) {
                asked = true;
                // Not from inside the model's own announcement.
                QTimer::singleShot(0, [&model] { model.chooseDestination(); });
            }
            if (model.isExporting()) {
                exporting = true;
            } else if (exporting) {
                exporting = false;
                if (model.error()) {
                    report("export-failed " + hex(*model.error()));
                }
            }
        });
    };
    return runApplication(argc, argv, hooks);
}
