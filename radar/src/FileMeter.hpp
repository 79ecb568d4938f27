// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "CompositeWindow.hpp"
#include "Histogram.hpp"
#include "InputMap.hpp"
#include "KWeighting.hpp"
#include "SampleFormat.hpp"
#include "tovra/FalbrinRadar.h"

/// The whole-stream loudness engine behind the C handle: K-weighted power of up to 24 slots, summed
/// in slot order with the weights of their roles, momentary and short-term windows read every 128
/// frames, two loudness histograms and 360 radar columns. One object measures one stream whose
/// length and layout are fixed at creation. Nothing allocates after the constructor.
struct FalbrinRadar {
public:
    static constexpr int maxSlots = morvel::loudness::InputMap::capacity;
    static constexpr int columnCount = 360;
    static constexpr long long tickFrames = 128;

    /// Whether a stream of `frames` frames at `sampleRate` can be measured: at least one frame and a
    /// finite rate of 8 to 384 kHz. The radar's and the meter's constructors both ask this first,
    /// with the layout checked by InputMap::of.
    [[nodiscard]] static bool acceptsStream(double sampleRate, long long frames) noexcept;

    /// `map` is the stream's layout, as InputMap::of accepted it. May throw std::bad_alloc or
    /// std::length_error.
    FalbrinRadar(double sampleRate, long long frames, const morvel::loudness::InputMap& map);
    FalbrinRadar(const FalbrinRadar&) = delete;
    FalbrinRadar& operator=(const FalbrinRadar&) = delete;

    /// A meter's decoded samples of the weighted slots for the frames it feeds, from which the windows
    /// learn where the input is digital silence.
    struct DecodedSlots {
        std::array<const float*, maxSlots> slot{};  // the weighted slots' samples, in slot order
        int count = 0;                              // weighted slots

        /// Frames at the end of frames [from, from + n) in which every weighted slot is exactly zero.
        /// Signal mostly ends a stretch, so this mostly reads one frame.
        [[nodiscard]] long long silentTail(long long from, long long n) const noexcept {
            for (long long f = from + n - 1; f >= from; --f) {
                for (int j = 0; j < count; ++j) {
                    if (slot[static_cast<std::size_t>(j)][f] != 0.0f) {
                        return from + n - 1 - f;
                    }
                }
            }
            return n;
        }
    };

    /// Feeds `count` frame powers (the weighted sum of the slots' squared K-weighted samples, summed in
    /// slot order from 0, the zero-weight slots left out) exactly as `process` would after weighting
    /// them itself: for a meter that weighs the slots on its own threads; `input` holds the frames'
    /// samples. The caller has checked that `count` frames fit.
    void pushPowers(const double* power, long long count, const DecodedSlots& input) noexcept;
    /// The same for `count` frame powers returned one by one by `next()`: for a meter that weighs the
    /// slots frame by frame and has the windows take each power as it comes.
    template <class Next>
    [[gnu::always_inline]] inline void pushPowersFrom(long long count, Next&& next,
                                                      const DecodedSlots& input) noexcept {
        long long done = 0;
        while (count > 0) {
            const long long run = std::min(count, tickFrames - framesPushed_ % tickFrames);
            noteInput(run, input.silentTail(done, run));
            done += run;
            auto m = windows_.momentary.hot();
            auto s = windows_.shortTerm.hot();
            for (long long f = 0; f < run; ++f) {
                const double power = next();
                morvel::loudness::addPower(m, power);
                morvel::loudness::addPower(s, power);
            }
            windows_.momentary.store(m);
            windows_.shortTerm.store(s);
            count -= run;
            framesPushed_ += run;
            if (framesPushed_ % tickFrames == 0) {
                finishTick();
            }
        }
    }

    [[nodiscard]] double sampleRate() const noexcept { return sampleRate_; }
    [[nodiscard]] long long totalFrames() const noexcept { return totalFrames_; }
    /// The K-weighting coefficients and the slots' power weights, for a meter that weighs for the radar.
    [[nodiscard]] const morvel::dsp::KCoefficients& weighting() const noexcept { return weighting_; }

    /// Frames the stream still expects.
    [[nodiscard]] long long remaining() const noexcept { return totalFrames_ - framesPushed_; }
    [[nodiscard]] long long framesPushed() const noexcept { return framesPushed_; }
    /// Seconds of the stream already spread onto the columns.
    [[nodiscard]] double coveredTime() const noexcept { return coveredTime_; }
    [[nodiscard]] float momentary() const noexcept { return momentary_; }
    [[nodiscard]] float shortTerm() const noexcept { return shortTerm_; }
    [[nodiscard]] const morvel::loudness::WindowPair& windows() const noexcept { return windows_; }
    [[nodiscard]] const morvel::loudness::Histogram& momentaryHistogram() const noexcept { return momentaryHistogram_; }
    [[nodiscard]] const morvel::loudness::Histogram& shortTermHistogram() const noexcept { return shortTermHistogram_; }
    [[nodiscard]] const morvel::loudness::InputMap& inputMap() const noexcept { return inputMap_; }
    /// A standards meter feeds this engine from attachToMeter() until detachFromMeter(), on threads of
    /// its own: meanwhile the engine's C entry points refuse it, and a destruction asked for waits
    /// for the meter, which then frees the engine (detachFromMeter() returns true). All three are
    /// called on the caller's thread only.
    [[nodiscard]] bool fedByMeter() const noexcept { return fedByMeter_; }
    void attachToMeter() noexcept { fedByMeter_ = true; }
    [[nodiscard]] bool detachFromMeter() noexcept {
        fedByMeter_ = false;
        return destructionRequested_;
    }
    void requestDestruction() noexcept { destructionRequested_ = true; }

    /// Samples a frame.
    [[nodiscard]] int channelCount() const noexcept { return inputMap_.slotCount; }

    /// True when the per-frame loop runs four lanes at once (chosen at creation from the processor).
    [[nodiscard]] bool usesWideLanes() const noexcept { return wideLanes_; }
    /// Keeps to the two-lane loop even where the four-lane one is available, so the two can be
    /// checked against each other on one machine.
    void useNarrowLanes() noexcept { wideLanes_ = false; }

    /// Consumes `count` frames of `format`; the caller has checked that they fit.
    void push(const void* data, int count, morvel::loudness::SampleFormat format) noexcept;

    /// Adds the tail, then writes the 360 column values and the three results.
    void finish(float* columns, FalbrinRadarResult& out) noexcept;

private:
    /// The two-lane loop keeps up to this many pairs in registers; more slots take the plain loop.
    static constexpr int maxNarrowPairs = 4;

    /// The per-frame loop for one sample format.
    template <int Width, bool IsFloat, bool BigEndian>
    void process(const unsigned char* frames, int count) noexcept;
    /// Reads both windows, feeds the histograms and, once per decisecond, the columns.
    void finishTick() noexcept;
    /// Before the next `run` frames are counted: the last `silent` of them had silent input.
    void noteInput(long long run, long long silent) noexcept {
        if (silent < run) {
            signalEnd_ = framesPushed_ + run - silent;
        }
    }
    /// Frames at the end of the `count` frames in which every weighted slot decodes to exactly zero.
    template <int Width, bool IsFloat, bool BigEndian>
    [[nodiscard]] long long silentTail(const unsigned char* frames, long long count) const noexcept;
    /// Spreads the short-term loudness `loudness` over the columns covering [start, end) seconds.
    void spread(double start, double end, float loudness) noexcept;

    /// The weighted slots two to a register (`Pairs` of them), then one more on its own with `Tail`.
    template <int Width, bool IsFloat, bool BigEndian, int Pairs, bool Tail>
    void runFrames(const unsigned char* frames, long long count) noexcept;
    /// The weighted slots four to a register (`Quads` of them, the last one's spare lanes weighing
    /// nothing), then one more on its own with `Tail`.
    template <int Width, bool IsFloat, bool BigEndian, int Quads, bool Tail>
    void runFramesWide(const unsigned char* frames, long long count) noexcept;
    template <int Width, bool IsFloat, bool BigEndian>
    void runFramesGeneric(const unsigned char* frames, long long count) noexcept;
    /// One run of frames in the loop that fits the weighted slots and the processor.
    template <int Width, bool IsFloat, bool BigEndian>
    void runActive(const unsigned char* frames, long long count) noexcept;

    double sampleRate_;
    double duration_;
    double coveredTime_ = 0;
    long long totalFrames_;
    long long framesPushed_ = 0;
    long long signalEnd_ = 0;  // the frame after the last one with a non-zero weighted sample
    long long lastDecisecond_ = 0;
    morvel::loudness::InputMap inputMap_;
    std::array<morvel::dsp::KMemory<double>, maxSlots> filters_{};
    morvel::dsp::KCoefficients weighting_;
    morvel::loudness::WindowPair windows_;
    morvel::loudness::Histogram momentaryHistogram_;
    morvel::loudness::Histogram shortTermHistogram_;
    std::array<double, columnCount> columnEnergy_{};
    std::array<double, columnCount> columnWeight_{};
    float momentary_;
    float shortTerm_;

    // Slots with a non-zero weight, in slot order: their byte offset within a frame and weight.
    int activeCount_ = 0;
    bool wideLanes_ = false;  // the processor runs four double lanes at once
    bool fedByMeter_ = false;
    bool destructionRequested_ = false;
    std::array<int, maxSlots> activeSlot_{};
    std::array<std::size_t, maxSlots> activeOffset_{};
    std::array<double, maxSlots> activeWeight_{};
};
