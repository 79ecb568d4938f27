// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "BlockHistogram.hpp"
#include "FileMeter.hpp"
#include "InputMap.hpp"
#include "KWeighting.hpp"
#include "LoudestWindow.hpp"
#include "MeterSchedulers.hpp"
#include "SampleFormat.hpp"
#include "TickGrid.hpp"
#include "TruePeak.hpp"
#include "WorkerPool.hpp"
#include "tovra/FalbrinRadar.h"

/// The standards meter behind the C handle, for any layout of up to 24 channels. The caller's blocks
/// are decoded once, per channel, into
/// chunks; a chunk's work is to K-weigh groups of channels (for the meter and, in a second lane of
/// the same arithmetic, for an attached radar), to scan each channel's peaks, and to combine the
/// channels' sums, in slot order, into the radar's frame powers, the meter's own frame powers (for
/// the loudest block and window at every start frame) and the meter's 100 ms segments (for the
/// gated figures);
/// with one group of every channel, the group sums the radar's powers in that order itself and
/// feeds them straight to its windows. Which thread does which part is the scheduler's
/// (MeterSchedulers.hpp): rounds of the pool for one thread or many, a stream for two. Every
/// channel's arithmetic is the same whichever thread or group runs it, and the sums over channels
/// are always in the same order, so no figure depends on the thread count or on how the stream is
/// cut. Nothing allocates after the constructor.
struct FalbrinMeter {
public:
    static constexpr int maxSlots = morvel::loudness::InputMap::capacity;
    /// Channels a weighing pass packs side by side at most, its filter memories all in registers.
    static constexpr int passChannels = 4;
    /// With two threads, the caller runs at most this many meter filters (one register) as it decodes.
    static constexpr int callerMeterChannels = 4;
    /// Frames per round of the threads. One or two threads: few enough that a chunk's samples and sums
    /// are still in the caches when the next step reads them. More: enough that the many threads meet
    /// seldom.
    static constexpr int fewThreadsChunk = 16384;
    static constexpr int manyThreadsChunk = 65536;
    static constexpr int maxThreads = 64;
    /// Segments per block: 400 ms blocks (momentary) and 3 s windows (short-term) of 100 ms steps.
    static constexpr int momentarySegments = 4;
    static constexpr int shortTermSegments = 30;

    /// The caller has checked every argument; `map` is the stream's layout, as InputMap::of accepted
    /// it. May throw std::bad_alloc or std::system_error.
    FalbrinMeter(double sampleRate, long long frames, const morvel::loudness::InputMap& map, int threads,
                 FalbrinRadar* radar);
    FalbrinMeter(const FalbrinMeter&) = delete;
    FalbrinMeter& operator=(const FalbrinMeter&) = delete;
    ~FalbrinMeter();

    [[nodiscard]] long long remaining() const noexcept { return totalFrames_ - framesPushed_; }
    [[nodiscard]] int threads() const noexcept { return pool_.shares(); }
    [[nodiscard]] int oversampling() const noexcept { return interpolator_.factor(); }
    /// Samples a frame.
    [[nodiscard]] int channelCount() const noexcept { return map_.slotCount; }
    [[nodiscard]] const morvel::loudness::InputMap& inputMap() const noexcept { return map_; }
    /// The weighted slots, in the order their powers are summed: every slot but the LFEs, in slot order.
    [[nodiscard]] std::span<const int> weightedSlots() const noexcept {
        return {weighted_.data(), static_cast<std::size_t>(weightedCount_)};
    }
    /// Has every channel's true peak interpolate every point, skipping no stretch: the reference the
    /// skipping is checked and timed against. Call before the first push.
    void interpolateEveryPoint() noexcept {
        for (int k = 0; k < channelCount(); ++k) {
            scanners_[static_cast<std::size_t>(k)].interpolateEveryPoint();
        }
    }

    /// Consumes `count` frames of `format`; the caller has checked that they fit. With threads, the
    /// block is copied and worked on while the caller reads the next; the last block is finished
    /// before this returns.
    void push(const unsigned char* data, int count, morvel::loudness::SampleFormat format) noexcept;

    /// Writes the figures; the caller has checked that every frame was pushed.
    void finish(FalbrinMeterLayoutResult& out) const noexcept;

    /// Keeps what the loudness log is derived from: each step's energy and each channel's peaks of
    /// each step, which has the true peak skip against each step's largest point instead of the
    /// stream's. Call before the first push. May throw std::bad_alloc.
    void keepTimeline();
    [[nodiscard]] bool keepsTimeline() const noexcept { return keepsTimeline_; }
    [[nodiscard]] bool started() const noexcept { return framesPushed_ > 0; }
    /// The loudness log's ticks, known from creation; none without keepTimeline.
    [[nodiscard]] long long tickCount() const noexcept { return keepsTimeline_ ? ticks_.count() : 0; }
    /// Writes every tick of the log, derived from the segments' energies and the channels' peaks of
    /// each step; the caller has checked that every frame was pushed and that `out` holds them.
    void timeline(FalbrinLoudnessTick* out) noexcept;

private:
    friend class morvel::standards::MeterRounds;
    friend class morvel::standards::MeterStream;

    /// One channel's filter memories for the radar and the meter.
    struct ChannelState {
        morvel::dsp::KMemory<double> radar;
        morvel::dsp::KMemory<double> meter;
        double squares = 0;  // the meter's sum of squares over the segment being filled
    };

    /// Channels weighed together on one thread, their filters packed side by side in vector lanes.
    struct Group {
        int size = 0;
        bool leads = false;  // the first group: its channels come first in every sum over slots
        std::array<int, maxSlots> slots{};
        std::array<ChannelState, maxSlots> state{};
    };

    /// A chunk of frames decoded into one of the buffer sets, and the segments that end in it.
    struct Chunk {
        int count = 0;
        int set = 0;
        int segments = 0;              // segments ending in this chunk
        std::vector<int> segmentEnds;  // the frame after each one's last, within the chunk
        bool last = false;
        int previousSet = -1;  // rounds: the buffer set of the chunk combined in this round, if any
    };

    /// Two threads: the caller's share of the filters, run as it decodes.
    struct MeterLanes;

    // The work of a chunk, the same on every thread (StandardsWeighing.cpp: per frame).
    template <class Layout>
    void weighPass(Group& group, int first, const Chunk& chunk) noexcept;
    template <class Layout>
    void weighGroupPass(Group& group, int first, const Chunk& chunk) noexcept;
    template <class Layout>
    void weighGroupPassWide(Group& group, int first, const Chunk& chunk) noexcept;
    /// Weighs one pass of `Layout` over the group's channels from `first` on, in the lanes the
    /// processor has.
    template <class Layout>
    void weighPassOf(Group& group, int first, const Chunk& chunk) noexcept;
    /// Weighs one group of channels, in passes of up to four channels.
    void weighGroup(Group& group, const Chunk& chunk) noexcept;
    /// Two threads: the second thread's share of the filters, every radar filter and the meter
    /// filters the caller does not run, feeding the radar; the caller runs the others as it decodes.
    void weighRadarShare(const Chunk& chunk) noexcept;
    /// Decodes `count` frames of `format` into the next chunk from frame `at` on.
    void decodeInto(const unsigned char* data, int count, int at, morvel::loudness::SampleFormat format) noexcept;
    /// The same, running the caller's share of the filters with two threads (MeterLanes) as it
    /// goes; `segment` is the segment that share is filling, carried from chunk to chunk.
    void decodeWeighingInto(const unsigned char* data, int count, int at, morvel::loudness::SampleFormat format,
                            long long& segment) noexcept;
    /// Decodes the samples at `position` within each of `count` staged frames into the next chunk.
    void decodePositionInto(const unsigned char* staged, int count, int position,
                            morvel::loudness::SampleFormat format) noexcept;
    /// `Channels` is the frame's sample count, or 0 for the meter's own, read at run time.
    template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter, int Channels>
    void decodeFrames(const unsigned char* data, int count, int at, long long* segment) noexcept;
    template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter, int Channels>
    void decodeFramesWide(const unsigned char* data, int count, int at, long long* segment) noexcept;
    /// Calls `f(std::integral_constant<int, Channels>())` with the meter's channel count where the
    /// decoding has a loop compiled for it, with 0 elsewhere.
    template <class F>
    void withChannels(F&& f) const noexcept;
    template <int Width, bool IsFloat, bool BigEndian>
    void decodePosition(const unsigned char* staged, int count, int position) noexcept;
    void scanPeaks(int slot, const Chunk& chunk) noexcept;
    /// Sums the chunk's channels into the radar's frame powers (unless `withRadar` is false), the
    /// meter's frame powers and its finished segments.
    void combine(const Chunk& chunk, bool withRadar = true) noexcept;
    /// The radar's part of combine: the chunk's frame powers into its windows, where the weighing
    /// has not fed them. Touches nothing the rest of combine does, so the two may run side by side.
    void feedRadar(const Chunk& chunk) noexcept;

    /// The decoded samples of the weighted slots in buffer set `set`, for the radar's windows.
    [[nodiscard]] FalbrinRadar::DecodedSlots decodedSlots(int set) const noexcept;
    /// Describes the next buffer set's `count` frames as the next chunk and moves on to the next set.
    Chunk& prepareChunk(int count) noexcept;
    void addSegment(double energy, long long frames) noexcept;
    [[nodiscard]] long long segmentEnd(long long segment) const noexcept;
    void planGroups(int threads);
    /// Two threads: the passes of the second thread's share.
    void planRadarShare();
    /// Ends the feeding of the attached radar, freeing it when its owner has asked for that meanwhile.
    void releaseRadar() noexcept;

    double sampleRate_;
    int chunkFrames_;
    long long totalFrames_;
    long long framesPushed_ = 0;
    FalbrinRadar* radar_;
    morvel::loudness::InputMap map_;
    std::array<int, maxSlots> source_{};
    std::array<double, maxSlots> gain_{};         // BS.1770 channel weights; 0 for an LFE
    std::array<double, maxSlots> radarWeight_{};  // the radar's own slot weights
    std::array<int, maxSlots> weighted_{};        // the weighted slots, in slot order
    int weightedCount_ = 0;
    morvel::dsp::KCoefficients radarWeighting_;
    morvel::dsp::KCoefficients meterWeighting_;
    morvel::standards::PeakInterpolator interpolator_;
    std::array<morvel::standards::PeakScanner, maxSlots> scanners_;

    std::vector<Group> groups_;
    bool radarInWeighing_ = false;  // one group weighs every slot and feeds the radar itself
    bool wideLanes_ = false;        // the processor runs four double lanes at once

    /// A pass of the second thread's share with two threads: its first channel in the group and
    /// which of the layouts it runs (StandardsWeighing.cpp).
    struct SharePass {
        int first = 0;
        int layout = 0;
    };
    std::array<SharePass, maxSlots> sharePasses_{};
    int sharePassCount_ = 0;
    int callerMeters_ = 0;       // two threads: the meter filters the caller runs, of the group's first channels
    bool callerWeighs_ = false;  // two threads: the caller weighs each chunk whole, the second thread feeds the radar

    // Buffer sets used in turn: with rounds, one being decoded into (while the threads work), one
    // filled by this round's channel work, one combined from the last (the fourth is unused);
    // streamed, up to four chunks between the caller's decoding and the second thread's release of
    // a chunk, which comes one chunk after it has weighed it.
    static constexpr int setCount = 4;
    std::array<std::array<std::vector<float>, maxSlots>, setCount> samples_;  // decoded, per slot
    std::array<std::vector<double>, setCount> radarLead_;  // the leading group's sum of radar energies
    std::array<std::vector<double>, setCount> meterLead_;  // the leading group's sum of weighted meter squares
    // The meter's squares per frame of the channels of the groups after the first.
    std::array<std::array<std::vector<double>, maxSlots>, setCount> meterSquares_;
    std::array<std::array<std::vector<double>, maxSlots>, setCount> radarEnergy_;
    std::array<std::array<std::vector<double>, maxSlots>, setCount> segmentSums_;
    std::array<std::vector<long long>, setCount> segmentFrames_;
    std::vector<double> power_;
    std::vector<double> meterPower_;
    std::vector<Chunk> chunks_;  // one per buffer set

    int staged_ = 0;                  // frames taken into the next chunk
    int nextSet_ = 0;                 // the buffer set of the next chunk
    long long framesDispatched_ = 0;  // frames in the chunks described so far
    long long segmentIndex_ = 0;      // the segment now being filled
    long long segmentStart_ = 0;      // its first frame

    // The loudness log: each complete segment's weighted energy, and for a last, shorter step the sums
    // of the frame powers of the 400 ms and 3 s ending the stream (the block and window lengths of the
    // maxima), taken as the frames are combined.
    morvel::standards::TickGrid ticks_;
    bool keepsTimeline_ = false;
    std::vector<double> segmentEnergy_;  // each step's, with keepTimeline
    std::array<long long, 2> tailLength_{};
    std::array<double, 2> tailSum_{};
    long long combinedFrames_ = 0;
    std::unique_ptr<morvel::standards::BlockHistogram> replay_;  // the integrated loudness tick by tick

    std::array<double, shortTermSegments> ringEnergy_{};
    std::array<long long, shortTermSegments> ringFrames_{};
    long long segmentsDone_ = 0;
    morvel::standards::LoudestWindow loudest_;
    morvel::standards::BlockHistogram momentary_;
    morvel::standards::BlockHistogram shortTerm_;

    std::unique_ptr<morvel::standards::MeterScheduler> scheduler_;
    // Last, so that it is destroyed first: its threads work on every member above, the scheduler's
    // counters included, and are joined before any of them goes.
    morvel::standards::WorkerPool pool_;
};
