// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace morvel::loudness {

/// A sliding mean-power window of N frames, read once per tick (128 frames) and smoothed over the
/// last 2H + 1 tick means with raised-cosine weights.
///
/// The window's sum is kept as a decayed running sum: every frame the sum decays by 0.999^(1/N), so a
/// sample has decayed by exactly 0.999 when it leaves the ring and subtracting 0.999 times it removes
/// it. Rounding errors die away instead of accumulating over hours of audio.
///
/// They do not vanish: 0.999^(1/N) is rounded, so 0.999 times a sample misses its decayed value by
/// up to about N·2^-53 of it, and once the ring has emptied the sum still holds those misses. That
/// remainder grows with the signal the window has seen and can lie above a real quiet signal, so no
/// threshold on the mean tells the two apart; the window instead counts its newest quiet frames and
/// takes a mean of exactly 0 once every frame in the ring is quiet. After the input stops, the
/// filters ring above the quiet power for about half a second, so a tick can also be told for how
/// many of the newest frames every weighted input was exactly zero: a ring of those is silence too.
class CompositeWindow {
public:
    /// A frame power below this holds no sample: the smallest non-zero sample any format decodes to
    /// is the float denormal 2^-149, the K-weighting's first output gain is above 1.29 at every rate
    /// and every weighted slot's weight at least 1, so a sample entering the filters adds at least
    /// 2^-298. What lies below is the filters' decaying ringing after the signal has stopped.
    static constexpr double quietPower = 0x1p-298;

    /// Sizes and clears the window. May throw std::bad_alloc or std::length_error.
    void prepare(double sampleRate, double windowSeconds, double smoothingSeconds, bool singlePrecision);

    /// Feeds one frame power.
    void add(double power) noexcept {
        runningSum_ = (decay_ * runningSum_ + power) - 0.999 * sampleRing_[samplePosition_];
        sampleRing_[samplePosition_] = power;
        if (++samplePosition_ == length_) {
            samplePosition_ = 0;
        }
    }

    /// Closes one tick: stores the window's mean as the newest block and recomputes the composite.
    /// Ticks come fewer than N frames apart. `silentInput` is how many of the newest frames had
    /// every weighted input exactly zero.
    void tick(std::uint64_t silentInput = 0) noexcept;

    /// True once the window and its smoothing span hold only stream data.
    [[nodiscard]] bool isFull() const noexcept { return ticks_ > length_ / 128 + halfWidth_; }

    [[nodiscard]] double composite() const noexcept { return composite_; }
    [[nodiscard]] std::uint64_t length() const noexcept { return length_; }
    [[nodiscard]] std::uint64_t halfWidth() const noexcept { return halfWidth_; }
    [[nodiscard]] std::uint64_t ticks() const noexcept { return ticks_; }
    [[nodiscard]] const std::vector<double>& smoothingWeights() const noexcept { return weights_; }
    /// True when, at the last tick, every frame power in the ring was below quietPower or every frame
    /// in it had silent input.
    [[nodiscard]] bool isQuiet() const noexcept { return quietFrames_ >= length_ || silentInput_; }

    /// Releases the rings.
    void release() noexcept;

    // The per-frame loop keeps these in registers between ticks.
    struct Hot {
        double* ring;
        std::uint64_t position;
        std::uint64_t length;
        double decay;
        double runningSum;
    };
    [[nodiscard]] Hot hot() noexcept { return {sampleRing_.data(), samplePosition_, length_, decay_, runningSum_}; }
    void store(const Hot& h) noexcept {
        samplePosition_ = h.position;
        runningSum_ = h.runningSum;
    }

private:
    /// Extends or restarts the run of quiet frames with those added since the last tick.
    void countQuietFrames() noexcept;

    std::vector<double> sampleRing_;
    std::vector<double> blockRing_;
    std::vector<double> weights_;
    std::uint64_t length_ = 1;
    std::uint64_t halfWidth_ = 0;
    std::uint64_t samplePosition_ = 0;
    std::uint64_t blockPosition_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint64_t tickPosition_ = 0;  // sample position at the last tick
    std::uint64_t quietFrames_ = 0;   // newest frames in a row below quietPower, at most N
    bool silentInput_ = false;        // the ring's frames all had silent input at the last tick
    double decay_ = 0;
    double runningSum_ = 0;
    double composite_ = 0;
    bool singlePrecision_ = false;
};

/// Adds one frame power to a window's hot state.
inline void addPower(CompositeWindow::Hot& h, double power) noexcept {
    h.runningSum = (h.decay * h.runningSum + power) - 0.999 * h.ring[h.position];
    h.ring[h.position] = power;
    if (++h.position == h.length) {
        h.position = 0;
    }
}

/// The momentary window (0.4 s) and the short-term window (3 s) of one engine.
class WindowPair {
public:
    WindowPair() = default;
    WindowPair(const WindowPair&) = delete;
    WindowPair& operator=(const WindowPair&) = delete;
    ~WindowPair() {
        shortTerm.release();
        momentary.release();
    }

    /// Prepares both windows for `sampleRate`; on failure both are released before the error leaves.
    void prepare(double sampleRate);

    /// Advances both windows by one tick, momentary first; `silentInput` as for CompositeWindow::tick.
    /// Only the momentary window takes it: the short-term one gives the columns, which stay those of
    /// the frame powers alone (its two-second ring reaches silence through them half a second later).
    void tick(std::uint64_t silentInput = 0) noexcept {
        momentary.tick(silentInput);
        shortTerm.tick();
    }

    CompositeWindow momentary;
    CompositeWindow shortTerm;
};

}  // namespace morvel::loudness
