// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/UsableCores.hpp"

namespace {

using falbrin::FileRadar;
using falbrin::usableCores;

/// The first `count` cores of this process's affinity mask; fewer when it has fewer.
std::vector<int> firstCores(int count) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
        return cores;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cores.size()) < count; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) {
            cores.push_back(cpu);
        }
    }
    return cores;
}

/// What usableCores() answers in a child confined to `cores`; -1 when the child could not be
/// confined. The mask is set in a child so that this process keeps its own.
int usableCoresConfinedTo(const std::vector<int>& cores) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (const int cpu : cores) {
            CPU_SET(cpu, &mask);
        }
        if (sched_setaffinity(0, sizeof mask, &mask) != 0) {
            ::_exit(255);
        }
        ::_exit(usableCores());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(UsableCores, CountTheAffinityMaskNotTheMachine) {
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        const std::vector<int> cores = firstCores(count);
        if (static_cast<int>(cores.size()) < count) {
            GTEST_SKIP() << "this process may run on fewer than " << count << " cores";
        }
        EXPECT_EQ(usableCoresConfinedTo(cores), count);
    }
}

struct ThreadCase {
    int cores;
    int sideBySide;
    int threads;
};

TEST(FileRadarAutomaticThreads, FollowTheCoresEachFileHasToItself) {
    const ThreadCase cases[] = {
        {1, 1, 1}, {2, 1, 2},  {3, 1, 2},   {4, 1, 2},  {5, 1, 2},     {6, 1, 6},  {7, 1, 7},
        {8, 1, 8}, {9, 1, 8},  {64, 1, 8},  {2, 2, 1},  {3, 2, 1},     {4, 2, 2},  {6, 2, 2},
        {7, 2, 2}, {8, 2, 2},  {12, 2, 6},  {14, 2, 7}, {15, 2, 7},    {16, 2, 8}, {64, 2, 8},
        {2, 3, 1}, {15, 4, 2}, {15, 15, 1}, {1, 8, 1},  {15, 1024, 1}, {0, 1, 1},  {8, 0, 8},
    };
    for (const ThreadCase& c : cases) {
        EXPECT_EQ(FileRadar::automaticThreads(c.cores, c.sideBySide), c.threads)
            << c.cores << " cores, " << c.sideBySide << " files side by side";
    }
}

}  // namespace
