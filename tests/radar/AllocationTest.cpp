// SPDX-License-Identifier: MIT
// The per-block calls of the radar and the standards meter promise never to allocate, so a caller
// can push from a thread that must not wait on the heap. This binary counts every allocation of
// the process, on every thread (the meter's workers included): operator new in all its forms and,
// outside the sanitizer builds (whose runtimes own the C allocator), malloc and its relatives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "LayoutTestSupport.hpp"
#include "MeterTestSupport.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation() noexcept {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// glibc's own entry points, under the names the executable's definitions below take over.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
}
constexpr bool countsTheCAllocator = true;
namespace {
void* rawAllocate(std::size_t size) noexcept { return __libc_malloc(size); }
void* rawAllocateAligned(std::size_t alignment, std::size_t size) noexcept { return __libc_memalign(alignment, size); }
}  // namespace
#else
constexpr bool countsTheCAllocator = false;
namespace {
void* rawAllocate(std::size_t size) noexcept { return std::malloc(size); }
void* rawAllocateAligned(std::size_t alignment, std::size_t size) noexcept {
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
}  // namespace
#endif

namespace {

void* allocate(std::size_t size) {
    noteAllocation();
    if (void* p = rawAllocate(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (void* p = rawAllocateAligned(align, size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return rawAllocate(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace metertest;
using radartest::Format;
using radartest::Programme;

/// Counts the allocations made by `work` on any thread.
template <typename Work>
long allocationsDuring(Work&& work) {
    allocations.store(0);
    counting.store(true);
    work();
    counting.store(false);
    return allocations.load();
}

TEST(Allocation, TheCounterSeesBothAllocators) {
    // Otherwise a zero below would prove nothing.
    EXPECT_EQ(allocationsDuring([] {
                  int* volatile p = new int(1);
                  delete p;
              }),
              1);
    if (countsTheCAllocator) {
        EXPECT_EQ(allocationsDuring([] {
                      void* volatile p = std::malloc(16);
                      std::free(p);
                  }),
                  1);
        EXPECT_EQ(allocationsDuring([] {
                      std::string grown(3, 'x');
                      grown.append(100, 'y');
                  }),
                  1);
    }
}

Programme programme(double rate) {
    Programme p;
    p.rate = rate;
    p.appendNoise(2, dbfs(-20), L | R | C | LFE | LS | RS, 1);
    p.appendSilence(0.5);
    p.appendSine(1.7, 997, dbfs(-6), C | LS);
    return p;
}

struct Configuration {
    Format format;
    double rate;
    int threads;
    bool withRadar;
    long long block;  // frames per push
};

class NoAllocation : public ::testing::TestWithParam<Configuration> {};

TEST_P(NoAllocation, WhilePushingEveryBlockAndFinishingTheMeterAndItsRadar) {
    const Configuration& s = GetParam();
    const Programme p = programme(s.rate);
    const std::vector<unsigned char> data = radartest::encode(p.samples, s.format);
    const long long frames = p.frames();
    const auto frameBytes = static_cast<std::size_t>(6 * s.format.bytes);
    const radartest::Engine radar = s.withRadar ? radartest::makeEngine(s.rate, frames) : radartest::Engine();
    const Meter meter(FalbrinMeterCreate(s.rate, frames, radartest::identityMap.data(), s.threads, radar.get()));
    ASSERT_TRUE(meter);
    ASSERT_TRUE(FalbrinMeterKeepTimeline(meter.get()));  // its memory is had here, before the first push
    FalbrinMeterResult figures{};
    radartest::Measurement readings{};
    std::vector<FalbrinLoudnessTick> ticks(static_cast<std::size_t>(FalbrinMeterTickCount(meter.get())));
    bool ok = true;
    const long counted = allocationsDuring([&] {
        for (long long at = 0; at < frames; at += s.block) {
            const auto n = static_cast<int>(std::min(s.block, frames - at));
            ok = FalbrinMeterPush(meter.get(), data.data() + static_cast<std::size_t>(at) * frameBytes, n,
                                  s.format.bytes, s.format.isFloat, s.format.bigEndian) &&
                 ok;
        }
        // A refused push past the end and a second finish are covered by the promise too.
        ok = !FalbrinMeterPush(meter.get(), data.data(), 1, s.format.bytes, s.format.isFloat, s.format.bigEndian) && ok;
        ok = FalbrinMeterFinish(meter.get(), &figures) && FalbrinMeterFinish(meter.get(), &figures) && ok;
        ok = FalbrinMeterTimeline(meter.get(), ticks.data(), static_cast<long long>(ticks.size())) && ok;
        if (s.withRadar) {
            ok = FalbrinRadarFinish(radar.get(), readings.columns.data(), &readings.result) && ok;
        }
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(counted, 0);
    // The work was done: the figures are those of the programme.
    EXPECT_TRUE(std::isfinite(figures.integrated));
    EXPECT_NEAR(figures.channelSamplePeak[2], -6, 0.01);
    if (s.withRadar) {
        EXPECT_TRUE(std::isfinite(readings.result.integrated));
    }
}

constexpr Format int16le{2, false, false, "int16le"};
constexpr Format int24be{3, false, true, "int24be"};
constexpr Format int32le{4, false, false, "int32le"};
constexpr Format float32le{4, true, false, "float32le"};
constexpr Format float64be{8, true, true, "float64be"};

INSTANTIATE_TEST_SUITE_P(
    Setups, NoAllocation,
    ::testing::Values(Configuration{int24be, 48000, 1, false, 4096}, Configuration{int24be, 48000, 4, true, 4096},
                      Configuration{int16le, 44100, 2, true, 100000}, Configuration{float32le, 96000, 15, false, 65536},
                      Configuration{float64be, 48000, 3, true, 997}, Configuration{int32le, 8000, 1, true, 1},
                      Configuration{float32le, 192000, 6, true, 12345}),
    [](const ::testing::TestParamInfo<Configuration>& param) {
        const Configuration& s = param.param;
        return std::string(s.format.name) + "_" + std::to_string(static_cast<int>(s.rate)) + "Hz_" +
               std::to_string(s.threads) + "threads_" + (s.withRadar ? "withRadar_" : "") + "blocksOf" +
               std::to_string(s.block);
    });

TEST(NoAllocation, WhilePushingAndFinishingTheRadarAlone) {
    const Programme p = programme(48000);
    const std::vector<unsigned char> data = radartest::encode(p.samples, int24be);
    const long long frames = p.frames();
    const radartest::Engine radar = radartest::makeEngine(48000, frames);
    ASSERT_TRUE(radar);
    radartest::Measurement readings{};
    bool ok = true;
    const long counted = allocationsDuring([&] {
        for (long long at = 0; at < frames; at += 3000) {
            const auto n = static_cast<int>(std::min(3000LL, frames - at));
            ok =
                FalbrinRadarPush(radar.get(), data.data() + static_cast<std::size_t>(at) * 18, n, 3, false, true) && ok;
        }
        ok = FalbrinRadarFinish(radar.get(), readings.columns.data(), &readings.result) && ok;
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(std::isfinite(readings.result.integrated));
}

struct LayoutConfiguration {
    Format format;
    int threads;
    long long block;  // frames per push
};

class NoAllocationSevenPointOne : public ::testing::TestWithParam<LayoutConfiguration> {};

TEST_P(NoAllocationSevenPointOne, WhilePushingEveryBlockAndFinishingTheMeterAndItsRadar) {
    const LayoutConfiguration& s = GetParam();
    const layouttest::Layout& layout = layouttest::sevenPointOne;
    const layouttest::Stream stream = layouttest::mixedStream(8, 48000, 4, 2);
    const std::vector<unsigned char> data = radartest::encode(stream.samples, s.format);
    const long long frames = stream.frames();
    const auto frameBytes = static_cast<std::size_t>(8 * s.format.bytes);
    const radartest::Engine radar = layouttest::makeEngine(48000, frames, layout);
    const Meter meter(
        FalbrinMeterCreateLayout(48000, frames, 8, layout.map.data(), layout.roles.data(), s.threads, radar.get()));
    ASSERT_TRUE(meter);
    FalbrinMeterLayoutResult figures{};
    radartest::Measurement readings{};
    bool ok = true;
    const long counted = allocationsDuring([&] {
        for (long long at = 0; at < frames; at += s.block) {
            const auto n = static_cast<int>(std::min(s.block, frames - at));
            ok = FalbrinMeterPush(meter.get(), data.data() + static_cast<std::size_t>(at) * frameBytes, n,
                                  s.format.bytes, s.format.isFloat, s.format.bigEndian) &&
                 ok;
        }
        ok = FalbrinMeterFinishLayout(meter.get(), &figures) && FalbrinMeterFinishLayout(meter.get(), &figures) && ok;
        ok = FalbrinRadarFinish(radar.get(), readings.columns.data(), &readings.result) && ok;
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(std::isfinite(figures.integrated));
    EXPECT_EQ(figures.channelCount, 8);
    EXPECT_TRUE(std::isfinite(readings.result.integrated));
}

INSTANTIATE_TEST_SUITE_P(Setups, NoAllocationSevenPointOne,
                         ::testing::Values(LayoutConfiguration{int24be, 1, 4096},
                                           LayoutConfiguration{float32le, 2, 997},
                                           LayoutConfiguration{int16le, 3, 100000},
                                           LayoutConfiguration{float64be, 8, 12345}),
                         [](const ::testing::TestParamInfo<LayoutConfiguration>& param) {
                             const LayoutConfiguration& s = param.param;
                             return std::string(s.format.name) + "_" + std::to_string(s.threads) + "threads_blocksOf" +
                                    std::to_string(s.block);
                         });

TEST(NoAllocation, WhilePushingAndFinishingAStereoRadarAlone) {
    const layouttest::Stream stream = layouttest::mixedStream(2, 44100, 4, 3);
    const std::vector<unsigned char> data = radartest::encode(stream.samples, int24be);
    const long long frames = stream.frames();
    const radartest::Engine radar = layouttest::makeEngine(44100, frames, layouttest::stereo);
    ASSERT_TRUE(radar);
    radartest::Measurement readings{};
    bool ok = true;
    const long counted = allocationsDuring([&] {
        for (long long at = 0; at < frames; at += 3000) {
            const auto n = static_cast<int>(std::min(3000LL, frames - at));
            ok = FalbrinRadarPush(radar.get(), data.data() + static_cast<std::size_t>(at) * 6, n, 3, false, true) && ok;
        }
        ok = FalbrinRadarFinish(radar.get(), readings.columns.data(), &readings.result) && ok;
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(std::isfinite(readings.result.integrated));
}

}  // namespace
