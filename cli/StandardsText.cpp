// SPDX-License-Identifier: MIT
#include "StandardsText.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "Json.hpp"
#include "Translate.hpp"

namespace falbrin::cli {

namespace {

std::string figure(const std::optional<float>& value, const char* unit) {
    if (!value) {
        return "—";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s%s", static_cast<double>(*value), *unit ? " " : "", unit);
    return text;
}

/// A maximum and, when known, where its block or window starts.
std::string maximum(const std::optional<float>& value, const std::optional<double>& at) {
    const std::string text = figure(value, "LUFS");
    if (value && at) {
        char where[48];
        std::snprintf(where, sizeof where, "%.3f s", *at);
        return fill(tr("{} at {}"), {text, where});
    }
    return text;
}

/// The largest true peak and, when known, where it lies and in which channel.
std::string truePeakWhere(const StandardsFigures& figures) {
    std::string text = figure(figures.truePeak, "dBTP");
    if (figures.truePeak && figures.truePeakAt && figures.truePeakChannel) {
        char where[48];
        std::snprintf(where, sizeof where, "%.3f s", *figures.truePeakAt);
        text = fill(tr("{} at {}"), {text, where}) + " (" + std::string(figures.truePeakChannel->rawValue()) + ")";
    }
    return text;
}

}  // namespace

std::string standardsJson(const StandardsFigures& figures) {
    std::vector<std::string> channels;
    for (const ChannelPeaks& peaks : figures.channels) {
        channels.push_back(JsonObject()
                               .add("label", peaks.channel.rawValue())
                               .addRaw("truePeak", jsonFloat(peaks.truePeak))
                               .addRaw("samplePeak", jsonFloat(peaks.samplePeak))
                               .str());
    }
    return JsonObject()
        .addRaw("integrated", jsonFloat(figures.integrated))
        .addRaw("range", jsonFloat(figures.range))
        .addRaw("momentaryMax", jsonFloat(figures.momentaryMax))
        .addRaw("shortTermMax", jsonFloat(figures.shortTermMax))
        .add("momentaryMaxAt", figures.momentaryMaxAt)
        .add("shortTermMaxAt", figures.shortTermMaxAt)
        .add("truePeakAt", figures.truePeakAt)
        .add("truePeakChannel", figures.truePeakChannel
                                    ? std::optional<std::string_view>(figures.truePeakChannel->rawValue())
                                    : std::nullopt)
        .addRaw("truePeak", jsonFloat(figures.truePeak))
        .addRaw("samplePeak", jsonFloat(figures.samplePeak))
        .addRaw("channels", jsonArray(channels))
        .str();
}

std::string loudnessLogCsv(const StandardsFigures& figures) {
    // to_chars writes '.' whatever the locale, as a CSV reader expects.
    // Every field but the first (the time, never empty) follows a comma.
    const auto field = [](std::string& row, const std::optional<double>& value, int decimals) {
        if (!row.empty()) {
            row += ',';
        }
        if (value) {
            char text[32];
            const auto written = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, decimals);
            row.append(text, written.ptr);
        }
    };
    const auto widen = [](const std::optional<float>& v) { return v ? std::optional<double>(*v) : std::nullopt; };
    std::string csv = "time_s,momentary_lufs,short_term_lufs,integrated_lufs,true_peak_dbtp\n";
    for (const LoudnessTick& tick : figures.timeline) {
        std::string row;
        field(row, tick.time, 3);
        field(row, widen(tick.momentary), 2);
        field(row, widen(tick.shortTerm), 2);
        field(row, widen(tick.integrated), 2);
        field(row, widen(tick.truePeak), 2);
        csv += row + "\n";
    }
    return csv;
}

std::string standardsSummary(const StandardsFigures& figures) {
    std::string truePeaks;
    std::string samplePeaks;
    for (const ChannelPeaks& peaks : figures.channels) {
        const std::string label(peaks.channel.rawValue());
        truePeaks += " " + label + " " + figure(peaks.truePeak, "");
        samplePeaks += " " + label + " " + figure(peaks.samplePeak, "");
    }
    // The two labels take one width, so that the channels' figures stand in columns.
    const std::string truePeakLabel = tr("true peak dBTP");
    const std::string samplePeakLabel = tr("sample peak dBFS");
    const std::size_t width = std::max(columnsOf(truePeakLabel), columnsOf(samplePeakLabel));
    const auto label = [width](const std::string& text) { return text + std::string(width - columnsOf(text), ' '); };
    return "  " +
           fill(tr("EBU integrated {}, range {}, momentary max {}, short-term max {}, true peak {}, sample peak {}"),
                {figure(figures.integrated, "LUFS"), figure(figures.range, "LU"),
                 maximum(figures.momentaryMax, figures.momentaryMaxAt),
                 maximum(figures.shortTermMax, figures.shortTermMaxAt), truePeakWhere(figures),
                 figure(figures.samplePeak, "dBFS")}) +
           "\n  " + label(truePeakLabel) + truePeaks + "\n  " + label(samplePeakLabel) + samplePeaks + "\n";
}

}  // namespace falbrin::cli
