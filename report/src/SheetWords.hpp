// SPDX-License-Identifier: MIT
#pragma once

// The sheet's own words, Chinese as the window's, and the one font stack of its pages and drawings.
// Figures are named as the window names them (综合响度 I, 响度范围 LRA, 最大瞬时 M, 最大短时 S, 真峰值,
// 采样峰值), and the radar's own figures carry "雷达" so they are never taken for the BS.1770 ones.

#include <string_view>

#include "falbrin/core/DeliveryProfile.hpp"

namespace falbrin::report::words {

inline constexpr std::string_view fontStack =
    "'Noto Sans CJK SC', 'Source Han Sans SC', 'Noto Sans SC', 'PingFang SC', 'Hiragino Sans GB', "
    "'Microsoft YaHei', 'WenQuanYi Micro Hei', 'Noto Sans', 'DejaVu Sans', sans-serif";
inline constexpr std::string_view monoStack =
    "'Noto Sans Mono CJK SC', 'DejaVu Sans Mono', 'Liberation Mono', ui-monospace, monospace";

inline constexpr std::string_view samplePeak = "采样峰值";
inline constexpr std::string_view passed = "通过";
inline constexpr std::string_view failed = "未通过";

// The chart's legend and axes.
inline constexpr std::string_view momentary = "瞬时 M";
inline constexpr std::string_view shortTerm = "短时 S";
inline constexpr std::string_view integratedSoFar = "至此综合 I";
inline constexpr std::string_view targetBand = "目标 ± 容差";
inline constexpr std::string_view truePeakPerSecond = "每秒最大真峰值";
inline constexpr std::string_view truePeakLimit = "真峰值上限";
inline constexpr std::string_view largestTruePeak = "最大真峰值处";
inline constexpr std::string_view noTimeline = "没有响度曲线数据";

}  // namespace falbrin::report::words
