// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

extern "C" int falbrinRadarHeaderIsC(void);

TEST(RadarPublicHeader, CompilesAsCAndLinksUnmangled) { EXPECT_EQ(falbrinRadarHeaderIsC(), 1); }
