// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "DeviceButton.hpp"
#include "WidgetTesting.hpp"

namespace falbrin::app {
namespace {

using testing::coloursIn;
using testing::pixel;
using testing::render;
using testing::rgb;

struct LookCase {
    const char* name;
    bool primary;
    bool enabled;
    bool pressed;
    InkColor face;
    InkColor label;
    InkColor outline;
};

class DeviceButtonLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(DeviceButtonLook, DrawsFaceLabelAndOutlineOfItsState) {
    const LookCase& c = GetParam();
    QWidget container;
    DeviceButton button(QStringLiteral("导出…"), Symbol::squareAndArrowUp, c.primary, &container);
    button.resize(button.sizeHint());
    button.setEnabled(c.enabled);
    button.setDown(c.pressed);

    const DeviceButton::Look expected{c.face, c.label, c.outline};
    EXPECT_EQ(DeviceButton::look(c.primary, c.enabled, c.pressed), expected);

    const QImage image = render(button);
    const int w = image.width();
    const int h = image.height();
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)}) {
        EXPECT_EQ(pixel(image, corner.x(), corner.y()), rgb(c.outline)) << corner.x() << "," << corner.y();
    }
    // The padding column just inside the outline is pure face.
    for (int y = 1; y < h - 1; ++y) {
        EXPECT_EQ(pixel(image, 2, y), rgb(c.face)) << y;
    }
    // Fully covered glyph pixels carry the label colour exactly.
    EXPECT_TRUE(coloursIn(image, QRect(8, 1, w - 16, h - 2)).contains(rgb(c.label)));
}

INSTANTIATE_TEST_SUITE_P(
    States, DeviceButtonLook,
    ::testing::Values(LookCase{"ordinary", false, true, false, Ink::field, Ink::text, Ink::edge},
                      LookCase{"primary", true, true, false, Ink::active, Ink::text, Ink::edge},
                      LookCase{"disabledOrdinary", false, false, false, Ink::surface, Ink::edge, Ink::divider},
                      LookCase{"disabledPrimary", true, false, false, Ink::surface, Ink::edge, Ink::divider},
                      LookCase{"pressedOrdinary", false, true, true, Ink::selection, Ink::text, Ink::edge},
                      LookCase{"pressedPrimary", true, true, true, Ink::selection, Ink::text, Ink::edge}),
    [](const ::testing::TestParamInfo<LookCase>& param) { return std::string(param.param.name); });

TEST(DeviceButton, IsTwentyFiveHighAndSixteenWiderThanAnIconAlone) {
    DeviceButton button(QString(), Symbol::folder, false);
    button.setSymbolBoxWidth(14);
    EXPECT_EQ(button.sizeHint(), QSize(14 + 16, 25));

    DeviceButton text(QStringLiteral("重试"), std::nullopt, false);
    EXPECT_EQ(text.sizeHint().height(), 25);
    EXPECT_GT(text.sizeHint().width(), 16);
}

TEST(DeviceButton, ClickInThePaddingActivatesTheKey) {
    DeviceButton button(QStringLiteral("取消"), Symbol::xmark, false);
    button.resize(button.sizeHint());
    const QSignalSpy clicks(&button, &QAbstractButton::clicked);
    for (const QPoint inPadding : {QPoint(1, 1), QPoint(button.width() - 2, button.height() - 2), QPoint(4, 12)}) {
        QTest::mouseClick(&button, Qt::LeftButton, {}, inPadding);
    }
    EXPECT_EQ(clicks.count(), 3);
}

TEST(DeviceButton, DrawsDisabledInsideADisabledContainer) {
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    auto* button = new DeviceButton(QStringLiteral("导入…"), Symbol::folder, true);
    layout->addWidget(button);
    container.setEnabled(false);
    button->resize(button->sizeHint());

    EXPECT_FALSE(button->isEnabled());
    const QImage image = render(*button);
    EXPECT_EQ(pixel(image, 2, 12), rgb(Ink::surface));
    EXPECT_EQ(pixel(image, 0, 0), rgb(Ink::divider));

    const QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 12));
    EXPECT_EQ(clicks.count(), 0);
}

}  // namespace
}  // namespace falbrin::app
