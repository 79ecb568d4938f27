// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Formatting.hpp"

namespace falbrin::app {
namespace {

struct TimeCase {
    double seconds;
    const char* expected;
};

TEST(DurationText, RoundsToMillisecondsWithoutAnHoursField) {
    const TimeCase cases[] = {
        {0, "00:00.000"},   {1, "00:01.000"},       {1.0 / 48000, "00:00.000"}, {24.0 / 48000, "00:00.001"},
        {0.5, "00:00.500"}, {59.9996, "01:00.000"}, {3725.2, "62:05.200"},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(durationText(c.seconds).toStdString(), c.expected) << c.seconds;
    }
}

TEST(DurationText, ShowsThePlaceholderForLengthsThatAreNotNumbers) {
    for (const double seconds : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
        EXPECT_EQ(durationText(seconds).toStdString(), "--:--.---") << seconds;
    }
}

TEST(RadarTime, ShowsTenthsOrMillisecondsAndHoursFromOneHour) {
    struct Case {
        double seconds;
        bool precise;
        const char* expected;
    };
    const Case cases[] = {
        {205.44, false, "03:25.4"}, {3725.06, false, "1:02:05.1"}, {0.1234, true, "00:00.123"},
        {0, false, "00:00.0"},      {1, false, "00:01.0"},         {1.0 / 3, true, "00:00.333"},
        {59.96, false, "01:00.0"},  {3599.95, false, "1:00:00.0"}, {0.0005, true, "00:00.001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(radarTime(c.seconds, c.precise).toStdString(), c.expected) << c.seconds;
    }
}

TEST(SampleRateText, UsesTheShortestKilohertzForm) {
    const std::pair<double, const char*> cases[] = {
        {48000, "48 kHz"}, {44100, "44.1 kHz"}, {96000, "96 kHz"}, {22050, "22.05 kHz"}, {88200, "88.2 kHz"}};
    for (const auto& [rate, expected] : cases) {
        EXPECT_EQ(sampleRateText(rate).toStdString(), expected);
    }
}

TEST(LoudnessFigure, ShowsDashFloorOrOneDecimal) {
    const std::pair<std::optional<float>, const char*> cases[] = {
        {std::nullopt, "—"}, {std::nanf(""), "—"}, {-100.0F, "≤ −100"}, {-130.0F, "≤ −100"},
        {-18.44F, "-18.4"},  {-99.96F, "-100.0"},  {3.0F, "3.0"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(loudnessFigure(value).toStdString(), expected);
    }
    EXPECT_EQ(loudnessWithUnit(-18.4F).toStdString(), "-18.4 LUFS");
    EXPECT_EQ(loudnessWithUnit(-100.0F).toStdString(), "≤ −100 LUFS");
    EXPECT_EQ(loudnessWithUnit(std::nullopt).toStdString(), "—");
}

}  // namespace
}  // namespace falbrin::app
