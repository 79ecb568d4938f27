// SPDX-License-Identifier: MIT
#include "falbrin/report/LoudnessSheet.hpp"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Markup.hpp"
#include "SheetWords.hpp"
#include "falbrin/Version.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/NumberedName.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/WaveMetadata.hpp"
#include "falbrin/report/FigureWords.hpp"
#include "falbrin/report/NewFile.hpp"
#include "falbrin/report/RadarSvg.hpp"
#include "falbrin/report/Sha256.hpp"
#include "falbrin/report/TimelineSvg.hpp"

namespace falbrin::report {

namespace {

// Builds the loudness report of one audio file as an HTML page with its style and drawings inline,
// and writes it to disk. readSourceFacts collects size, date, checksum and metadata while checking
// that the file still matches its descriptor. loudnessSheetHtml then judges the measured figures
// once and hands the same verdicts to the sections that print judged figures, joining the sections
// in page order. The two writing functions prepare the text in a PartialFile first and publish it
// under its final name afterwards; they differ in what they do when that name is taken.
constexpr float silenceFloor = -100.0f;

/// "%.1f" without the sign of a zero: "-0.04" is "0.0".
std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string printed = text;
    return printed == "-0.0" ? "0.0" : printed;
}

/// A figure as the window shows it: "—" unmeasured, "≤ −100 LUFS" at the loudness floor.
std::string figureText(std::optional<float> value, std::string_view unit, bool loudness) {
    if (!value || !std::isfinite(*value)) {
        return "—";
    }
    // The floor applies to loudness figures only: a peak of -120 dBFS is still printed as a
    // number.
    if (loudness && *value <= silenceFloor) {
        return "≤ −100 " + std::string(unit);
    }
    return oneDecimal(static_cast<double>(*value)) + " " + std::string(unit);
}

/// A moment as local time with its offset from UTC: "2027-01-02 15:20:05 +0800".
std::string dateText(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    // localtime_r fills the caller's own struct, not storage shared between threads, and returns
    // null when the moment cannot be expressed as a calendar date.
    if (::localtime_r(&seconds, &local) == nullptr) {
        return "—";
    }
    char text[64];
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so the dash is used instead.
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) > 0 ? text : "—";
}

/// 1234567 as "1,234,567".
std::string groupedDigits(std::int64_t value) {
    // Written forward, not by inserting: GCC 12 misreads an insert into a string as an overlapping
    // copy (-Wrestrict) in a packager's build.
    const std::string digits = std::to_string(value);
    // The sign is copied before the loop and kept out of the grouping. For "-123456" the test i >
    // sign stops a comma right after the minus, and the one comma falls where three digits remain:
    // "-123,456".
    const std::size_t sign = digits.front() == '-' ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

// The value goes into the cell as markup, unchanged, so a caller must escape text taken from a
// file before passing it. An empty cellClass leaves the class attribute out altogether.
std::string row(std::string_view title, const std::string& valueMarkup, std::string_view cellClass = {}) {
    return "<tr><th>" + std::string(title) + "</th><td" +
           (cellClass.empty() ? "" : " class=\"" + std::string(cellClass) + "\"") + ">" + valueMarkup + "</td></tr>\n";
}

/// A row of figures: its title, the figure (tagged with the key tests and tools find it by) and where it is.
std::string figureRow(std::string_view title, std::string_view key, const std::string& figure,
                      const std::string& where = {}) {
    // Figure and place are escaped here, unlike the value given to row, so callers pass plain
    // text. An empty place still produces its cell, which keeps three columns in each row.
    return "<tr><th>" + std::string(title) + "</th><td class=\"num\" data-figure=\"" + std::string(key) + "\">" +
           escapeMarkup(figure) + "</td><td class=\"at\">" + escapeMarkup(where) + "</td></tr>\n";
}

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged, or
// null when the profile sets no criterion for the figure.
const CriterionVerdict* verdictOn(const std::vector<CriterionVerdict>& verdicts, DeliveryFigure figure) {
    const auto at = std::find_if(verdicts.begin(), verdicts.end(),
                                 [figure](const CriterionVerdict& c) { return c.figure == figure; });
    return at == verdicts.end() ? nullptr : &*at;
}

/// A standards figure; printed as its verdict prints it when the profile judges it, so that the
/// table and the verdict never disagree.
std::string standardsFigure(const std::vector<CriterionVerdict>& verdicts, DeliveryFigure figure,
                            std::optional<float> value, bool loudness) {
    const CriterionVerdict* verdict = verdictOn(verdicts, figure);
    const std::string_view unit = figureWords(figure).unit;
    // The verdict's own formatting is used only for a figure that is present, finite and, for
    // loudness, above the floor. The remaining cases go to figureText, which prints the dash or
    // the floor text, so a judged figure at -100 LUFS still reads as "≤ −100".
    if (verdict && value && std::isfinite(*value) && !(loudness && *value <= silenceFloor)) {
        return verdictFigureText(*verdict, *value) + " " + std::string(unit);
    }
    return figureText(value, unit, loudness);
}

// Needs both the value and its time. With either missing the result is empty, and figureRow then
// shows a blank place instead of a time without a figure.
std::string startsAt(const std::optional<float>& value, const std::optional<double>& at) {
    return value && at ? "起于 " + lengthText(*at) : std::string();
}

// Returns markup, not plain text: the detection message is escaped here, so the caller passes the
// result to row as it stands and must not escape it again.
std::string originText(const SheetInput& input) {
    const std::string& found = input.descriptor.detectionMessage;
    switch (input.origin) {
    case OrderOrigin::detected:
        return escapeMarkup(found);
    case OrderOrigin::fallback:
        return "后备顺序（" + escapeMarkup(found) + "）";
    case OrderOrigin::chosen:
        return "手动顺序";
    }
    // Reached only for a value outside the three enumerators. Having no default case lets the
    // compiler warn when an enumerator is added and not handled above.
    return {};
}

// Size, modification date, checksum and bext fields come from facts, while name, format, duration
// and channels come from the descriptor. Both must describe the same file, which readSourceFacts
// checks before it returns.
std::string identitySection(const SheetInput& input, const SourceFacts& facts) {
    const AudioDescriptor& d = input.descriptor;
    char seconds[48];
    // The duration appears in two forms in one cell: 3661.5 s reads 1:01:01.500 from lengthText,
    // followed by 3661.500 s in brackets.
    std::snprintf(seconds, sizeof seconds, "%.3f s", d.duration());
    char rate[32];
    // The format %g drops needless decimals, so 48000.0 prints as "48000 Hz". The text is used
    // again beside the time reference.
    std::snprintf(rate, sizeof rate, "%g Hz", d.sampleRate);
    std::string html = "<section class=\"identity\">\n<h2>文件</h2>\n<table class=\"facts\">\n";
    html += row("文件", escapeMarkup(d.url.filename().native()));
    html += row("路径", escapeMarkup(d.url.native()), "path");
    html += row("大小", groupedDigits(facts.size) + " 字节");
    // The cast brings the file's time to the system clock's own duration, the type dateText takes;
    // a time point of finer resolution would not convert implicitly.
    html += row("修改时间",
                facts.modified
                    ? dateText(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*facts.modified))
                    : "—");
    html += row("SHA-256", facts.sha256, "mono");
    html += row("格式", std::string(rate) + " · " + escapeMarkup(d.formatLabel()));
    html += row("全片时长", lengthText(d.duration()) + "（" + seconds + "）");
    html += row("声道", std::string(layoutName(d.layout)) + " · " + std::to_string(d.channelCount()) + " 个声道");
    html += row("声道顺序", escapeMarkup(orderText(input.order)), "mono");
    html += row("顺序来源", originText(input));
    html += row("iXML", facts.hasIXML ? "有" : "无");
    html += "</table>\n";

    html += "<h3>BWF 元数据（bext）</h3>\n";
    if (!facts.broadcast) {
        html += "<p class=\"none\">文件没有 bext 块。</p>\n";
    } else {
        const BroadcastExtension& b = *facts.broadcast;
        // An empty bext field shows a dash, so its row stays in the table and a reader can tell a
        // blank field from one that was not printed.
        const auto field = [](const std::string& text) { return text.empty() ? std::string("—") : escapeMarkup(text); };
        html += "<table class=\"facts bext\">\n";
        html += row("描述", field(b.description), "free");
        html += row("制作者", field(b.originator), "free");
        html += row("制作者参考", field(b.originatorReference), "free");
        std::string origination = b.originationDate;
        // The space is added only between two present parts: a time without a date is printed with
        // no leading blank, and a date without a time with no trailing one.
        if (!b.originationTime.empty()) {
            origination += (origination.empty() ? "" : " ") + b.originationTime;
        }
        html += row("制作日期", field(origination), "free");
        // The reference is given as a clock time and as a sample count: 172800000 samples at 48
        // kHz read 01:00:00.000 and 172,800,000. The count is unsigned while groupedDigits takes a
        // signed number, so it is capped at INT64_MAX before the cast, which would otherwise turn
        // larger counts negative. timeOfDay receives the uncapped value.
        html += row("时间参考", b.timeReference ? timeOfDay(*b.timeReference, d.sampleRate) + "（" +
                                                      groupedDigits(static_cast<std::int64_t>(
                                                          std::min<std::uint64_t>(*b.timeReference, INT64_MAX))) +
                                                      " 个采样 @ " + rate + "）"
                                                : "—");
        // Unlike the fields above, an empty coding history leaves its row out instead of showing a
        // dash.
        if (!b.codingHistory.empty()) {
            html += row("编码历史", escapeMarkup(b.codingHistory), "free history");
        }
        html += "</table>\n";
    }
    return html + "</section>\n";
}

// The disc is drawn for a whole-number target, so the profile's value is rounded, halves away from
// zero, and held within -70 to 0: -23.5 becomes -24. A profile without an integrated criterion
// gets -23.
int discTarget(const DeliveryProfile& profile) {
    const auto& integrated = profile.criteria.integrated;
    return integrated ? std::clamp(static_cast<int>(std::lround(integrated->target)), -70, 0) : -23;
}

// The limits are copied from the profile as optionals, so a criterion the profile lacks reaches
// the chart as absent and not as a zero limit. The chart comes back as a finished svg element and
// is inserted without escaping.
std::string curveSection(const SheetInput& input) {
    const TimelineLimits limits{input.profile.criteria.integrated, input.profile.criteria.truePeak};
    return "<section class=\"curve\">\n<h2>响度曲线</h2>\n<figure class=\"curve\">\n" +
           timelineSvgElement(input.radar.standards, input.radar.duration, limits) +
           "<figcaption>每 100 ms 一个读数；真峰值为每秒最大值</figcaption>\n</figure>\n</section>\n";
}

/// The radar disc beside the radar's own figures. The radar integrates its own columns; its figures
/// are named as the radar's and kept apart from the meter's, so that no one delivers against them.
std::string radarSection(const SheetInput& input) {
    const FileRadar& radar = input.radar;
    const int target = discTarget(input.profile);
    // One index picks both the disc's scale and the entry of FileRadar::divisions printed in the
    // caption. Changing it here keeps the drawing and its "LU/环" text in step.
    constexpr int resolution = 2;
    const int division = FileRadar::divisions[resolution];
    std::string html = "<section class=\"radar\">\n<h2>响度雷达</h2>\n<div class=\"pair\">\n<figure class=\"disc\">\n" +
                       radarSvgElement(radar, target, resolution) + "<figcaption>目标 " + std::to_string(target) +
                       " LUFS · " + std::to_string(division) +
                       " LU/环<br>整片短时响度雷达，十二点是片头，顺时针到片尾</figcaption>\n</figure>\n"
                       "<div class=\"beside\">\n<h3>雷达自身的读数（不是 BS.1770-4 的测量值）</h3>\n"
                       "<table class=\"figures radar\">\n";
    html += figureRow("雷达综合 I", "radar.integrated", figureText(radar.integrated, "LUFS", true));
    html += figureRow("雷达范围 LRA", "radar.range", figureText(radar.range, "LU", true));
    html += figureRow("片尾 M", "radar.momentary", figureText(radar.momentary, "LUFS", true));
    html +=
        "</table>\n<p class=\"note\">交付以 BS.1770-4 的综合响度 I 为准；雷达综合 I 只是雷达盘面的读数。</p>\n"
        "</div>\n</div>\n</section>\n";
    return html;
}

// Figures a profile may judge go through standardsFigure with the verdicts judged by the caller,
// so this table and the verdict table print the same digits. The sample peak is not looked up
// among the verdicts and goes straight to figureText.
std::string figuresSection(const SheetInput& input, const std::vector<CriterionVerdict>& verdicts) {
    const StandardsFigures& s = input.radar.standards;
    using F = DeliveryFigure;
    std::string html = "<section class=\"figures\">\n<h2>EBU R128 · ITU-R BS.1770-4</h2>\n<table class=\"figures\">\n";
    html += figureRow(figureWords(F::integrated).title, "ebu.integrated",
                      standardsFigure(verdicts, F::integrated, s.integrated, true));
    html += figureRow(figureWords(F::range).title, "ebu.range", standardsFigure(verdicts, F::range, s.range, true));
    html += figureRow(figureWords(F::momentaryMax).title, "ebu.momentaryMax",
                      standardsFigure(verdicts, F::momentaryMax, s.momentaryMax, true),
                      startsAt(s.momentaryMax, s.momentaryMaxAt));
    html += figureRow(figureWords(F::shortTermMax).title, "ebu.shortTermMax",
                      standardsFigure(verdicts, F::shortTermMax, s.shortTermMax, true),
                      startsAt(s.shortTermMax, s.shortTermMaxAt));
    std::string peakWhere;
    // The place needs both the peak and its time. The channel is added only when it is known, so
    // the cell may hold a time alone.
    if (s.truePeak && s.truePeakAt) {
        peakWhere = "位于 " + lengthText(*s.truePeakAt);
        if (s.truePeakChannel) {
            peakWhere += " · " + std::string(s.truePeakChannel->rawValue());
        }
    }
    html += figureRow(figureWords(F::truePeak).title, "ebu.truePeak",
                      standardsFigure(verdicts, F::truePeak, s.truePeak, false), peakWhere);
    html += figureRow(words::samplePeak, "ebu.samplePeak", figureText(s.samplePeak, "dBFS", false));
    html += "</table>\n";

    html += "<h3>声道峰值</h3>\n<table class=\"channels\">\n<tr><th>声道</th><th>真峰值</th><th>采样峰值</th></tr>\n";
    // Each channel's true peak is printed with the file's true-peak verdict, so a quieter channel
    // is shown in the same format as the loudest. The channel label is part of both data-figure
    // keys, which tells the rows apart.
    for (const ChannelPeaks& peaks : s.channels) {
        const std::string label(peaks.channel.rawValue());
        // The loudest channel's true peak is the file's: printed as its verdict prints it.
        html += "<tr><th>" + escapeMarkup(label) + "</th><td class=\"num\" data-figure=\"channels." + label +
                ".truePeak\">" + escapeMarkup(standardsFigure(verdicts, F::truePeak, peaks.truePeak, false)) +
                "</td><td class=\"num\" data-figure=\"channels." + label + ".samplePeak\">" +
                escapeMarkup(figureText(peaks.samplePeak, "dBFS", false)) + "</td></tr>\n";
    }
    html += "</table>\n";

    return html + "</section>\n";
}

// Prints one row for each verdict, in the order judgeDelivery returned them. Pass or fail is taken
// from the verdict and never worked out again from the printed, rounded numbers.
std::string verdictSection(const SheetInput& input, const std::vector<CriterionVerdict>& verdicts) {
    const DeliveryProfile& profile = input.profile;
    std::string html = "<section class=\"verdict\">\n<h2>交付规范 · " + escapeMarkup(profile.name) + "</h2>\n";
    html += "<table class=\"verdict\">\n<tr><th>指标</th><th>测量值</th><th>限值</th><th>结果</th></tr>\n";
    for (const CriterionVerdict& c : verdicts) {
        const FigureWords w = figureWords(c.figure);
        const std::string unit(w.unit);
        // A figure that was not measured shows a dash, but its row still carries the verdict's
        // result.
        const std::string measured = c.measured ? verdictFigureText(c, *c.measured) + " " + unit : "—";
        // A criterion with a tolerance is a target with a band around it, given in LU; one without
        // is an upper limit in the figure's own unit.
        const std::string bound = c.tolerance ? "目标 " + limitText(c.limit) + " ± " + limitText(*c.tolerance) + " LU"
                                              : "上限 " + limitText(c.limit) + " " + unit;
        html += "<tr class=\"" + std::string(c.passed ? "pass" : "fail") + "\" data-passed=\"" +
                (c.passed ? "true" : "false") + "\"><th>" + std::string(w.title) + "</th><td class=\"num\">" +
                escapeMarkup(measured) + "</td><td>" + escapeMarkup(bound) + "</td><td class=\"result\">" +
                std::string(c.passed ? words::passed : words::failed) + "</td></tr>\n";
    }
    html += "</table>\n";
    // A profile with a source names it as the basis. One without is taken as custom limits, and
    // the criteria themselves are written out, so the sheet still shows what the file was judged
    // against.
    if (!profile.source.empty()) {
        html += "<p class=\"note\">依据：" + escapeMarkup(profile.source) + "</p>\n";
    } else {
        html += "<p class=\"note\">自定限值：" + escapeMarkup(deliveryCriteriaForm(profile.criteria)) + "</p>\n";
    }
    return html + "</section>\n";
}

// FONTS and MONO are marks that style() replaces with font lists, so each must occur here, and no
// earlier text may contain the same capitals. The print block stands last because, between rules
// of equal specificity, the later one wins; moved up, its smaller sizes would be overridden by the
// screen rules.
constexpr std::string_view styleSheet = R"(
@page { size: A4; margin: 14mm 13mm 16mm 13mm; }
:root { color: #1A1A1A; background: #FFFFFF; }
body { font-family: FONTS; font-size: 10.5pt; line-height: 1.45; margin: 0 auto; max-width: 184mm; padding: 6mm 0; }
.mono, .num, .path { font-family: MONO; }
h1 { font-size: 18pt; margin: 0 0 2mm; }
h2 { font-size: 12.5pt; margin: 6mm 0 2mm; padding-bottom: 1mm; border-bottom: 0.4mm solid #1F4E9A; break-after: avoid; }
h3 { font-size: 11pt; margin: 4mm 0 1.5mm; break-after: avoid; }
header .file { font-size: 12pt; margin: 0; overflow-wrap: anywhere; }
.overall { display: inline-block; font-size: 13pt; font-weight: 700; padding: 1mm 3mm; margin: 2mm 0 0; border-radius: 1mm; }
.overall.pass { background: #E3F2E6; color: #1B5E20; }
.overall.fail { background: #FBE4E4; color: #B71C1C; }
table { border-collapse: collapse; width: 100%; break-inside: avoid; }
th, td { text-align: left; vertical-align: top; padding: 0.8mm 2mm; border-bottom: 0.2mm solid #E1E4E8; }
table.facts th { width: 30mm; white-space: nowrap; color: #4A5560; font-weight: 500; }
td.mono, td.path, td.free { overflow-wrap: anywhere; }
td.history { white-space: pre-wrap; font-size: 9pt; }
td.num { white-space: nowrap; width: 38mm; }
table.figures th { width: 36mm; }
table.radar th, table.radar td { color: #5A6470; }
tr.fail td.result { color: #B71C1C; font-weight: 700; }
tr.pass td.result { color: #1B5E20; }
.pair { display: flex; gap: 6mm; align-items: flex-start; }
.beside { flex: 1 1 auto; }
.beside h3 { margin-top: 0; }
figure { margin: 0; break-inside: avoid; }
figure.disc { flex: 0 0 80mm; }
figure.disc svg { width: 80mm; height: auto; }
figure.curve svg { width: 100%; height: auto; }
figcaption { font-size: 8.5pt; color: #4A5560; margin-top: 1mm; }
section { break-inside: avoid-page; }
section.identity, section.figures { break-inside: auto; }
.note, .none { font-size: 9pt; color: #4A5560; margin: 1.5mm 0; }
footer { margin-top: 6mm; padding-top: 2mm; border-top: 0.2mm solid #C8CDD2; font-size: 8.5pt; color: #4A5560; }
@media print {
  body { padding: 0; max-width: none; font-size: 8.8pt; line-height: 1.3; }
  h1 { font-size: 15pt; }
  h2 { font-size: 11pt; margin: 4mm 0 1.5mm; }
  h3 { font-size: 9.5pt; margin: 2.5mm 0 1mm; }
  th, td { padding: 0.45mm 1.5mm; }
  figure.disc { flex-basis: 62mm; }
  figure.disc svg { width: 62mm; }
  figure.curve svg { width: 92%; }
}
)";

// Each call of put replaces the first occurrence only, which is enough while a mark is used once.
// A mark missing from the sheet makes find return npos, and replace then throws std::out_of_range.
// FONTS is filled in first, so the search for MONO also passes over the inserted font list, which
// must not contain that word in capitals.
std::string style() {
    std::string css(styleSheet);
    const auto put = [&css](std::string_view mark, std::string_view with) {
        css.replace(css.find(mark), mark.size(), with);
    };
    put("FONTS", words::fontStack);
    put("MONO", words::monoStack);
    return css;
}

// Size and modification date must both equal those kept in the descriptor; a difference in either
// counts as another file.
bool sameFile(const AudioDescriptor& descriptor, const SourceAttributes& now) {
    return now.size == descriptor.sourceFileSize && now.modified == descriptor.sourceModificationDate;
}

}  // namespace

// Reads between two comparisons with the descriptor. The first stops early when the file has
// changed since it was described, before many gigabytes are hashed; the second catches a change
// made during the reading. Cancellation and read errors from sha256File pass through to the
// caller, and no partial facts are returned.
SourceFacts readSourceFacts(const AudioDescriptor& descriptor, const std::function<bool()>& cancelled) {
    const SourceAttributes before = sourceAttributes(descriptor.url);
    if (!sameFile(descriptor, before)) {
        throw SplitError::message(Message::sourceChanged);
    }
    const WaveMetadata metadata = WaveMetadata::read(descriptor.url);
    SourceFacts facts;
    // A size the platform did not report is printed as 0.
    facts.size = before.size.value_or(0);
    facts.modified = before.modified;
    facts.sha256 = hexDigest(sha256File(descriptor.url, cancelled));
    if (metadata.broadcast) {
        // The container's byte order matters only for the time reference; the text fields are read
        // the same way in both.
        facts.broadcast = readBroadcastExtension(*metadata.broadcast, metadata.bigEndian);
    }
    facts.hasIXML = metadata.ixml.has_value();
    // A checksum of bytes other than those measured would vouch for the wrong file.
    if (!sameFile(descriptor, sourceAttributes(descriptor.url))) {
        throw SplitError::message(Message::sourceChanged);
    }
    return facts;
}

// Judges the figures once, so the result in the header, the verdict table and the figures table
// all rest on the same verdicts. The caller supplies facts read beforehand and the report date,
// and the whole page is returned as one string.
std::string loudnessSheetHtml(const SheetInput& input, const SourceFacts& facts) {
    const std::vector<CriterionVerdict> verdicts = judgeDelivery(input.radar.standards, input.profile.criteria);
    const bool passed = deliveryPassed(verdicts);
    // Escaped once here and then used as it stands in both the title and the header; escaping it
    // again would show the references as text.
    const std::string name = escapeMarkup(input.descriptor.url.filename().native());
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"generator\" content=\"Falbrin " + std::string(falbrinVersion) + "\">\n";
    html += "<title>响度报告 · " + name + "</title>\n<style>" + style() + "</style>\n</head>\n<body>\n";
    html += "<header>\n<h1>响度报告</h1>\n<p class=\"file\">" + name + "</p>\n";
    html += "<p class=\"overall " + std::string(passed ? "pass" : "fail") + "\" data-passed=\"" +
            (passed ? "true" : "false") + "\">" + escapeMarkup(input.profile.name) + "：" +
            std::string(passed ? words::passed : words::failed) + "</p>\n</header>\n";
    html += identitySection(input, facts);
    html += verdictSection(input, verdicts);
    html += figuresSection(input, verdicts);
    html += curveSection(input);
    html += radarSection(input);
    html += "<footer>由 Falbrin " + std::string(falbrinVersion) + " 生成 · 报告日期 " + dateText(input.date) +
            "</footer>\n</body>\n</html>\n";
    return html;
}

// The facts are read before any markup is built, so a changed source or a cancellation throws
// without a page being made.
std::string loudnessSheet(const SheetInput& input, const std::function<bool()>& cancelled) {
    return loudnessSheetHtml(input, readSourceFacts(input.descriptor, cancelled));
}

// stem() removes the last extension only: "mix.v2.wav" gives the base "mix.v2_loudness". The
// attempt number is left to numberedName.
std::string loudnessSheetName(const std::filesystem::path& source, unsigned long long attempt) {
    return numberedName(source.filename().stem().native() + "_loudness", ".html", attempt);
}

// Prepares the text once and then looks for a free name, returning the path that was finally used.
// An existing sheet is not an error here: EEXIST moves on to the next attempt, while any other
// error ends the search with an exception naming the path that failed.
std::filesystem::path writeLoudnessSheet(const std::filesystem::path& folder, const std::filesystem::path& source,
                                         const std::string& html) {
    const std::filesystem::path first = folder / loudnessSheetName(source, 1);
    PartialFile file(first, html);
    if (file.error() != 0) {
        throw SplitError::message(Message::sheetWriteFailed, {first.native()});
    }
    // The result of publish itself tells whether a name is taken, so there is no separate
    // existence test whose answer could be out of date by the time of writing. The loop has no
    // upper bound and relies on numberedName giving a different name for each attempt.
    for (unsigned long long attempt = 1;; ++attempt) {
        const std::filesystem::path path = folder / loudnessSheetName(source, attempt);
        const int error = file.publish(path);
        if (error == 0) {
            return path;
        }
        if (error != EEXIST) {
            throw SplitError::message(Message::sheetWriteFailed, {path.native()});
        }
    }
}

// Writes to exactly the path given, with no numbered alternative: a taken name is reported as
// sheetExists, apart from other failures, so that a caller can tell the two cases apart.
void writeLoudnessSheetAs(const std::filesystem::path& path, const std::string& html) {
    PartialFile file(path, html);
    // publish runs only when preparing the file succeeded; otherwise the earlier error is the one
    // reported.
    const int error = file.error() != 0 ? file.error() : file.publish(path);
    if (error == EEXIST) {
        throw SplitError::message(Message::sheetExists, {path.native()});
    }
    if (error != 0) {
        throw SplitError::message(Message::sheetWriteFailed, {path.native()});
    }
}

// SOURCE_DATE_EPOCH, the usual variable for reproducible output, fixes the report date when it is
// set, so that the same input can give the same page.
std::chrono::system_clock::time_point sheetDate() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        const std::string_view text(epoch);
        long long seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The whole text must be one number in range: "1700000000" is used, while "1700000000s",
        // an empty value or one too large for long long falls back to the current time.
        if (error == std::errc{} && end == text.data() + text.size() && !text.empty()) {
            return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        }
    }
    return std::chrono::system_clock::now();
}

}  // namespace falbrin::report
