// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "tovra/FalbrinRadar.h"

namespace falbrin {

/// Thrown when a cancellable background job is asked to stop; the job's owner drops the outcome.
class CancellationError : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "已取消"; }
};

/// The record of one finished whole-file loudness analysis. Immutable; identified by `id`.
struct FileRadar {
    static constexpr int columnCount = 360;

    std::string id;                            // canonical upper-case UUID, new for every analysis
    double duration = 0;                       // seconds
    std::array<float, columnCount> columns{};  // LUFS, column 0 at the start; NaN without data
    std::optional<float> integrated;           // LUFS
    std::optional<float> range;                // LU
    std::optional<float> momentary;            // LUFS at the end of the file; -100 stays -100

    /// True when at least one column holds a finite number.
    [[nodiscard]] bool hasShortTerm() const noexcept;

    /// LU per ring, indexed by resolution: 3, 4, 6, 8, 10, 12.
    static constexpr std::array<int, 6> divisions{3, 4, 6, 8, 10, 12};

    /// Analyses the whole file. `cancelled` and `progress` (whole percents, up to 99) are called on
    /// the calling thread. Throws SplitError::message, CancellationError, or the block reader's error.
    [[nodiscard]] static FileRadar analyse(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                           const std::function<bool()>& cancelled,
                                           const std::function<void(int)>& progress);

    /// Draws the record through the painter.
    void paint(const FalbrinCanvas& canvas, FalbrinPoint centre, double radius, float target, int resolution) const;
};

}  // namespace falbrin
