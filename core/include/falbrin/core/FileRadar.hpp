// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Messages.hpp"
#include "tovra/FalbrinRadar.h"

namespace falbrin {

/// Thrown when a cancellable background job is asked to stop; the job's owner drops the outcome.
class CancellationError : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return messageText(Message::analysisCancelled).data(); }
};

/// One channel's peaks in a finished analysis.
struct ChannelPeaks {
    Channel channel = Channel::left;
    std::optional<float> truePeak;    // dBTP; absent for digital silence
    std::optional<float> samplePeak;  // dBFS; absent for digital silence
};

/// The meter's reading at one instant of the loudness log, taken every 100 ms as a meter's display
/// would be: `time` is seconds from the start to the end of the 100 ms the tick closes (a file that
/// does not end on a 100 ms step gets a last, shorter tick at its end). A figure is
/// absent where a meter shows none: momentary before 400 ms of audio or over digital silence,
/// short-term likewise for 3 s, integrated while no block so far passed the gates, the true peak for
/// 100 ms of digital silence.
struct LoudnessTick {
    double time = 0;                  // s
    std::optional<float> momentary;   // LUFS, the 400 ms ending at `time`
    std::optional<float> shortTerm;   // LUFS, the 3 s ending at `time`
    std::optional<float> integrated;  // LUFS, BS.1770-4 over every block ending by `time`
    std::optional<float> truePeak;    // dBTP, the largest over the channels within this 100 ms
};

/// The standards meter's figures of one file, as an EBU R128 / ATSC A/85 meter reads them:
/// BS.1770-4 integrated loudness, EBU Tech 3342 loudness range, the largest 400 ms momentary and 3 s
/// short-term loudness, and true and sample peaks. Loudness figures are absent when no block rose
/// above -70 LUFS (the range and short-term maximum: no 3 s window).
struct StandardsFigures {
    std::optional<float> integrated;     // LUFS
    std::optional<float> range;          // LU
    std::optional<float> momentaryMax;   // LUFS
    std::optional<float> shortTermMax;   // LUFS
    std::optional<float> truePeak;       // dBTP, the largest over the channels
    std::optional<float> samplePeak;     // dBFS, the largest over the channels
    std::vector<ChannelPeaks> channels;  // the layout's channels in listing order (Layout::channels)
    // Seconds from the start to the first frame of the loudest 400 ms block and 3 s window (the
    // earliest of equally loud ones); absent with the maximum.
    std::optional<double> momentaryMaxAt;
    std::optional<double> shortTermMaxAt;
    // Seconds from the start to the frame of the largest true peak and the channel it is in (the
    // earliest of equal ones); absent with truePeak.
    std::optional<double> truePeakAt;
    std::optional<Channel> truePeakChannel;
    // The loudness log: one tick every 100 ms of the file (see LoudnessTick).
    std::vector<LoudnessTick> timeline;
};

/// Whether an analysis keeps the loudness log (StandardsFigures::timeline): it costs the meter about
/// 8 bytes per channel and 100 ms, and time, as the true peak then finds every step's largest point.
enum class LoudnessLog { kept, skipped };

/// The record of one finished whole-file loudness analysis. Immutable; identified by `id`.
struct FileRadar {
    static constexpr int columnCount = 360;

    std::string id;                            // canonical upper-case UUID, new for every analysis
    double duration = 0;                       // seconds
    std::array<float, columnCount> columns{};  // LUFS, column 0 at the start; NaN without data
    std::optional<float> integrated;           // LUFS
    std::optional<float> range;                // LU
    std::optional<float> momentary;            // LUFS at the end of the file; -100 stays -100
    StandardsFigures standards;                // from the same read of the file

    /// True when at least one column holds a finite number.
    [[nodiscard]] bool hasShortTerm() const noexcept;

    /// LU per ring, indexed by resolution: 3, 4, 6, 8, 10, 12.
    static constexpr std::array<int, 6> divisions{3, 4, 6, 8, 10, 12};

    /// The meter's threads for one file when `sideBySide` files are analysed at once on `cores`
    /// cores: one for each core the file has to itself (at least one), but two for two to five
    /// and at most eight: only from six cores do more threads beat two, and beyond eight they no
    /// longer gain.
    [[nodiscard]] static int automaticThreads(int cores, int sideBySide = 1) noexcept;

    /// Analyses the whole file in one read, radar and standards meter together, the channels' work
    /// spread over `threads` threads (0: automaticThreads for every core this process may run on;
    /// the figures are the same for every count). `cancelled` and `progress` (whole percents, up to 99) are called on the calling
    /// thread. With LoudnessLog::skipped the timeline stays empty and every other figure is the same.
    /// Throws SplitError::message, CancellationError, or the block reader's error.
    [[nodiscard]] static FileRadar analyse(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                           const std::function<bool()>& cancelled,
                                           const std::function<void(int)>& progress, int threads = 0,
                                           LoudnessLog log = LoudnessLog::kept);

    /// Draws the record through the painter.
    void paint(const FalbrinCanvas& canvas, FalbrinPoint centre, double radius, float target, int resolution) const;
};

}  // namespace falbrin
