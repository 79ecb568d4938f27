// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BlockHistogram.hpp"
#include "KWeighting.hpp"
#include "SampleFormat.hpp"
#include "TruePeak.hpp"
#include "WorkerPool.hpp"
#include "tovra/FalbrinRadar.h"

/// The standards meter behind the C handle. The caller's blocks are decoded once, per channel, into
/// chunks; every chunk is one round of the worker pool (the caller working share 0) in which groups
/// of channels are K-weighted (for the meter and, in a second lane of the same arithmetic, for an
/// attached radar), each channel's peaks are scanned, and the previous chunk's channel sums are
/// combined, in slot order, into the radar's frame powers and the meter's 100 ms segments; with one
/// group of every channel, the group sums the radar's powers in that order itself and feeds them
/// straight to its windows. With two threads the chunks are streamed instead of taken in rounds: the
/// caller runs four of the meter's filters as it decodes, the second thread runs the radar's filters
/// with the fifth meter filter and feeds the radar's windows as soon as a chunk is decoded, and the
/// two share each chunk's peak scans, the caller taking channels from the front, the second thread
/// from the back, so whichever is ahead takes more; the caller reads on up to three chunks ahead.
/// Every channel's arithmetic is the same whichever thread or group runs it, and the sums over
/// channels are always in the same order, so no figure depends on the thread count or on how the
/// stream is cut. Nothing allocates after the constructor.
struct FalbrinMeter {
public:
    static constexpr int slotCount = 6;
    static constexpr int lfeSlot = 3;
    /// Frames per round of the threads. One or two threads: few enough that a chunk's samples and sums
    /// are still in the caches when the next step reads them. More: enough that the many threads meet
    /// seldom.
    static constexpr int fewThreadsChunk = 16384;
    static constexpr int manyThreadsChunk = 65536;
    static constexpr int maxThreads = 64;
    /// Segments per block: 400 ms blocks (momentary) and 3 s windows (short-term) of 100 ms steps.
    static constexpr int momentarySegments = 4;
    static constexpr int shortTermSegments = 30;

    /// The caller has checked every argument. May throw std::bad_alloc or std::system_error.
    FalbrinMeter(double sampleRate, long long frames, const int* channelMap, int threads, FalbrinRadar* radar);
    FalbrinMeter(const FalbrinMeter&) = delete;
    FalbrinMeter& operator=(const FalbrinMeter&) = delete;
    ~FalbrinMeter();

    [[nodiscard]] long long remaining() const noexcept { return totalFrames_ - framesPushed_; }
    [[nodiscard]] int threads() const noexcept { return pool_.shares(); }
    [[nodiscard]] int oversampling() const noexcept { return interpolator_.factor(); }
    /// Has every channel's true peak interpolate every point, skipping no stretch: the reference the
    /// skipping is checked and timed against. Call before the first push.
    void interpolateEveryPoint() noexcept {
        for (auto& scanner : scanners_) {
            scanner.interpolateEveryPoint();
        }
    }

    /// Consumes `count` frames of `format`; the caller has checked that they fit. With threads, the
    /// block is copied and worked on while the caller reads the next; the last block is finished
    /// before this returns.
    void push(const unsigned char* data, int count, morvel::loudness::SampleFormat format) noexcept;

    /// Writes the figures; the caller has checked that every frame was pushed.
    void finish(FalbrinMeterResult& out) const noexcept;

private:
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
        std::array<int, 5> slots{};
        std::array<ChannelState, 5> state{};
    };

    struct Task {
        enum class Kind { weigh, peaks, combine };
        Kind kind;
        int index;  // the group or the slot
    };

    /// What a round, or the streaming thread, works on.
    struct Chunk {
        int count = 0;
        int set = 0;
        int segments = 0;              // segments ending in this chunk
        std::vector<int> segmentEnds;  // their ends, frames into the chunk
        bool last = false;
        int previousSet = -1;  // rounds: the buffer set of the chunk combined in this round, if any
    };

    /// Two threads: the caller's share of the filters, run as it decodes.
    struct MeterLanes;

    static void runRound(void* context, int thread) noexcept;
    /// The second thread's share of the one round a streamed stream is: weighing chunk after chunk.
    static void runStream(void* context, int thread) noexcept;
    void runTask(const Task& task, const Chunk& chunk) noexcept;
    template <class Layout>
    void weighPass(Group& group, int first, const Chunk& chunk) noexcept;
    template <int Size>
    void weighLanes(Group& group, const Chunk& chunk) noexcept;
    template <int Size>
    void weigh(Group& group, const Chunk& chunk) noexcept;
    template <int Size>
    void weighWide(Group& group, const Chunk& chunk) noexcept;
    template <class Layout>
    void weighShare(const Chunk& chunk) noexcept;
    template <class Layout>
    void weighShareWide(const Chunk& chunk) noexcept;
    /// Two threads: the second thread's share of the filters, every radar filter and the last
    /// channel's meter filter, feeding the radar; the caller runs the others as it decodes.
    void weighRadarShare(const Chunk& chunk) noexcept;
    /// Weighs one group of channels, in the lanes that fit its size (StandardsWeighing.cpp).
    void weighGroup(Group& group, const Chunk& chunk) noexcept;
    /// Decodes `count` frames of format `format` into the next chunk from frame `at` on; with two
    /// threads it also runs the caller's share of the filters.
    void decodeBlock(const unsigned char* data, int count, int at, morvel::loudness::SampleFormat format) noexcept;
    /// Decodes the staged frames' samples at `position` within the frame into the next chunk.
    void decodeStagedPosition(int position) noexcept;
    void scanPeaks(int slot, const Chunk& chunk) noexcept;
    /// Two threads: scans the peaks of the chunk's channels that neither thread has taken yet, one
    /// at a time, so whichever thread is ahead takes more of them.
    void scanUnclaimedPeaks(const Chunk& chunk, std::uint32_t index, bool fromBack) noexcept;
    /// Decodes `count` frames into the next chunk's samples from frame `at` on.
    template <int Width, bool IsFloat, bool BigEndian>
    void decode(const unsigned char* data, int count, int at) noexcept;
    /// The same, running the caller's share of the filters with two threads (MeterLanes) as it goes.
    template <int Width, bool IsFloat, bool BigEndian>
    void decodeWeighing(const unsigned char* data, int count, int at) noexcept;
    template <int Width, bool IsFloat, bool BigEndian>
    void decodeWeighingWide(const unsigned char* data, int count, int at) noexcept;
    template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter>
    void decodeFrames(const unsigned char* data, int count, int at) noexcept;
    /// Decodes the staged frames' samples at `position` within the frame into the next chunk.
    template <int Width, bool IsFloat, bool BigEndian>
    void decodePosition(int position) noexcept;
    /// A round in which the threads decode the staged frames, a position each.
    static void runDecode(void* context, int thread) noexcept;
    /// Decodes the staged frames into the next buffer set on every thread, before their round.
    void decodeStaged() noexcept;
    /// Sums the chunk's channels into the radar's frame powers and the meter's finished segments.
    void combine(const Chunk& chunk) noexcept;
    /// Hands the `count` decoded frames of the next buffer set to the threads as the next chunk.
    void dispatch(int count) noexcept;
    /// Describes the next buffer set's `count` frames as the next chunk.
    Chunk& prepareChunk(int count) noexcept;
    /// The same with two threads: the second weighs while the caller scans the peaks and reads on.
    void stream(int count) noexcept;
    void addSegment(double energy, long long frames) noexcept;
    /// Ends the feeding of the attached radar, freeing it when its owner has asked for that meanwhile.
    void releaseRadar() noexcept;
    [[nodiscard]] long long segmentEnd(long long segment) const noexcept;
    void planTasks(int threads);

    double sampleRate_;
    int chunkFrames_;
    long long totalFrames_;
    long long framesPushed_ = 0;
    FalbrinRadar* radar_;
    std::array<int, slotCount> source_{};
    std::array<double, slotCount> gain_{};         // BS.1770 channel weights; 0 for the LFE
    std::array<double, slotCount> radarWeight_{};  // the radar's own slot weights
    morvel::dsp::KCoefficients radarWeighting_;
    morvel::dsp::KCoefficients meterWeighting_;
    morvel::standards::PeakInterpolator interpolator_;
    std::array<morvel::standards::PeakScanner, slotCount> scanners_;

    std::vector<Group> groups_;
    bool radarInWeighing_ = false;         // one group weighs every slot and feeds the radar itself
    bool wideLanes_ = false;               // the processor runs four double lanes at once
    std::vector<std::vector<Task>> plan_;  // per thread, in order

    // Buffer sets used in turn: with rounds, one being decoded into (while the threads work), one
    // filled by this round's channel work, one combined from the last (the fourth is unused);
    // streamed, up to four chunks between the caller's decoding and the second thread's release of
    // a chunk, which comes one chunk after it has weighed it.
    static constexpr int setCount = 4;
    std::array<std::array<std::vector<float>, slotCount>, setCount> samples_;  // decoded, per slot
    std::array<std::vector<double>, setCount> radarLead_;  // the leading group's sum of radar energies
    std::array<std::array<std::vector<double>, slotCount>, setCount> radarEnergy_;
    std::array<std::array<std::vector<double>, slotCount>, setCount> segmentSums_;
    std::array<std::vector<long long>, setCount> segmentFrames_;
    std::vector<double> power_;

    std::vector<Chunk> chunks_;  // one per buffer set
    // More than two threads: the caller only copies the blocks here, and the threads decode them in a
    // round of their own, so that decoding does not hold up the many.
    bool decodeInRounds_ = false;
    std::vector<unsigned char> staging_;
    morvel::loudness::SampleFormat stagingFormat_ = morvel::loudness::SampleFormat::int16;
    int roundSet_ = 0;  // the set the current round works on
    // Two threads: one round for the whole stream, in which the second thread weighs each chunk as
    // soon as the caller has decoded it.
    bool streaming_ = false;
    bool streamStarted_ = false;
    std::uint32_t chunksStreamed_ = 0;
    std::atomic<std::uint32_t> chunksDecoded_{0};            // chunks the caller has decoded and handed over
    std::atomic<std::uint32_t> chunksReleased_{0};           // chunks the second thread is done with, buffers and all
    std::array<std::atomic<int>, setCount> peaksClaimed_{};  // per buffer set: channels taken
    std::array<std::atomic<std::uint32_t>, slotCount> peaksScanned_{};  // per channel: chunks scanned
    std::atomic<bool> stopping_{false};
    int staged_ = 0;  // frames decoded into the next buffer set
    // Two threads: the segment the caller's share of the meter filters is filling.
    long long meterSegment_ = 0;
    long long framesDispatched_ = 0;
    int lastDispatchedSet_ = -1;  // rounds: the chunk last handed to the threads, combined in the next

    int nextSet_ = 0;
    long long segmentIndex_ = 0;  // the segment now being filled
    long long segmentStart_ = 0;  // its first frame

    std::array<double, shortTermSegments> ringEnergy_{};
    std::array<long long, shortTermSegments> ringFrames_{};
    long long segmentsDone_ = 0;
    double momentaryMax_ = 0;
    double shortTermMax_ = 0;
    morvel::standards::BlockHistogram momentary_;
    morvel::standards::BlockHistogram shortTerm_;

    // Last, so that it is destroyed first: its threads work on every member above and are joined
    // before any of them goes.
    morvel::standards::WorkerPool pool_;
};
