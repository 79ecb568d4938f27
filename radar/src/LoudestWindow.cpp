// SPDX-License-Identifier: MIT
#include "LoudestWindow.hpp"

#include <algorithm>

namespace morvel::standards {

namespace {

constexpr long long blockMask = LoudestWindow::blockFrames - 1;
static_assert(LoudestWindow::blockFrames % LoudestWindow::hopFrames == 0);

/// Below this share of the loudest sum so far, a hop's bound lets its windows be passed over.
constexpr double boundMargin = 1 - 1e-9;

}  // namespace

void LoudestWindow::prepare(long long momentary, long long shortTerm) {
    windows_[0].length = momentary;
    windows_[1].length = shortTerm;
    // Whole hops, the longer window and a hop more: a hop's bound reaches back a window and a hop
    // from its last frame.
    const long long slots = (shortTerm + 2 * hopFrames) / hopFrames * hopFrames;
    history_.assign(static_cast<std::size_t>(slots), 0.0);
    blockSums_.assign(static_cast<std::size_t>((shortTerm + hopFrames) / blockFrames + 3), 0.0);
}

double LoudestWindow::r(long long frame) const noexcept {
    if (frame < 0) {
        return 0.0;
    }
    // A frame of the last hops, counted back from the next slot: no division.
    const auto slots = static_cast<long long>(history_.size());
    long long slot = nextSlot_ - (frames_ - frame);
    if (slot < 0) {
        slot += slots;
    }
    return history_[static_cast<std::size_t>(slot)];
}

double LoudestWindow::blocks(Blocks& cache, long long l, long long t) const noexcept {
    const long long first = std::max(l, 0LL) >> blockShift;
    const long long end = t >> blockShift;
    if (first != cache.first || end != cache.end) {
        double sum = 0;
        const auto ring = static_cast<long long>(blockSums_.size());
        for (long long b = first; b < end; ++b) {
            sum += blockSums_[static_cast<std::size_t>(b % ring)];
        }
        cache = {first, end, sum};
    }
    return cache.sum;
}

void LoudestWindow::measure(long long first, long long last) noexcept {
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        Window& window = windows_[w];
        const long long from = std::max(first, window.length - 1);
        if (from > last) {
            continue;
        }
        const double bound = sum(boundBlocks_[w], from - window.length, last);
        if (bound <= boundMargin * window.loudest.sum) {
            continue;
        }
        for (long long t = from; t <= last; ++t) {
            const double s = sum(sumBlocks_[w], t - window.length, t);
            if (s > window.loudest.sum) {  // the earliest of equal windows stays
                window.loudest = {s, t - window.length + 1};
            }
        }
    }
    measured_ = last + 1;
}

void LoudestWindow::add(const double* power, long long count) noexcept {
    const auto slots = static_cast<long long>(history_.size());
    while (count > 0) {
        const long long t = frames_;
        if ((t & blockMask) == 0 && t > 0) {
            const auto ring = static_cast<long long>(blockSums_.size());
            blockSums_[static_cast<std::size_t>(((t >> blockShift) - 1) % ring)] = r(t - 1);
            partial_ = {0.0, 0.0};
        }
        // Up to the end of the hop: hops lie whole in a block and in the history.
        const long long run = std::min(count, hopFrames - t % hopFrames);
        double* out = history_.data() + nextSlot_;
        // Frames of even and odd index in sums of their own, so that each waits on the one two
        // before it, not the one before.
        double even = partial_[0];
        double odd = partial_[1];
        long long i = 0;
        if ((t & 1) != 0) {
            odd += power[i];
            out[i] = even + odd;
            ++i;
        }
        for (; i + 1 < run; i += 2) {
            even += power[i];
            out[i] = even + odd;
            odd += power[i + 1];
            out[i + 1] = even + odd;
        }
        if (i < run) {
            even += power[i];
            out[i] = even + odd;
        }
        partial_ = {even, odd};
        frames_ += run;
        nextSlot_ += run;
        if (nextSlot_ == slots) {
            nextSlot_ = 0;
        }
        power += run;
        count -= run;
        if (frames_ % hopFrames == 0) {
            measure(frames_ - hopFrames, frames_ - 1);
        }
    }
}

void LoudestWindow::end() noexcept {
    if (measured_ < frames_) {
        measure(measured_, frames_ - 1);
    }
}

}  // namespace morvel::standards
