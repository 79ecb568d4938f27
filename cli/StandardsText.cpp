// SPDX-License-Identifier: MIT
#include "StandardsText.hpp"

#include <cstdio>
#include <vector>

#include "Json.hpp"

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
    std::string text = figure(value, "LUFS");
    if (value && at) {
        char where[48];
        std::snprintf(where, sizeof where, " at %.3f s", *at);
        text += where;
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
        .addRaw("truePeak", jsonFloat(figures.truePeak))
        .addRaw("samplePeak", jsonFloat(figures.samplePeak))
        .addRaw("channels", jsonArray(channels))
        .str();
}

std::string standardsSummary(const StandardsFigures& figures) {
    std::string truePeaks;
    std::string samplePeaks;
    for (const ChannelPeaks& peaks : figures.channels) {
        const std::string label(peaks.channel.rawValue());
        truePeaks += " " + label + " " + figure(peaks.truePeak, "");
        samplePeaks += " " + label + " " + figure(peaks.samplePeak, "");
    }
    return "  EBU integrated " + figure(figures.integrated, "LUFS") + ", range " + figure(figures.range, "LU") +
           ", momentary max " + maximum(figures.momentaryMax, figures.momentaryMaxAt) + ", short-term max " +
           maximum(figures.shortTermMax, figures.shortTermMaxAt) + ", true peak " + figure(figures.truePeak, "dBTP") +
           ", sample peak " + figure(figures.samplePeak, "dBFS") + "\n  true peak dBTP  " + truePeaks +
           "\n  sample peak dBFS" + samplePeaks + "\n";
}

}  // namespace falbrin::cli
