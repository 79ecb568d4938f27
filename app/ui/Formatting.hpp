// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

namespace falbrin::app {

/// A source length as "mm:ss.mmm": minutes are not capped at 59 and there is no hours field; the
/// value is rounded to whole milliseconds, halves away from zero. Non-finite or absurd lengths give
/// the placeholder "--:--.---".
[[nodiscard]] QString durationText(double seconds);

/// A radar time: tenths ("03:25.4") or, when `precise`, milliseconds ("00:00.123"); from one hour
/// on "h:mm:ss.f". Rounded halves away from zero.
[[nodiscard]] QString radarTime(double seconds, bool precise);

/// Frames per second as kHz in the shortest form of at most six significant digits: "44.1 kHz".
[[nodiscard]] QString sampleRateText(double sampleRate);

/// A loudness figure: "—" when absent, "≤ −100" at or below the silence floor, else one decimal.
[[nodiscard]] QString loudnessFigure(std::optional<float> value);

/// A loudness row value with its unit: "—" when absent, "≤ −100 LUFS", or "-18.4 LUFS".
[[nodiscard]] QString loudnessWithUnit(std::optional<float> value);

}  // namespace falbrin::app
