// SPDX-License-Identifier: MIT
#include "StatusText.hpp"

namespace falbrin::app {

QString choiceLabel(OrderChoice choice) {
    switch (choice.value()) {
    case OrderChoice::automatic:
        return QStringLiteral("自动");
    case OrderChoice::smpte:
        return QStringLiteral("SMPTE");
    case OrderChoice::film:
        return QStringLiteral("Film");
    }
    return {};
}

QString paneTitle(SplitPane pane) {
    switch (pane) {
    case SplitPane::channels:
        return QStringLiteral("声道");
    case SplitPane::radar:
        return QStringLiteral("雷达");
    }
    return {};
}

QString revealKeyText() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("在访达中显示导出文件");
#else
    return QStringLiteral("在文件管理器中显示导出文件");
#endif
}

QString notice(const SplitModel& model) {
    if (model.error()) {
        return QString::fromStdString(*model.error());
    }
    if (!model.descriptor() || model.isLoading() || model.isExporting() || model.result()) {
        return QString::fromStdString(model.stateLabel());
    }
    const RadarState& radar = model.radar();
    if (const auto percent = radar.percent()) {
        return QStringLiteral("正在分析雷达 · %1%").arg(*percent);
    }
    if (radar.isFailed()) {
        return QStringLiteral("雷达分析未完成");
    }
    // A layout of one order takes it whatever preset is picked.
    if (model.choice() != OrderChoice::automatic && model.descriptor()->layout.offersOrderChoice()) {
        return QStringLiteral("手动顺序 · ") + choiceLabel(model.choice());
    }
    return QString::fromStdString(model.descriptor()->detectionMessage);
}

Symbol statusSymbol(const SplitModel& model) {
    if (model.isExporting() || model.isLoading()) {
        return Symbol::clock;
    }
    if (model.result()) {
        return Symbol::checkmarkCircleFill;
    }
    if (!model.descriptor()) {
        return Symbol::circleDotted;
    }
    if (model.order()) {
        return Symbol::checkmarkCircle;
    }
    return Symbol::exclamationmarkTriangle;
}

}  // namespace falbrin::app
