// SPDX-License-Identifier: MIT
#pragma once

// The fields of a 'bext' chunk (EBU Tech 3285) that a delivery sheet names. The core keeps the
// chunk's payload byte for byte (WaveMetadata::broadcast); this reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace falbrin::report {

struct BroadcastExtension {
    // As stored, up to the first NUL: the standard says ASCII, files hold anything.
    std::string description;          // 256 bytes
    std::string originator;           // 32 bytes
    std::string originatorReference;  // 32 bytes
    std::string originationDate;      // 10 bytes, "yyyy-mm-dd"
    std::string originationTime;      // 8 bytes, "hh-mm-ss" (or with colons)
    /// Samples since midnight of the first sample; absent when the chunk ends before it.
    std::optional<std::uint64_t> timeReference;
    std::string codingHistory;  // from byte 602 to the end
};

/// The fields of a bext payload, the numbers in the container's byte order (big-endian in RIFX). A
/// payload shorter than the standard's fixed part gives the fields it holds; the rest are empty.
[[nodiscard]] BroadcastExtension readBroadcastExtension(std::span<const std::uint8_t> payload, bool bigEndian);

/// A time reference as the time of day it stands for at `sampleRate`: "hh:mm:ss.mmm", the
/// milliseconds truncated as a time code counts; hours go past 23 when the count does.
[[nodiscard]] std::string timeOfDay(std::uint64_t samples, double sampleRate);

}  // namespace falbrin::report
