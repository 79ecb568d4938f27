// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "falbrin/app/CoreOperations.hpp"
#include "falbrin/app/DroppedItem.hpp"
#include "falbrin/app/Executor.hpp"
#include "falbrin/app/FileBrowser.hpp"
#include "falbrin/app/FileChooser.hpp"
#include "falbrin/app/ModelChange.hpp"
#include "falbrin/app/OrderChoice.hpp"
#include "falbrin/app/RadarState.hpp"
#include "falbrin/app/SettingsStore.hpp"
#include "falbrin/app/SplitPane.hpp"
#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/ExportCancellation.hpp"

namespace falbrin::app {

struct SplitModelAccess;

/// The platform services the model is built on. All must be non-null.
struct SplitModelServices {
    std::shared_ptr<Executor> executor;
    std::shared_ptr<FileChooser> fileChooser;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<FileBrowser> fileBrowser;
    CoreOperations core = CoreOperations::real();
};

/// The one observable object behind the window: the inspected source, the order preset, the
/// import/export/radar state and the actions that change them.
///
/// Everything here is called on the main thread only. Background jobs never touch the model: they
/// post their outcomes and progress to the main thread through the executor, holding the model
/// weakly, and an outcome is applied only while the job's identity is still the current one.
/// Observers are told after each operation that changed an observable property, once the model is
/// consistent again (see ChangeObserver).
class SplitModel : public std::enable_shared_from_this<SplitModel> {
    struct Private;

public:
    /// A model with every property at its initial value.
    [[nodiscard]] static std::shared_ptr<SplitModel> create(SplitModelServices services);

    SplitModel(const SplitModel&) = delete;
    SplitModel& operator=(const SplitModel&) = delete;
    ~SplitModel();

    // Observable properties.
    [[nodiscard]] const std::optional<AudioDescriptor>& descriptor() const noexcept;
    [[nodiscard]] OrderChoice choice() const noexcept;
    [[nodiscard]] bool isLoading() const noexcept;
    [[nodiscard]] bool isExporting() const noexcept;
    /// The running export was asked to stop and its outcome has not arrived yet (removing its
    /// work folder can take seconds). Only ever true while exporting.
    [[nodiscard]] bool isCancelling() const noexcept;
    /// Export progress, 0 to 1.
    [[nodiscard]] double progress() const noexcept;
    /// Message of the last failed import or export.
    [[nodiscard]] const std::optional<std::string>& error() const noexcept;
    /// Outcome of the last successful export.
    [[nodiscard]] const std::optional<SplitResult>& result() const noexcept;
    /// A loudness report is being written: the source is read again for its checksum, and held.
    [[nodiscard]] bool isWritingReport() const noexcept;
    /// The loudness report last written for the source shown, until the source, its order or an
    /// export takes over the status line.
    [[nodiscard]] const std::optional<std::filesystem::path>& reportFile() const noexcept;
    [[nodiscard]] SplitPane pane() const noexcept;
    [[nodiscard]] const RadarState& radar() const noexcept;
    /// The delivery the radar's figures are judged against: the one stored in the settings, r128
    /// when none or an unknown one is stored.
    [[nodiscard]] const DeliveryProfile& deliveryProfile() const noexcept;

    // Derived values, computed on every read.
    /// The input order export and radar use, as the source's layout gives it (Layout::orderFor): none
    /// without a descriptor, the preset's order for smpte and film, the detected order for automatic
    /// (none when nothing was detected, except in a layout of one order, which has that one). A
    /// preset the layout lacks counts as automatic.
    [[nodiscard]] std::optional<ChannelOrder> order() const;
    /// Why the loaded source cannot be exported in any order: the core's text for a mono file, which
    /// has nothing to split. None otherwise and without a source.
    [[nodiscard]] std::optional<std::string> exportNote() const;
    [[nodiscard]] bool canExport() const;
    /// A loudness report can be written: the radar is ready and nothing holds the source.
    [[nodiscard]] bool canExportReport() const;
    /// The status line.
    [[nodiscard]] std::string stateLabel() const;
    /// The ready radar's standards figures judged against the delivery profile; none unless ready.
    [[nodiscard]] std::optional<std::vector<CriterionVerdict>> deliveryVerdict() const;

    /// Sets the preset. A different value clears `result` and `error` and refreshes the radar;
    /// the same value does nothing.
    void setChoice(OrderChoice choice);
    /// Judges against the built-in profile of `key` from now on and stores the choice; an unknown
    /// key or the current one does nothing.
    void setDeliveryProfile(std::string_view key);
    /// Shows `pane` and stops a finishing analysis from switching to the radar pane.
    void selectPane(SplitPane pane);
    /// Asks the running export, if any, to stop at its next block; it is cancelling from now until
    /// its outcome arrives.
    void cancelExport();

    // While a chooser is open (chooseFile, chooseDestination, chooseReportDestination) the source is held as it is while
    // exporting: load, drops, clear and the choosers are refused until the chooser answers, so that
    // the answer is for the file the user saw when it opened.

    /// Imports the file at `url` (ignored while exporting or a chooser is open).
    void load(const std::filesystem::path& url);
    /// Lets the user pick a source file and imports it (ignored while loading, exporting or a
    /// chooser is open).
    void chooseFile();
    /// Takes the first dropped item's file location and imports it. True when the drop is taken;
    /// refused while loading, exporting or a chooser is open.
    bool receiveDrop(const DroppedItems& items);
    /// Forgets the source (ignored while exporting or a chooser is open).
    void clear();
    /// Lets the user pick a folder and exports one file per channel of the source's layout into it
    /// (ignored unless canExport, and while a chooser is open).
    void chooseDestination();
    /// Lets the user name a file and writes the loudness report of the ready radar there, never
    /// replacing one (ignored unless canExportReport). The source is held from the chooser's opening
    /// until the report is written.
    void chooseReportDestination();
    /// Shows the exported files in the file browser (ignored without a result).
    void reveal();
    /// Starts the loudness analysis for the current source and order unless the current job already
    /// belongs to them; `retry` restarts it anyway.
    void refreshRadar(bool retry);

    /// Subscribes `observer` to change announcements until the subscription is dropped.
    [[nodiscard]] Subscription subscribe(ChangeObserver observer);

    // Identities of the current jobs, for tests and diagnostics.
    [[nodiscard]] const std::string& loadGeneration() const noexcept;
    [[nodiscard]] const std::string& radarGeneration() const noexcept;
    [[nodiscard]] const std::optional<ChannelOrder>& radarOrder() const noexcept;
    [[nodiscard]] bool showReportWhenReady() const noexcept;
    [[nodiscard]] bool hasRadarTask() const noexcept;
    [[nodiscard]] bool hasExportToken() const noexcept;

private:
    friend struct SplitModelAccess;
    explicit SplitModel(SplitModelServices services);

    std::unique_ptr<Private> d_;
};

}  // namespace falbrin::app
