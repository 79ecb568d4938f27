// SPDX-License-Identifier: MIT
#include "LoudestWindow.hpp"

#include <algorithm>

namespace morvel::standards {

namespace {

constexpr long long blockMask = LoudestWindow::blockFrames - 1;

}  // namespace

void LoudestWindow::prepare(long long momentary, long long shortTerm) {
    windows_[0].length = momentary;
    windows_[1].length = shortTerm;
    // One slot more than the longer window: the frame leaving a window is still there when the
    // newest is stored, and before the stream the slot of frame -1 holds a zero that leaves first.
    history_.assign(static_cast<std::size_t>(shortTerm + 1), 0.0);
    blockSums_.assign(static_cast<std::size_t>((shortTerm - 1) / blockFrames + 2), 0.0);
    for (Window& w : windows_) {
        w.leaving = history_.size() - 1;
    }
}

double LoudestWindow::blockSum(long long first, long long end) const noexcept {
    double sum = 0;
    const auto ring = static_cast<long long>(blockSums_.size());
    for (long long b = first; b < end; ++b) {
        sum += blockSums_[static_cast<std::size_t>(b % ring)];
    }
    return sum;
}

void LoudestWindow::crossBoundaries() noexcept {
    const long long t = frames_;
    const bool newBlock = (t & blockMask) == 0;
    if (newBlock && t > 0) {
        const auto ring = static_cast<long long>(blockSums_.size());
        blockSums_[static_cast<std::size_t>(((t >> blockShift) - 1) % ring)] = in_;
        in_ = 0;
    }
    if (newest_ == history_.size()) {
        newest_ = 0;
    }
    for (Window& w : windows_) {
        if (w.leaving == history_.size()) {
            w.leaving = 0;
        }
        if (t < w.length - 1) {
            continue;
        }
        const long long s = t - w.length + 1;  // the first frame of the window ending at t
        const bool startBlock = (s & blockMask) == 0;
        if (startBlock) {
            // The frame leaving is the last of the block before: Out starts again from exactly zero.
            w.out = -history_[w.leaving];
        }
        if (startBlock || newBlock) {
            w.blocks = blockSum(s >> blockShift, t >> blockShift);
        }
    }
}

namespace {

/// Frames from `frame` to the next block boundary after it, or to the one it is on.
long long toBoundary(long long frame) noexcept { return LoudestWindow::blockFrames - (frame & blockMask); }

}  // namespace

template <int Complete>
void LoudestWindow::slide(const double* power, long long run) noexcept {
    // In locals, so that the stores to the history cannot be taken to touch them.
    double* const history = history_.data();
    double* newest = history + newest_;
    double in = in_;
    std::array<const double*, 2> leaving{};
    std::array<double, 2> out{}, blocks{}, loudest{};
    std::array<long long, 2> at{};
    for (std::size_t w = 0; w < Complete; ++w) {
        leaving[w] = history + windows_[w].leaving;
        out[w] = windows_[w].out;
        blocks[w] = windows_[w].blocks;
        loudest[w] = windows_[w].loudest.sum;
        at[w] = windows_[w].loudest.start;
    }
    for (long long i = 0; i < run; ++i) {
        const double p = power[i];
        *newest++ = p;
        in += p;
#pragma GCC unroll 2
        for (std::size_t w = 0; w < Complete; ++w) {
            out[w] += *leaving[w]++;
            const double sum = (blocks[w] + in) - out[w];
            if (sum > loudest[w]) {  // the earliest of equal windows stays
                loudest[w] = sum;
                at[w] = frames_ + i;  // the newest frame for now: the start is worked out below
            }
        }
    }
    for (std::size_t w = 0; w < Complete; ++w) {
        Window& window = windows_[w];
        window.leaving = static_cast<std::size_t>(leaving[w] - history);
        window.out = out[w];
        if (loudest[w] != window.loudest.sum) {
            window.loudest = {loudest[w], at[w] - window.length + 1};
        }
    }
    newest_ = static_cast<std::size_t>(newest - history);
    in_ = in;
}

void LoudestWindow::add(const double* power, long long count) noexcept {
    const auto slots = static_cast<long long>(history_.size());
    while (count > 0) {
        crossBoundaries();
        // A run crosses no boundary of a block or of the history after its first frame, and no
        // window becomes complete within it.
        long long run = std::min({count, toBoundary(frames_), slots - static_cast<long long>(newest_)});
        int complete = 0;
        for (const Window& w : windows_) {
            if (frames_ < w.length - 1) {
                run = std::min(run, w.length - 1 - frames_);
                break;
            }
            ++complete;
            run = std::min({run, toBoundary(frames_ - w.length + 1), slots - static_cast<long long>(w.leaving)});
        }
        switch (complete) {
        case 0:
            slide<0>(power, run);
            break;
        case 1:
            slide<1>(power, run);
            break;
        default:
            slide<2>(power, run);
            break;
        }
        frames_ += run;
        power += run;
        count -= run;
    }
}

}  // namespace morvel::standards
