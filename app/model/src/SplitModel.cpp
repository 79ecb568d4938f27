// SPDX-License-Identifier: MIT
#include "falbrin/app/SplitModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

#include "falbrin/core/Messages.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/Uuid.hpp"
#include "falbrin/report/LoudnessSheet.hpp"

namespace falbrin::app {

namespace {

/// A background job's outcome as it travels to the main thread: the value, or the error's text.
template <typename T>
using Outcome = std::variant<T, std::string>;

/// The text a user sees for the exception in flight.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const SplitError& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "未知错误";
    }
}

template <typename Body>
auto capture(Body&& body) -> Outcome<decltype(body())> {
    try {
        return body();
    } catch (...) {
        return describeCurrentException();
    }
}

/// Posts to the main thread while the executor still exists. Jobs hold the executor weakly: a
/// queued job owning its executor would keep both alive forever.
void postToMain(const std::weak_ptr<Executor>& executor, std::function<void()> continuation) {
    if (const auto strong = executor.lock()) {
        strong->postToMain(std::move(continuation));
    }
}

constexpr std::string_view kImportMessage = "选择单声道、立体声、5.1 或 7.1 WAV 母带";
constexpr std::string_view kExportMessage = "选择导出位置";
constexpr std::string_view kExportPrompt = "导出到这里";
constexpr std::string_view kReportMessage = "导出响度报告";
constexpr std::string_view kReportPrompt = "导出";

/// How the order a report names was arrived at: a preset the user picked, the file's own markings,
/// or, where they gave none or disagreed, the layout's one order standing in.
report::OrderOrigin orderOrigin(const AudioDescriptor& descriptor, OrderChoice choice) {
    if (descriptor.layout.offersOrderChoice() && choice != OrderChoice::automatic) {
        return report::OrderOrigin::chosen;
    }
    return descriptor.detectedOrder ? report::OrderOrigin::detected : report::OrderOrigin::fallback;
}

}  // namespace

struct SplitModel::Private {
    explicit Private(SplitModelServices s) : services(std::move(s)) {}

    SplitModelServices services;

    // Observable.
    std::optional<AudioDescriptor> descriptor;
    OrderChoice choice = OrderChoice::automatic;
    bool isLoading = false;
    bool isExporting = false;
    bool isCancelling = false;
    double progress = 0;
    std::optional<std::string> error;
    std::optional<SplitResult> result;
    bool isWritingReport = false;
    std::optional<std::filesystem::path> reportFile;
    SplitPane pane = SplitPane::channels;
    RadarState radar;
    const DeliveryProfile* deliveryProfile = &deliveryProfiles().front();

    // Private.
    std::optional<TaskHandle> radarTask;
    std::string radarGeneration = makeUuid();
    std::optional<ChannelOrder> radarOrder;
    bool showReportWhenReady = true;
    std::shared_ptr<ExportCancellation> token;
    std::string loadGeneration = makeUuid();
    // A chooser is open: its answer is for the source shown now, so until it answers the source is
    // held as it is during an export (its nested event loop may deliver a hand-over or a drop).
    bool chooserOpen = false;

    // Change announcement.
    struct Observer {
        std::uint64_t id;
        std::shared_ptr<ChangeObserver> callback;
    };
    std::vector<Observer> observers;
    std::uint64_t nextObserverId = 1;
    int batchDepth = 0;
    ChangeSet pending;
};

// ---------------------------------------------------------------------------------------------
// Construction, properties, derived values

std::shared_ptr<SplitModel> SplitModel::create(SplitModelServices services) {
    if (!services.executor || !services.fileChooser || !services.settings || !services.fileBrowser) {
        throw std::invalid_argument(
            "SplitModel needs an executor, a file chooser, a settings store and a file browser");
    }
    if (!services.core.inspect || !services.core.split || !services.core.analyse) {
        throw std::invalid_argument("SplitModel needs all three core operations");
    }
    return std::shared_ptr<SplitModel>(new SplitModel(std::move(services)));
}

SplitModel::SplitModel(SplitModelServices services) : d_(std::make_unique<Private>(std::move(services))) {
    // A key stored by another version, or edited by hand, leaves the default in place.
    if (const auto key = d_->services.settings->string(settingsKeys::deliveryProfile)) {
        if (const DeliveryProfile* profile = findDeliveryProfile(*key)) {
            d_->deliveryProfile = profile;
        }
    }
}

SplitModel::~SplitModel() {
    // Nothing may keep running on our behalf; a job's late outcome finds no model and is dropped.
    if (d_->radarTask) {
        d_->radarTask->cancel();
    }
}

const std::optional<AudioDescriptor>& SplitModel::descriptor() const noexcept { return d_->descriptor; }
OrderChoice SplitModel::choice() const noexcept { return d_->choice; }
bool SplitModel::isLoading() const noexcept { return d_->isLoading; }
bool SplitModel::isExporting() const noexcept { return d_->isExporting; }
bool SplitModel::isCancelling() const noexcept { return d_->isCancelling; }
double SplitModel::progress() const noexcept { return d_->progress; }
const std::optional<std::string>& SplitModel::error() const noexcept { return d_->error; }
const std::optional<SplitResult>& SplitModel::result() const noexcept { return d_->result; }
bool SplitModel::isWritingReport() const noexcept { return d_->isWritingReport; }
const std::optional<std::filesystem::path>& SplitModel::reportFile() const noexcept { return d_->reportFile; }
SplitPane SplitModel::pane() const noexcept { return d_->pane; }
const RadarState& SplitModel::radar() const noexcept { return d_->radar; }
const DeliveryProfile& SplitModel::deliveryProfile() const noexcept { return *d_->deliveryProfile; }

const std::string& SplitModel::loadGeneration() const noexcept { return d_->loadGeneration; }
const std::string& SplitModel::radarGeneration() const noexcept { return d_->radarGeneration; }
const std::optional<ChannelOrder>& SplitModel::radarOrder() const noexcept { return d_->radarOrder; }
bool SplitModel::showReportWhenReady() const noexcept { return d_->showReportWhenReady; }
bool SplitModel::hasRadarTask() const noexcept { return d_->radarTask.has_value(); }
bool SplitModel::hasExportToken() const noexcept { return d_->token != nullptr; }

std::optional<ChannelOrder> SplitModel::order() const {
    if (!d_->descriptor) {
        return std::nullopt;
    }
    const Layout layout = d_->descriptor->layout;
    // A preset the layout lacks (the film order of a stereo file) leaves the order to the file, as
    // automatic does: a layout of one order has that order, whatever was picked for another file.
    const OrderPreset preset = layout.presetOrder(d_->choice) ? OrderPreset(d_->choice) : OrderPreset::automatic;
    return layout.orderFor(preset, d_->descriptor->detectedOrder);
}

std::optional<std::string> SplitModel::exportNote() const {
    if (d_->descriptor && d_->descriptor->layout == Layout::mono) {
        return std::string(messageText(Message::monoSplit));
    }
    return std::nullopt;
}

bool SplitModel::canExport() const {
    return d_->descriptor.has_value() && order().has_value() && !exportNote() && !d_->isLoading && !d_->isExporting &&
           !d_->isWritingReport;
}

std::string SplitModel::stateLabel() const {
    if (d_->isLoading) {
        return "正在读取文件…";
    }
    if (d_->isCancelling) {
        return "正在取消…";
    }
    if (d_->isWritingReport) {
        return "正在写入响度报告…";
    }
    if (d_->isExporting) {
        // Truncated toward zero, so 100 appears only when the export is complete. The tiny bias
        // keeps fractions such as 0.29, whose binary product is 28.999…, at their decimal percent.
        double percent = d_->progress * 100.0;
        percent = std::isfinite(percent) ? std::trunc(percent + (percent >= 0 ? 1e-9 : -1e-9)) : 0.0;
        percent = std::clamp(percent, -1e9, 1e9);
        return "正在导出  " + std::to_string(static_cast<long long>(percent)) + "%";
    }
    if (d_->reportFile) {
        return "已导出响度报告 · " + d_->reportFile->filename().string();
    }
    if (d_->result) {
        return "导出完成 · " + std::to_string(d_->result->files.size()) + " 个单声道文件";
    }
    if (!d_->descriptor) {
        return "等待导入";
    }
    if (auto note = exportNote()) {
        return std::move(*note);
    }
    if (order()) {
        return "就绪 · 原采样率 / 原位深";
    }
    return "等待确认声道顺序";
}

std::optional<std::vector<CriterionVerdict>> SplitModel::deliveryVerdict() const {
    if (const FileRadar* report = d_->radar.report()) {
        return judgeDelivery(report->standards, d_->deliveryProfile->criteria);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Change announcement

Subscription SplitModel::subscribe(ChangeObserver observer) {
    const std::uint64_t id = d_->nextObserverId++;
    d_->observers.push_back({id, std::make_shared<ChangeObserver>(std::move(observer))});
    return Subscription([weak = weak_from_this(), id] {
        if (const auto model = weak.lock()) {
            auto& observers = model->d_->observers;
            std::erase_if(observers, [id](const Private::Observer& o) { return o.id == id; });
        }
    });
}

namespace {

class BatchScope {
public:
    explicit BatchScope(int& depth) : depth_(depth) { ++depth_; }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    ~BatchScope() { --depth_; }

private:
    int& depth_;
};

class ChooserScope {
public:
    explicit ChooserScope(bool& open) : open_(open) { open_ = true; }
    ChooserScope(const ChooserScope&) = delete;
    ChooserScope& operator=(const ChooserScope&) = delete;
    ~ChooserScope() { open_ = false; }

private:
    bool& open_;
};

}  // namespace

// The model's internals: every change goes through these setters, inside a batch, so that
// observers hear of each operation once, after it, with the set of properties it touched.
struct SplitModelAccess {
    using Private = SplitModel::Private;

    static void announce(SplitModel& model) {
        Private& d = *model.d_;
        if (d.batchDepth != 0 || d.pending.isEmpty()) {
            return;
        }
        const ChangeSet changed = d.pending;
        d.pending = ChangeSet{};
        // Observers may subscribe, unsubscribe or act while being told; call a snapshot and skip
        // those that left meanwhile.
        const std::vector<Private::Observer> snapshot = d.observers;
        for (const auto& observer : snapshot) {
            const bool stillSubscribed = std::any_of(d.observers.begin(), d.observers.end(),
                                                     [&](const Private::Observer& o) { return o.id == observer.id; });
            if (stillSubscribed) {
                (*observer.callback)(changed);
            }
        }
    }

    template <typename Body>
    static void batch(SplitModel& model, Body&& body) {
        {
            const BatchScope scope(model.d_->batchDepth);
            body(*model.d_);
        }
        announce(model);
    }

    static void mark(Private& d, ModelProperty property) { d.pending |= property; }

    /// The source may be replaced or removed: not while it is exported or a chooser is open.
    static bool sourceIsFree(const Private& d) noexcept {
        return !d.isExporting && !d.chooserOpen && !d.isWritingReport;
    }

    static std::optional<std::filesystem::path> runChooser(Private& d, const ChooserRequest& request) {
        const ChooserScope open(d.chooserOpen);
        return d.services.fileChooser->runModal(request);
    }

    // Setters of the observable properties; each marks its property as changed.
    static void setDescriptor(Private& d, std::optional<AudioDescriptor> value) {
        d.descriptor = std::move(value);
        mark(d, ModelProperty::descriptor);
    }
    static void setLoading(Private& d, bool value) {
        d.isLoading = value;
        mark(d, ModelProperty::isLoading);
    }
    static void setExporting(Private& d, bool value) {
        d.isExporting = value;
        mark(d, ModelProperty::isExporting);
    }
    static void setCancelling(Private& d, bool value) {
        if (value != d.isCancelling) {
            d.isCancelling = value;
            mark(d, ModelProperty::isCancelling);
        }
    }
    static void setProgress(Private& d, double value) {
        d.progress = value;
        mark(d, ModelProperty::progress);
    }
    static void setError(Private& d, std::optional<std::string> value) {
        d.error = std::move(value);
        mark(d, ModelProperty::error);
    }
    static void setResult(Private& d, std::optional<SplitResult> value) {
        d.result = std::move(value);
        mark(d, ModelProperty::result);
    }
    static void setWritingReport(Private& d, bool value) {
        d.isWritingReport = value;
        mark(d, ModelProperty::report);
    }
    static void setReportFile(Private& d, std::optional<std::filesystem::path> value) {
        if (value != d.reportFile) {
            d.reportFile = std::move(value);
            mark(d, ModelProperty::report);
        }
    }
    static void setPane(Private& d, SplitPane value) {
        d.pane = value;
        mark(d, ModelProperty::pane);
    }
    static void setRadar(Private& d, RadarState value) {
        d.radar = std::move(value);
        mark(d, ModelProperty::radar);
    }

    static void cancelRadarTask(Private& d) {
        if (d.radarTask) {
            d.radarTask->cancel();
        }
        d.radarTask.reset();
    }

    // The change rule of `choice`, used by the public setter and by the resets of load and clear.
    static void assignChoice(SplitModel& model, Private& d, OrderChoice value) {
        if (value == d.choice) {
            return;
        }
        d.choice = value;
        mark(d, ModelProperty::choice);
        setResult(d, std::nullopt);
        setReportFile(d, std::nullopt);
        setError(d, std::nullopt);
        refreshRadar(model, d, false);
    }

    static void resetRadar(Private& d) {
        cancelRadarTask(d);
        d.radarOrder.reset();
        d.radarGeneration = makeUuid();
        setRadar(d, RadarState::empty());
        setPane(d, SplitPane::channels);
        d.showReportWhenReady = true;
    }

    static void refreshRadar(SplitModel& model, Private& d, bool retry) {
        std::optional<ChannelOrder> order = model.order();
        if (!d.descriptor || !order) {
            cancelRadarTask(d);
            d.radarOrder.reset();
            d.radarGeneration = makeUuid();
            setRadar(d, d.descriptor ? RadarState::needsOrder() : RadarState::empty());
            return;
        }
        if (d.radarOrder && *d.radarOrder == *order && !retry) {
            return;
        }

        cancelRadarTask(d);
        d.radarOrder = order;
        d.radarGeneration = makeUuid();
        const std::string job = d.radarGeneration;
        setRadar(d, RadarState::analysing(0));

        const TaskHandle handle;
        const std::weak_ptr<Executor> poster = d.services.executor;
        d.services.executor->runInBackground(
            TaskPriority::utility, [weak = model.weak_from_this(), poster, analyse = d.services.core.analyse,
                                    descriptor = *d.descriptor, order = std::move(*order), job, handle] {
                const auto cancelled = [handle] { return handle.isCancelled(); };
                const auto progress = [weak, poster, job](int percent) {
                    postToMain(poster, [weak, job, percent] {
                        if (const auto m = weak.lock()) {
                            batch(*m, [&](Private& md) { radarPercent(md, job, percent); });
                        }
                    });
                };
                Outcome<FileRadar> outcome = capture([&] { return analyse(descriptor, order, cancelled, progress); });
                if (handle.isCancelled() || weak.expired()) {
                    return;
                }
                postToMain(poster, [weak, job, outcome = std::move(outcome)]() mutable {
                    if (const auto m = weak.lock()) {
                        batch(*m, [&](Private& md) { finishRadar(md, std::move(outcome), job); });
                    }
                });
            });
        d.radarTask = handle;
    }

    static void radarPercent(Private& d, const std::string& job, int percent) {
        if (d.radarGeneration != job) {
            return;
        }
        const std::optional<int> shown = d.radar.percent();
        if (shown && *shown < percent) {
            setRadar(d, RadarState::analysing(percent));
        }
    }

    static void finishRadar(Private& d, Outcome<FileRadar> outcome, const std::string& job) {
        if (d.radarGeneration != job) {
            return;
        }
        d.radarTask.reset();
        if (auto* message = std::get_if<std::string>(&outcome)) {
            setRadar(d, RadarState::failed(std::move(*message)));
            return;
        }
        setRadar(d, RadarState::ready(std::make_shared<const FileRadar>(std::move(std::get<FileRadar>(outcome)))));
        if (d.showReportWhenReady) {
            setPane(d, SplitPane::radar);
        }
    }

    static void finishLoad(SplitModel& model, Private& d, const std::string& job, Outcome<AudioDescriptor> outcome) {
        if (d.loadGeneration != job) {
            return;
        }
        setLoading(d, false);
        if (auto* message = std::get_if<std::string>(&outcome)) {
            setError(d, std::move(*message));
            return;
        }
        setDescriptor(d, std::move(std::get<AudioDescriptor>(outcome)));
        refreshRadar(model, d, false);
    }

    static void finishReport(Private& d, Outcome<std::filesystem::path> outcome) {
        setWritingReport(d, false);
        if (auto* message = std::get_if<std::string>(&outcome)) {
            setError(d, std::move(*message));
            return;
        }
        setReportFile(d, std::move(std::get<std::filesystem::path>(outcome)));
    }

    static void finishExport(Private& d, Outcome<SplitResult> outcome) {
        setExporting(d, false);
        setCancelling(d, false);
        d.token.reset();
        if (auto* message = std::get_if<std::string>(&outcome)) {
            setError(d, std::move(*message));
            return;
        }
        setResult(d, std::move(std::get<SplitResult>(outcome)));
        setProgress(d, 1.0);
    }
};

// ---------------------------------------------------------------------------------------------
// Operations

void SplitModel::setChoice(OrderChoice choice) {
    SplitModelAccess::batch(*this, [&](Private& d) { SplitModelAccess::assignChoice(*this, d, choice); });
}

void SplitModel::setDeliveryProfile(std::string_view key) {
    const DeliveryProfile* profile = findDeliveryProfile(key);
    if (profile == nullptr || profile == d_->deliveryProfile) {
        return;
    }
    d_->services.settings->setString(settingsKeys::deliveryProfile, std::string(profile->key));
    SplitModelAccess::batch(*this, [&](Private& d) {
        d.deliveryProfile = profile;
        SplitModelAccess::mark(d, ModelProperty::deliveryProfile);
    });
}

void SplitModel::selectPane(SplitPane pane) {
    SplitModelAccess::batch(*this, [&](Private& d) {
        SplitModelAccess::setPane(d, pane);
        d.showReportWhenReady = false;
    });
}

void SplitModel::cancelExport() {
    if (!d_->token) {
        return;
    }
    d_->token->cancel();
    SplitModelAccess::batch(*this, [](Private& d) { SplitModelAccess::setCancelling(d, true); });
}

void SplitModel::refreshRadar(bool retry) {
    SplitModelAccess::batch(*this, [&](Private& d) { SplitModelAccess::refreshRadar(*this, d, retry); });
}

void SplitModel::load(const std::filesystem::path& url) {
    if (!SplitModelAccess::sourceIsFree(*d_)) {
        return;
    }
    SplitModelAccess::batch(*this, [&](Private& d) {
        using A = SplitModelAccess;
        A::resetRadar(d);
        d.loadGeneration = makeUuid();
        const std::string job = d.loadGeneration;
        A::setLoading(d, true);
        A::setError(d, std::nullopt);
        A::setResult(d, std::nullopt);
        A::setReportFile(d, std::nullopt);
        A::setDescriptor(d, std::nullopt);
        A::assignChoice(*this, d, OrderChoice::automatic);

        const std::weak_ptr<Executor> poster = d.services.executor;
        d.services.executor->runInBackground(
            TaskPriority::userInitiated,
            [weak = weak_from_this(), poster, inspect = d.services.core.inspect, url, job] {
                Outcome<AudioDescriptor> outcome = capture([&] { return inspect(url); });
                postToMain(poster, [weak, job, outcome = std::move(outcome)]() mutable {
                    if (const auto m = weak.lock()) {
                        A::batch(*m, [&](Private& md) { A::finishLoad(*m, md, job, std::move(outcome)); });
                    }
                });
            });
    });
}

void SplitModel::chooseFile() {
    if (d_->isLoading || !SplitModelAccess::sourceIsFree(*d_)) {
        return;
    }
    ChooserRequest request;
    request.message = std::string(kImportMessage);
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.allowedTypes = {ChooserFileType::wave, ChooserFileType::bwf, ChooserFileType::rf64};

    // The chooser may run a nested event loop; keep ourselves alive across it.
    const auto self = shared_from_this();
    const std::optional<std::filesystem::path> location = SplitModelAccess::runChooser(*d_, request);
    if (location) {
        load(*location);
    }
}

bool SplitModel::receiveDrop(const DroppedItems& items) {
    if (d_->isLoading || !SplitModelAccess::sourceIsFree(*d_) || items.empty() || !items.front()) {
        return false;
    }
    const std::weak_ptr<Executor> poster = d_->services.executor;
    items.front()->loadFileLocation([weak = weak_from_this(), poster](DropAnswer answer) {
        std::optional<std::filesystem::path> location;
        if (auto* path = std::get_if<std::filesystem::path>(&answer)) {
            location = std::move(*path);
        } else if (const auto* data = std::get_if<DropData>(&answer)) {
            location = fileLocationFromData(data->bytes);
        }
        if (!location) {
            return;
        }
        postToMain(poster, [weak, location = std::move(*location)] {
            if (const auto m = weak.lock()) {
                m->load(location);
            }
        });
    });
    return true;
}

void SplitModel::clear() {
    if (!SplitModelAccess::sourceIsFree(*d_)) {
        return;
    }
    SplitModelAccess::batch(*this, [&](Private& d) {
        using A = SplitModelAccess;
        A::resetRadar(d);
        d.loadGeneration = makeUuid();
        A::setDescriptor(d, std::nullopt);
        A::setResult(d, std::nullopt);
        A::setReportFile(d, std::nullopt);
        A::setError(d, std::nullopt);
        A::setLoading(d, false);
        A::assignChoice(*this, d, OrderChoice::automatic);
        A::setProgress(d, 0);
    });
}

void SplitModel::chooseDestination() {
    if (!canExport() || d_->chooserOpen) {
        return;
    }
    // What is exported is fixed now: the chooser holds the source, but the preset may still change.
    AudioDescriptor descriptor = *d_->descriptor;
    ChannelOrder order = *this->order();

    ChooserRequest request;
    request.message = std::string(kExportMessage);
    request.prompt = std::string(kExportPrompt);
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.canCreateDirectories = true;
    if (const auto last = d_->services.settings->string(settingsKeys::lastExportDirectory)) {
        request.directory = std::filesystem::path(*last);
    }

    const auto self = shared_from_this();
    // Nothing can start another export or replace the source until the chooser answers.
    const std::optional<std::filesystem::path> folder = SplitModelAccess::runChooser(*d_, request);
    if (!folder) {
        return;
    }
    d_->services.settings->setString(settingsKeys::lastExportDirectory, folder->string());

    SplitModelAccess::batch(*this, [&](Private& d) {
        using A = SplitModelAccess;
        A::setExporting(d, true);
        A::setProgress(d, 0);
        A::setError(d, std::nullopt);
        A::setResult(d, std::nullopt);
        A::setReportFile(d, std::nullopt);
        d.token = std::make_shared<ExportCancellation>();

        const std::weak_ptr<Executor> poster = d.services.executor;
        d.services.executor->runInBackground(
            TaskPriority::userInitiated,
            [weak = weak_from_this(), poster, split = d.services.core.split, descriptor = std::move(descriptor),
             order = std::move(order), destination = *folder, token = d.token] {
                const auto progress = [weak, poster](double value) {
                    postToMain(poster, [weak, value] {
                        if (const auto m = weak.lock()) {
                            A::batch(*m, [&](Private& md) { A::setProgress(md, value); });
                        }
                    });
                };
                Outcome<SplitResult> outcome =
                    capture([&] { return split(descriptor, order, destination, *token, progress); });
                postToMain(poster, [weak, outcome = std::move(outcome)]() mutable {
                    if (const auto m = weak.lock()) {
                        A::batch(*m, [&](Private& md) { A::finishExport(md, std::move(outcome)); });
                    }
                });
            });
    });
}

bool SplitModel::canExportReport() const {
    return d_->descriptor.has_value() && d_->radar.isReady() && d_->radarOrder && !d_->isLoading &&
           SplitModelAccess::sourceIsFree(*d_);
}

void SplitModel::chooseReportDestination() {
    if (!canExportReport()) {
        return;
    }
    // What the report tells is fixed now, as the radar shows it: the file, its order and the analysis.
    AudioDescriptor descriptor = *d_->descriptor;
    ChannelOrder order = *d_->radarOrder;
    const report::OrderOrigin origin = orderOrigin(descriptor, d_->choice);
    std::shared_ptr<const FileRadar> radar = d_->radar.sharedReport();
    const DeliveryProfile* profile = d_->deliveryProfile;

    ChooserRequest request;
    request.message = std::string(kReportMessage);
    request.prompt = std::string(kReportPrompt);
    request.canChooseFiles = true;
    request.canCreateDirectories = true;
    request.allowedTypes = {ChooserFileType::html};
    const std::optional<std::string> last = d_->services.settings->string(settingsKeys::lastReportDirectory);
    request.directory = last ? std::filesystem::path(*last) : descriptor.url.parent_path();
    request.saveName = report::loudnessSheetName(descriptor.url, 1);

    const auto self = shared_from_this();
    const std::optional<std::filesystem::path> path = SplitModelAccess::runChooser(*d_, request);
    if (!path) {
        return;
    }
    d_->services.settings->setString(settingsKeys::lastReportDirectory, path->parent_path().string());

    SplitModelAccess::batch(*this, [&](Private& d) {
        using A = SplitModelAccess;
        A::setWritingReport(d, true);
        A::setError(d, std::nullopt);
        A::setReportFile(d, std::nullopt);

        const std::weak_ptr<Executor> poster = d.services.executor;
        d.services.executor->runInBackground(
            TaskPriority::userInitiated,
            [weak = weak_from_this(), poster, descriptor = std::move(descriptor), order = std::move(order), origin,
             radar = std::move(radar), profile, path = *path] {
                Outcome<std::filesystem::path> outcome = capture([&] {
                    const report::SheetInput input{.descriptor = descriptor,
                                                   .order = order,
                                                   .origin = origin,
                                                   .radar = *radar,
                                                   .profile = *profile,
                                                   .date = report::sheetDate()};
                    report::writeLoudnessSheetAs(path, report::loudnessSheet(input));
                    return path;
                });
                postToMain(poster, [weak, outcome = std::move(outcome)]() mutable {
                    if (const auto m = weak.lock()) {
                        A::batch(*m, [&](Private& md) { A::finishReport(md, std::move(outcome)); });
                    }
                });
            });
    });
}

void SplitModel::reveal() {
    if (d_->result) {
        d_->services.fileBrowser->showItems(d_->result->files);
    }
}

}  // namespace falbrin::app
