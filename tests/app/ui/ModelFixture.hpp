// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "falbrin/app/SplitModel.hpp"
#include "falbrin/app/testing/Doubles.hpp"
#include "falbrin/app/testing/ManualExecutor.hpp"

namespace falbrin::app::testing {

/// What the fake inspection reports for a file.
struct FakeSource {
    std::string path = "/media/masters/Reel 1 mix.wav";
    Layout layout = Layout::fivePointOne;
    std::optional<ChannelOrder> detected = Channel::smpte();
    std::string detectionMessage = "按声道掩码识别为 SMPTE 顺序";
    double sampleRate = 48000;
    std::int64_t frames = 48000 * 205;
    bool broadcast = true;
};

[[nodiscard]] AudioDescriptor makeDescriptor(const FakeSource& fake);

/// A finished analysis with a smooth shape around `level`, every column measured.
[[nodiscard]] FileRadar makeReport(std::string id, double duration, float level = -23);

/// A split model over the step-by-step executor and in-memory doubles, with a fake core whose
/// answers the test sets: inspection yields `source` (or throws `inspectError`), the analysis
/// yields `report` (or throws `analyseError`), the split yields a file per channel of the source's
/// layout in the chosen folder.
class ModelFixture {
public:
    ModelFixture();

    FakeSource source;
    std::optional<std::string> inspectError;
    std::optional<FileRadar> report;
    std::optional<std::string> analyseError;
    int analysePercent = 42;      // reported once by the analysis before it ends
    double exportProgress = 0.5;  // reported once by the split before it ends

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedFileChooser> chooser = std::make_shared<ScriptedFileChooser>();
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingFileBrowser> browser = std::make_shared<RecordingFileBrowser>();
    std::shared_ptr<SplitModel> model;

    /// Loads `source` and completes the inspection; the analysis, if one starts, waits.
    void loadSource();
    /// Runs the waiting analysis to its end with `report` (a default one when unset).
    void finishAnalysis();
    /// Starts an export into `folder` through the chooser; the split waits.
    void startExport(const std::filesystem::path& folder = "/media/exports");
    /// Runs the waiting split to its end.
    void finishExport();
    /// Runs one waiting background job of either kind, then the continuations it posted.
    void runNextJob();
};

}  // namespace falbrin::app::testing
