// SPDX-License-Identifier: MIT
// The standards meter's chunks streamed between the caller and one more thread.
#include <cstdint>

#include "MeterSchedulers.hpp"
#include "StandardsMeter.hpp"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace ml = morvel::loudness;

namespace morvel::standards {

namespace {

// A thread waiting for the other side spins briefly before it sleeps.
constexpr int streamSpins = 200;

/// Whether a chunk count has reached `target`; counts wrap around, and the two sides are never more
/// than a few chunks apart.
bool reached(std::uint32_t count, std::uint32_t target) noexcept {
    return static_cast<std::int32_t>(count - target) >= 0;
}

/// Returns once `counter` has reached `target`. The counters are 32-bit, which the processor's own
/// wait (a futex) takes directly.
void awaitCount(const std::atomic<std::uint32_t>& counter, std::uint32_t target) noexcept {
    std::uint32_t seen = counter.load(std::memory_order_acquire);
    for (int i = 0; i < streamSpins && !reached(seen, target); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        seen = counter.load(std::memory_order_acquire);
    }
    while (!reached(seen, target)) {
        counter.wait(seen, std::memory_order_acquire);
        seen = counter.load(std::memory_order_acquire);
    }
}

/// Drops a weighed chunk's samples from the caches. The caller decodes later chunks into the same
/// buffers on its own core, where a line this core still held cost each store a snoop of this core
/// (decoding took three times as long as on one thread); a flushed line is a plain miss, which the
/// store stream's prefetch hides. A hint only: no value changes.
void release(const float* samples, int count) noexcept {
#if defined(__x86_64__)
    constexpr int perLine = 16;  // floats in a 64-byte line
    for (int f = 0; f < count; f += perLine) {
        _mm_clflush(samples + f);
    }
#else
    (void)samples;
    (void)count;
#endif
}

/// The same for a chunk's meter powers, which the caller writes and this thread reads.
void releasePowers(const double* powers, int count) noexcept {
#if defined(__x86_64__)
    constexpr int perLine = 8;  // doubles in a 64-byte line
    for (int f = 0; f < count; f += perLine) {
        _mm_clflush(powers + f);
    }
#else
    (void)powers;
    (void)count;
#endif
}

}  // namespace

MeterStream::MeterStream(FalbrinMeter& meter) noexcept : meter_(meter) {
    static_assert(setCount == FalbrinMeter::setCount && slotCount == FalbrinMeter::maxSlots);
}

void MeterStream::take(const unsigned char* data, int count, int at, ml::SampleFormat format) noexcept {
    meter_.decodeWeighingInto(data, count, at, format, meterSegment_);
}

void MeterStream::chunkFilled(int count) noexcept {
    FalbrinMeter::Chunk& c = meter_.prepareChunk(count);
    if (meter_.callerWeighs_) {
        meter_.weighGroup(meter_.groups_.front(), c);  // while its samples are still in the caches
    }
    peaksClaimed_[static_cast<std::size_t>(c.set)].store(0, std::memory_order_relaxed);
    if (!started_) {
        started_ = true;
        meter_.pool_.start(&MeterStream::runStream, this);
    }
    const std::uint32_t chunk = chunksHandedOver_++;
    chunksDecoded_.store(chunk + 1, std::memory_order_release);
    chunksDecoded_.notify_one();
    // The peaks of the chunk before, which the second thread takes its part of once it has weighed
    // that chunk: whichever thread is ahead scans more of them.
    if (chunk > 0) {
        scanUnclaimedPeaks((c.set + setCount - 1) % setCount, chunk - 1, false);
    }
    if (c.last) {
        scanUnclaimedPeaks(c.set, chunk, false);
        awaitCount(chunksReleased_, chunk + 1);
        meter_.pool_.wait();
        return;
    }
    // The next set last held chunk `chunk + 1 - setCount`: it must be released before it is decoded into.
    awaitCount(chunksReleased_, chunk + 2 - static_cast<std::uint32_t>(setCount));
}

void MeterStream::stop() noexcept {
    // A stream given up half way: the second thread leaves instead of waiting for the next chunk.
    stopping_.store(true, std::memory_order_release);
    chunksDecoded_.fetch_add(1u, std::memory_order_acq_rel);
    chunksDecoded_.notify_one();
}

void MeterStream::runStream(void* context, int thread) noexcept {
    if (thread == 0) {
        return;  // the caller goes on reading
    }
    auto& stream = *static_cast<MeterStream*>(context);
    FalbrinMeter& meter = stream.meter_;
    std::size_t set = 0;  // the caller's order of the sets
    for (std::uint32_t chunk = 0;; ++chunk, set = (set + 1) % setCount) {
        awaitCount(stream.chunksDecoded_, chunk + 1);
        if (stream.stopping_.load(std::memory_order_acquire)) {
            return;
        }
        const FalbrinMeter::Chunk& c = meter.chunks_[set];
        meter.weighRadarShare(c);
        stream.scanUnclaimedPeaks(c.set, chunk, true);
        meter.combine(c);
        const bool last = c.last;
        // The chunk before is released one chunk late, when the caller has most likely scanned its
        // share of that chunk's peaks too, so the flush takes lines neither core still reads.
        const auto releaseSet = [&meter](std::size_t s) {
            const int count = meter.chunks_[s].count;
            for (int k = 0; k < meter.channelCount(); ++k) {
                release(meter.samples_[s][static_cast<std::size_t>(k)].data(), count);
            }
            releasePowers(meter.meterLead_[s].data(), count);
        };
        if (chunk > 0) {
            releaseSet((set + setCount - 1) % setCount);
        }
        if (last) {
            releaseSet(set);
        }
        stream.chunksReleased_.store(last ? chunk + 1 : chunk, std::memory_order_release);
        stream.chunksReleased_.notify_one();
        if (last) {
            return;
        }
    }
}

void MeterStream::scanUnclaimedPeaks(int set, std::uint32_t index, bool fromBack) noexcept {
    // The caller takes channels from the front, the second thread from the back, so each channel's
    // scanner mostly stays on one core. Low byte: taken from the front; next: from the back.
    const FalbrinMeter::Chunk& c = meter_.chunks_[static_cast<std::size_t>(set)];
    auto& claimed = peaksClaimed_[static_cast<std::size_t>(set)];
    const int channels = meter_.channelCount();
    for (;;) {
        int seen = claimed.load(std::memory_order_relaxed);
        int slot = 0;
        do {
            const int front = seen & 0xFF;
            const int back = seen >> 8;
            if (front + back >= channels) {
                return;
            }
            slot = fromBack ? channels - 1 - back : front;
        } while (!claimed.compare_exchange_weak(seen, fromBack ? seen + 0x100 : seen + 1, std::memory_order_relaxed));
        auto& scanned = peaksScanned_[static_cast<std::size_t>(slot)];
        awaitCount(scanned, index);
        meter_.scanPeaks(slot, c);
        scanned.store(index + 1, std::memory_order_release);
        scanned.notify_one();
    }
}

}  // namespace morvel::standards
