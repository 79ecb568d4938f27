// SPDX-License-Identifier: MIT
#include <filesystem>
#include <memory>
#include <string>

#include "Arguments.hpp"
#include "Command.hpp"
#include "DeliveryCheck.hpp"
#include "Measurement.hpp"
#include "NormalPath.hpp"
#include "OrderOption.hpp"
#include "PlainText.hpp"
#include "Translate.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/report/LoudnessSheet.hpp"

namespace falbrin::cli {

namespace {

report::OrderOrigin originOf(OrderSource source) noexcept {
    switch (source) {
    case OrderSource::detected:
        return report::OrderOrigin::detected;
    case OrderSource::fallback:
        return report::OrderOrigin::fallback;
    case OrderSource::fixed:
        return report::OrderOrigin::chosen;
    }
    return report::OrderOrigin::detected;
}

struct ReportOptions {
    MeasureOptions measure;
    std::string destination = ".";
};

int writeReports(const ReportOptions& options, const Streams& streams) {
    const std::filesystem::path folder = absoluteNormalPath(options.destination);
    MeasureHooks hooks;
    // The folder is refused before the file's long analysis, not after.
    hooks.before = [&](std::size_t, std::size_t) { checkDestinationFolder(folder); };
    hooks.after = [&](std::size_t, std::size_t, RadarOutcome& outcome, const std::function<bool()>& cancelled) {
        const std::string html =
            report::loudnessSheet({outcome.descriptor, outcome.order.order, originOf(outcome.order.source),
                                   outcome.radar, *options.measure.check, report::sheetDate()},
                                  cancelled);
        outcome.written = report::writeLoudnessSheet(folder, outcome.descriptor.url, html);
    };
    hooks.text = [](const RadarOutcome& outcome, const SourceFile& source,
                    const std::optional<DeliveryVerdict>& verdict) {
        return plainText(source.url.native()) + "\n  -> " + plainText(outcome.written.native()) + "\n" +
               (verdict ? verdictText(*verdict) : "");
    };
    return measureSources(options.measure, hooks, streams);
}

}  // namespace

CommandRun defineReport(CLI::App& app) {
    auto options = std::make_shared<ReportOptions>();
    // The window judges by EBU R128 until told otherwise; so does the sheet.
    options->measure.check = parseCheck("r128");
    addOrderOptions(app, options->measure.order);
    addValueOption(app, "--check", "PROFILE|LIMITS",
                   tr("the delivery profile or limits the sheet judges by, as radar --check (default: r128; exit 3 "
                      "when out)"),
                   [options](const std::string& value) { options->measure.check = parseCheck(value); });
    addValueOption(app, "-o,--to", "DIR", tr("the folder the NAME_loudness.html sheets are written in (default: .)"),
                   [options](const std::string& value) { options->destination = value; });
    addQuietFlag(app, options->measure.quiet);
    addJobsOption(app, options->measure.jobs);
    addSourceArguments(app, options->measure.sources);
    return [options](const Streams& streams) { return writeReports(*options, streams); };
}

}  // namespace falbrin::cli
