// SPDX-License-Identifier: MIT
#include "falbrin/app/LoudnessReport.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "falbrin/app/SplitModel.hpp"
#include "falbrin/report/FigureWords.hpp"

namespace falbrin::app {

namespace {

constexpr float silenceFloor = -100.0f;

/// A figure with its unit: "—" when it was not measured, "≤ −100 LUFS" at the loudness floor.
std::string figure(std::optional<float> value, std::string_view unit, bool loudness) {
    if (!value || !std::isfinite(*value)) {
        return "—";
    }
    if (loudness && *value <= silenceFloor) {
        return "≤ −100 " + std::string(unit);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ", static_cast<double>(*value));
    return text + std::string(unit);
}

std::string loudnessFigure(std::optional<float> value, std::string_view unit = "LUFS") {
    return figure(value, unit, true);
}

std::string peakFigure(std::optional<float> value, std::string_view unit) { return figure(value, unit, false); }

std::string line(std::string_view title, const std::string& value) { return std::string(title) + "：" + value + "\n"; }

// The standards meter's integrated loudness as the hover titles it, under its heading, and as the
// report does, beside the radar's own integrated figure ("雷达综合 I").
constexpr std::string_view integratedLoudness = "综合响度 I";
constexpr std::string_view ebuIntegratedLoudness = "EBU 综合响度 I";

/// The figure's words, the integrated loudness under the title its place gives it.
report::FigureWords wordsOf(DeliveryFigure figure, std::string_view integratedTitle) noexcept {
    report::FigureWords words = report::figureWords(figure);
    if (figure == DeliveryFigure::integrated) {
        words.title = integratedTitle;
    }
    return words;
}

/// "真峰值 -0.3 dBTP（上限 -1 dBTP）", "综合响度 I -20.1 LUFS（目标 -23 ± 0.5 LU）".
std::string criterionLine(const CriterionVerdict& c, std::string_view integratedTitle) {
    const report::FigureWords words = wordsOf(c.figure, integratedTitle);
    const std::string unit(words.unit);
    const std::string measured = c.measured ? verdictFigureText(c, *c.measured) + " " + unit : "—";
    const std::string bound = c.tolerance ? "目标 " + limitText(c.limit) + " ± " + limitText(*c.tolerance) + " LU"
                                          : "上限 " + limitText(c.limit) + " " + unit;
    return std::string(words.title) + " " + measured + "（" + bound + "）\n";
}

/// "00:47.123 · L": where the largest true peak is and in which channel.
std::string truePeakPosition(const StandardsFigures& figures) {
    std::string text = timeText(figures.truePeakAt);
    if (figures.truePeakAt && figures.truePeakChannel) {
        text += " · " + std::string(figures.truePeakChannel->rawValue());
    }
    return text;
}

std::string standardsSection(const StandardsFigures& figures, std::string_view integratedTitle) {
    return "EBU R128 · ITU-R BS.1770-4\n" + line(integratedTitle, loudnessFigure(figures.integrated)) +
           line("响度范围 LRA", loudnessFigure(figures.range, "LU")) +
           line("最大瞬时 M", loudnessFigure(figures.momentaryMax)) +
           line("最大瞬时 M 位置", timeText(figures.momentaryMaxAt)) +
           line("最大短时 S", loudnessFigure(figures.shortTermMax)) +
           line("最大短时 S 位置", timeText(figures.shortTermMaxAt)) +
           line("真峰值", peakFigure(figures.truePeak, "dBTP")) + line("真峰值位置", truePeakPosition(figures)) +
           line("采样峰值", peakFigure(figures.samplePeak, "dBFS"));
}

std::string deliverySection(const DeliveryProfile& profile, const std::vector<CriterionVerdict>& verdicts,
                            std::string_view integratedTitle) {
    const bool passed = deliveryPassed(verdicts);
    std::string text = line(profile.name, passed ? "通过" : "未通过");
    for (const CriterionVerdict& c : verdicts) {
        if (!c.passed) {
            text += criterionLine(c, integratedTitle);
        }
    }
    return text;
}

}  // namespace

std::string timeText(std::optional<double> seconds) { return report::lengthText(seconds); }

std::string standardsReadout(const StandardsFigures& figures) { return standardsSection(figures, integratedLoudness); }

std::string deliveryReadout(const DeliveryProfile& profile, const std::vector<CriterionVerdict>& verdicts) {
    return deliverySection(profile, verdicts, integratedLoudness);
}

std::string loudnessReport(const AudioDescriptor& descriptor, const ChannelOrder& order, const FileRadar& radar,
                           const DeliveryProfile& profile) {
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "%.3f s", descriptor.duration());
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", descriptor.sampleRate);

    std::string text = "响度报告\n";
    text += line("文件", descriptor.url.filename().string());
    text += line("路径", descriptor.url.string());
    text += line("全片时长", timeText(descriptor.duration()) + "（" + seconds + "）");
    text += line("格式", std::string(rate) + " · " + descriptor.formatLabel());
    text += line("声道顺序", orderText(order));
    text += "\n响度雷达\n";
    // Two integrated figures side by side: each says whose it is, the radar's and the standards meter's.
    text += line("雷达综合 I", loudnessFigure(radar.integrated));
    text += line("范围 LRA", loudnessFigure(radar.range, "LU"));
    text += line("片尾 M", loudnessFigure(radar.momentary));
    // Two appends rather than "\n" + the readout, which GCC 12 misreads as an overlapping copy (-Wrestrict).
    text += '\n';
    text += standardsSection(radar.standards, ebuIntegratedLoudness);
    text += "\n声道峰值\n";
    for (const ChannelPeaks& peaks : radar.standards.channels) {
        text += line(peaks.channel.rawValue(), "真峰值 " + peakFigure(peaks.truePeak, "dBTP") + " · 采样峰值 " +
                                                   peakFigure(peaks.samplePeak, "dBFS"));
    }
    text += "\n交付规范\n";
    text += deliverySection(profile, judgeDelivery(radar.standards, profile.criteria), ebuIntegratedLoudness);
    return text;
}

std::optional<std::string> loudnessReport(const SplitModel& model) {
    const FileRadar* radar = model.radar().report();
    const auto order = model.order();
    if (radar == nullptr || !model.descriptor() || !order) {
        return std::nullopt;
    }
    return loudnessReport(*model.descriptor(), *order, *radar, model.deliveryProfile());
}

}  // namespace falbrin::app
