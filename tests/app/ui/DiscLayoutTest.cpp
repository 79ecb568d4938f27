// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DiscLayout.hpp"

namespace falbrin::app {
namespace {

TEST(DiscLayout, FitsTheDiscInsideTheMargins) {
    struct Case {
        QSizeF size;
        double radius;
    };
    const Case cases[] = {
        {{300, 200}, 83}, {{400, 330}, 148}, {{50, 200}, 3}, {{200, 40}, 3},
        {{46, 300}, 1},   {{300, 36}, 1},    {{0, 0}, 1},
    };
    for (const Case& c : cases) {
        const DiscLayout layout = DiscLayout::fitting(c.size);
        EXPECT_DOUBLE_EQ(layout.radius, c.radius) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(layout.centre, QPointF(c.size.width() / 2, c.size.height() / 2));
    }
}

TEST(DiscLayout, SelectsTheColumnInTheDirectionOfThePointer) {
    const DiscLayout layout{QPointF(150, 100), 80};
    const auto at = [&](double degrees, double fraction) {
        const double angle = degrees * std::numbers::pi / 180;
        return QPointF(150 + fraction * 80 * std::sin(angle), 100 - fraction * 80 * std::cos(angle));
    };
    struct Case {
        const char* name;
        QPointF point;
        std::optional<int> column;
    };
    const Case cases[] = {
        {"straight up", at(0, 0.5), 0},
        {"straight right", at(90, 0.5), 90},
        {"straight down", at(180, 0.5), 180},
        {"just left of up", QPointF(149.9, 60), 359},
        {"inner edge of the ring", at(0, 0.18), 0},
        {"outer edge of the disc", at(90, 1.0), 90},
        {"inside the centre hole", at(0, 0.17), std::nullopt},
        {"the centre", QPointF(150, 100), std::nullopt},
        {"just outside the disc", at(0, 1.01), std::nullopt},
        {"far away", QPointF(0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.column(c.point, 360), c.column) << c.name;
    }
}

TEST(DiscLayout, ScalesToTheColumnCount) {
    const DiscLayout layout{QPointF(0, 0), 10};
    EXPECT_EQ(layout.column(QPointF(5, 0), 4), 1);
    EXPECT_EQ(layout.column(QPointF(-0.001, -5), 4), 3);
    EXPECT_EQ(layout.column(QPointF(5, 0), 0), std::nullopt);
}

}  // namespace
}  // namespace falbrin::app
