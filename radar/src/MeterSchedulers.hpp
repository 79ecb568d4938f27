// SPDX-License-Identifier: MIT
#pragma once

// How the standards meter's chunks are worked on. The work of a chunk is the same whoever does it
// (FalbrinMeter: decode, weigh, scan the peaks, combine); a scheduler only decides which thread
// does which part when, and owns what its threads use to meet. Every channel's arithmetic is the
// same in every schedule and the sums over channels are always taken in one order, so no figure
// depends on the schedule.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "SampleFormat.hpp"

struct FalbrinMeter;

namespace morvel::standards {

class MeterScheduler {
public:
    MeterScheduler() = default;
    MeterScheduler(const MeterScheduler&) = delete;
    MeterScheduler& operator=(const MeterScheduler&) = delete;
    virtual ~MeterScheduler() = default;

    /// Puts `count` frames of `format` at `data` into the next chunk, from its frame `at` on.
    virtual void take(const unsigned char* data, int count, int at, loudness::SampleFormat format) noexcept = 0;
    /// Whether frames of `format` may join those already taken into the next chunk.
    [[nodiscard]] virtual bool accepts(loudness::SampleFormat /*format*/) const noexcept { return true; }
    /// The next chunk holds `count` frames: works on it. After the stream's last chunk every figure
    /// is complete when this returns.
    virtual void chunkFilled(int count) noexcept = 0;
    /// Before destruction: has the threads leave a stream given up half way.
    virtual void stop() noexcept {}
};

/// One thread, or three and more: the caller decodes each chunk (with many threads, they decode it
/// in a round of their own), then hands it to the pool as one round in which a static plan gives
/// each share its groups to weigh, its channels' peaks to scan and, to one share each, the previous
/// chunk's feed of the radar's windows and the rest of its combination; the caller reads on while
/// the round runs.
class MeterRounds final : public MeterScheduler {
public:
    /// The plan for the meter's groups on its pool's shares. May throw std::bad_alloc.
    explicit MeterRounds(FalbrinMeter& meter);

    void take(const unsigned char* data, int count, int at, loudness::SampleFormat format) noexcept override;
    [[nodiscard]] bool accepts(loudness::SampleFormat format) const noexcept override;
    void chunkFilled(int count) noexcept override;

private:
    struct Task {
        enum class Kind { weigh, peaks, combine, feedRadar };
        Kind kind;
        int index;  // the group or the slot
    };

    static void runRound(void* context, int thread) noexcept;
    static void runDecode(void* context, int thread) noexcept;
    void planTasks(int shares);

    FalbrinMeter& meter_;
    std::vector<std::vector<Task>> plan_;  // per share, in order
    int roundSet_ = 0;                     // the buffer set the current round works on
    int lastDispatchedSet_ = -1;           // the chunk last handed to the pool, combined in the next round
    // More than two threads: the caller only copies the blocks here, and the threads decode them in a
    // round of their own, so that decoding does not hold up the many.
    bool decodeInRounds_ = false;
    std::vector<unsigned char> staging_;
    loudness::SampleFormat stagingFormat_ = loudness::SampleFormat::int16;
    int staged_ = 0;  // frames staged for the decoding round
};

/// Two threads: one round for the whole stream. The caller runs up to four of the meter's filters as
/// it decodes each chunk; the second thread runs the radar's filters with the other meter filters,
/// feeds the radar's windows and combines, as soon as a chunk is decoded. The two share each chunk's peak
/// scans, the caller taking channels from the front a chunk late, the second thread from the back
/// after weighing, so whichever is ahead takes more; the caller reads up to three chunks ahead.
class MeterStream final : public MeterScheduler {
public:
    explicit MeterStream(FalbrinMeter& meter) noexcept;

    void take(const unsigned char* data, int count, int at, loudness::SampleFormat format) noexcept override;
    void chunkFilled(int count) noexcept override;
    void stop() noexcept override;

private:
    static void runStream(void* context, int thread) noexcept;
    /// Scans the peaks of the chunk's channels that neither thread has taken yet, one at a time.
    void scanUnclaimedPeaks(int set, std::uint32_t index, bool fromBack) noexcept;

    static constexpr int setCount = 4;
    static constexpr int slotCount = 24;  // the most channels a meter has

    FalbrinMeter& meter_;
    bool started_ = false;
    std::uint32_t chunksHandedOver_ = 0;                     // the caller's own count of chunksDecoded_
    long long meterSegment_ = 0;                             // the segment the caller's share of the filters is filling
    std::atomic<std::uint32_t> chunksDecoded_{0};            // chunks the caller has decoded and handed over
    std::atomic<std::uint32_t> chunksReleased_{0};           // chunks the second thread is done with, buffers and all
    std::array<std::atomic<int>, setCount> peaksClaimed_{};  // per buffer set: channels taken
    std::array<std::atomic<std::uint32_t>, slotCount> peaksScanned_{};  // per channel: chunks scanned
    std::atomic<bool> stopping_{false};
};

}  // namespace morvel::standards
