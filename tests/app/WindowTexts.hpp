// SPDX-License-Identifier: MIT
#pragma once

// The window's own words (the model's, the views' and the program's), each once with what shows
// it. The core's texts the window passes on come from the core's message table and are compared
// with that (see Told.hpp). Tests compare with these, so that a rewording changes this list alone.
// Plain UTF-8, as the model writes them; views' tests read their labels with toStdString().

#include <string>
#include <string_view>

namespace falbrin::app::windowText {

// ---- SplitModel::stateLabel(), also the footer's notice while it has nothing else to tell -----------

/// No file: also the radar pane's state without one.
inline const std::string awaitingImport = "等待导入";
inline const std::string loading = "正在读取文件…";
/// A file whose order is neither detected nor chosen: also the radar pane's state then.
inline const std::string awaitingOrder = "等待确认声道顺序";
inline const std::string ready = "就绪 · 原采样率 / 原位深";
inline std::string exporting(int percent) { return "正在导出  " + std::to_string(percent) + "%"; }
inline const std::string cancelling = "正在取消…";
/// After an export of `files` files; a 5.1 master's six give `exported`.
inline std::string exportedFiles(int files) { return "导出完成 · " + std::to_string(files) + " 个单声道文件"; }
inline const std::string exported = exportedFiles(6);
inline const std::string writingReport = "正在写入响度报告…";
/// After the loudness report `name` was written.
inline std::string reportExported(const std::string& name) { return "已导出响度报告 · " + name; }

// ---- The model's file chooser requests ------------------------------------------------------------

inline const std::string chooseSource = "选择单声道、立体声、5.1 或 7.1 WAV 母带";
inline const std::string chooseDestination = "选择导出位置";
/// The destination chooser's accept key.
inline const std::string exportHere = "导出到这里";
/// The loudness report's save chooser: its title line and accept key.
inline const std::string chooseReport = "导出响度报告";
inline const std::string exportReportKey = "导出";

// ---- Qt's file chooser: what Qt's own Chinese catalogue lacks (QtTextsSupplement) ----------------

/// The type column's names: a folder, a file of no known type, a drive (the file system's root), a
/// link whose target is gone, anything else.
inline const std::string folderType = "文件夹";
inline const std::string fileType = "文件";
inline const std::string driveType = "驱动器";
inline const std::string shortcutType = "快捷方式";
inline const std::string unknownType = "未知";

// ---- The order presets ------------------------------------------------------------------------------

/// choiceLabel(): the automatic segment's label (SMPTE and Film are named as they are).
inline const std::string automatic = "自动";
/// OrderChoice::automatic.help(), the automatic segment's tooltip.
inline const std::string automaticHelp = "从文件标记识别声道顺序";

// ---- The footer -------------------------------------------------------------------------------------

/// paneTitle(): the keys of the pane switch.
inline const std::string channelsPane = "声道";
inline const std::string radarPane = "雷达";
/// revealKeyText(): the key that shows the exported files, named for the platform's file manager.
inline const std::string revealInFinder = "在访达中显示导出文件";
inline const std::string revealInFileManager = "在文件管理器中显示导出文件";
/// The export key.
inline const std::string exportKey = "导出…";
/// notice() while the radar analyses, once it failed, and for a manual order (`preset` its label).
inline std::string analysingRadar(int percent) { return "正在分析雷达 · " + std::to_string(percent) + "%"; }
inline const std::string radarUnfinished = "雷达分析未完成";
inline std::string manualOrder(std::string_view preset) { return "手动顺序 · " + std::string(preset); }

// ---- The source pane --------------------------------------------------------------------------------

/// The title without a file, its tooltip and the line under it, and the title while the first file is read.
inline const std::string master = "WAV 母带";
inline const std::string masterHelp = "单声道、立体声、5.1 或 7.1 WAV";
inline const std::string masterKinds = "WAV / 1 · 2 · 6 · 8 CH";
inline const std::string reading = "正在读取…";
/// The choose key without a file and with one; the key that removes it.
inline const std::string importKey = "导入…";
inline const std::string changeKey = "更换…";
inline const std::string removeFile = "移除文件";

// ---- The channel display ----------------------------------------------------------------------------

/// A cell's accessible name: input `position` (from 1) and the channel it carries, or none.
inline std::string inputCell(int position, std::string_view channel) {
    return "输入 " + std::to_string(position) + "：" + std::string(channel);
}
inline std::string unassignedInputCell(int position) { return "输入 " + std::to_string(position) + "：未分配"; }

// ---- The radar pane ---------------------------------------------------------------------------------

/// The panel's keys: the scale and target menu, choosing a file.
inline const std::string scaleKey = "雷达刻度与目标";
inline const std::string chooseFileKey = "选择文件";
/// The plot's state while it analyses, and its keys after a failure and for an unknown order.
inline std::string analysing(int percent) { return "分析中 · " + std::to_string(percent) + "%"; }
inline const std::string retry = "重试";
inline const std::string chooseOrder = "选择顺序";
/// The file name's place without a file.
inline const std::string noFile = "未导入文件";
/// The side row: a hovered column's short-term loudness, else the whole length (also the report's).
inline const std::string shortTerm = "短时 S";
inline const std::string wholeLength = "全片时长";
/// A hovered column without a finite figure.
inline const std::string notReady = "未就绪";
/// The detail line under the whole length: the target loudness and the radial scale.
inline std::string targetAndScale(std::string_view lufs, int luPerRing) {
    return "目标 " + std::string(lufs) + " LUFS · " + std::to_string(luPerRing) + " LU/环";
}
/// The menu: its submenus and a radial scale's item. The delivery submenu lists each profile by its
/// name ("EBU R128"), which is a proper name.
inline const std::string targetMenu = "目标响度";
inline const std::string scaleMenu = "径向刻度";
inline const std::string deliveryMenu = "交付规范";
inline std::string scaleItem(int luPerRing) { return std::to_string(luPerRing) + " LU/环"; }
/// The integrated reading's title, which starts its accessible name.
inline const std::string integratedTitle = "综合 I · LUFS";
/// The plot's note for a file shorter than the short-term window.
inline const std::string tooShort = "片长不足短时窗口";

// ---- Selectable text's context menu ------------------------------------------------------------------

inline const std::string copy = "复制";
inline const std::string selectAll = "全选";

// ---- The window's menus -----------------------------------------------------------------------------

inline const std::string importMenuItem = "导入 WAV 文件…";
inline const std::string exportMenuItem = "导出声道…";
inline const std::string quitMenuItem = "退出";
inline const std::string copyReportMenuItem = "复制响度报告";

// ---- The program's command line (CommandLine) ---------------------------------------------------------

inline const std::string usageFirstLine = "用法：falbrin [选项] [文件]\n";
inline std::string unknownOption(std::string_view option) {
    return "falbrin：未知选项 “" + std::string(option) + "”。用 falbrin --help 查看用法。\n";
}
inline std::string onlyOneFileOpened(int ignored) {
    return "falbrin：一次只打开一个文件，已打开第一个，其余 " + std::to_string(ignored) + " 个未打开。\n";
}

// ---- loudnessReport() and standardsReadout() ---------------------------------------------------------

namespace report {

/// A "title：value" line of the report.
inline std::string line(std::string_view title, std::string_view value) {
    return std::string(title) + "：" + std::string(value) + "\n";
}

inline const std::string heading = "响度报告";
inline const std::string file = "文件";
inline const std::string path = "路径";
// wholeLength titles the length.
inline const std::string format = "格式";
inline const std::string order = "声道顺序";
/// The radar's readings; its integrated figure titled as the radar's, apart from the standards one.
inline const std::string radarHeading = "响度雷达";
inline const std::string radarIntegrated = "雷达综合 I";
inline const std::string range = "范围 LRA";
inline const std::string ending = "片尾 M";
/// The standards figures, under "EBU R128 · ITU-R BS.1770-4". The integrated one is titled
/// integratedLoudness on hover and ebuIntegrated in the report, and so in the verdict under it.
inline const std::string integratedLoudness = "综合响度 I";
inline const std::string ebuIntegrated = "EBU 综合响度 I";
inline const std::string loudnessRange = "响度范围 LRA";
inline const std::string momentaryMax = "最大瞬时 M";
inline const std::string shortTermMax = "最大短时 S";
inline const std::string truePeak = "真峰值";
inline const std::string samplePeak = "采样峰值";
/// Where the maxima's block and window start and where the true peak is, each under its figure.
inline const std::string momentaryMaxAt = "最大瞬时 M 位置";
inline const std::string shortTermMaxAt = "最大短时 S 位置";
inline const std::string truePeakAt = "真峰值位置";
inline std::string truePeakPosition(std::string_view time, std::string_view channel) {
    return std::string(time) + " · " + std::string(channel);
}
/// Each channel's peaks, a line per channel.
inline const std::string channelPeaksHeading = "声道峰值";
inline std::string channelPeaks(std::string_view channel, std::string_view truePeakFigure,
                                std::string_view samplePeakFigure) {
    return line(channel, truePeak + " " + std::string(truePeakFigure) + " · " + samplePeak + " " +
                             std::string(samplePeakFigure));
}
/// The delivery profile's verdict, last in the report and under the standards figures on hover
/// (deliveryReadout): the profile's name and its result, then a line for each failing criterion,
/// titled as its standards figure, with its target or upper limit.
inline const std::string deliveryHeading = "交付规范";
inline const std::string passed = "通过";
inline const std::string failed = "未通过";
inline std::string deliveryResult(std::string_view profile, bool pass) { return line(profile, pass ? passed : failed); }
inline std::string failedCriterion(std::string_view figure, std::string_view measured, std::string_view bound) {
    return std::string(figure) + " " + std::string(measured) + "（" + std::string(bound) + "）\n";
}
inline std::string targetBound(std::string_view target, std::string_view tolerance) {
    return "目标 " + std::string(target) + " ± " + std::string(tolerance) + " LU";
}
inline std::string upperBound(std::string_view limit, std::string_view unit) {
    return "上限 " + std::string(limit) + " " + std::string(unit);
}

}  // namespace report

}  // namespace falbrin::app::windowText
