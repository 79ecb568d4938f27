// SPDX-License-Identifier: MIT
#include "falbrin/core/UsableCores.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace falbrin {

namespace {

#if defined(__linux__)
struct CpuSetDeleter {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
};

/// The number of cores in the affinity mask, or 0 when it cannot be read.
int affinityCores() noexcept {
    // The kernel refuses a mask narrower than its own (EINVAL); widen until it fits.
    for (int width = CPU_SETSIZE; width <= (1 << 20); width *= 2) {
        const std::unique_ptr<cpu_set_t, CpuSetDeleter> set(CPU_ALLOC(width));
        if (!set) {
            return 0;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(width);
        CPU_ZERO_S(bytes, set.get());
        if (sched_getaffinity(0, bytes, set.get()) == 0) {
            return CPU_COUNT_S(bytes, set.get());
        }
        if (errno != EINVAL) {
            return 0;
        }
    }
    return 0;
}
#else
int affinityCores() noexcept { return 0; }
#endif

}  // namespace

int usableCores() noexcept {
    if (const int cores = affinityCores(); cores > 0) {
        return cores;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace falbrin
