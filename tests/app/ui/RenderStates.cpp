// SPDX-License-Identifier: MIT
// Renders the window in its main states to PNG files, for people to look at:
//   falbrin_render_states OUTPUT_FOLDER
#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <QPainter>

#include "AppWindow.hpp"
#include "ChannelPanel.hpp"
#include "ErrorPopover.hpp"
#include "FileRadarPanel.hpp"
#include "Footer.hpp"
#include "MainView.hpp"
#include "ModelFixture.hpp"
#include "RadarPlot.hpp"
#include "SourcePane.hpp"
#include "Widgets.hpp"

using namespace falbrin::app;
using falbrin::app::testing::ModelFixture;

namespace {

bool save(AppWindow& window, const QDir& folder, const char* name) {
    window.show();
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    QImage image = window.grab().toImage();
    // A popover, a tooltip or an open menu is a window of its own: paint it where it stands over
    // the main window, and take in the part of it that reaches beyond the window.
    QList<QWidget*> popups;
    if (ErrorPopover* popover = window.mainView().footer().popover()) {
        popups.append(popover);
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::ToolTip || type == Qt::Popup) && !popups.contains(widget)) {
            popups.append(widget);
        }
    }
    if (!popups.isEmpty()) {
        QRect area = window.geometry();
        for (const QWidget* popup : popups) {
            area = area.united(popup->geometry());
        }
        QImage all(area.size(), QImage::Format_ARGB32);
        all.fill(Qt::white);
        QPainter painter(&all);
        painter.drawImage(window.pos() - area.topLeft(), image);
        for (QWidget* popup : popups) {
            painter.drawImage(popup->pos() - area.topLeft(), popup->grab().toImage());
        }
        painter.end();
        image = all;
    }
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool render(const QDir& folder, const char* name, const std::function<void(ModelFixture&)>& prepare,
            const std::function<void(AppWindow&)>& after = {}) {
    ModelFixture fixture;
    AppWindow window(*fixture.model, *fixture.settings);
    prepare(fixture);
    if (after) {
        window.show();
        QApplication::processEvents();
        after(window);
    }
    const bool saved = save(window, folder, name);
    QToolTip::hideText();  // the tooltip window outlives its widget
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setCursorFlashTime(0);  // a steady text cursor: the same picture every run
    if (argc != 2) {
        std::fprintf(stderr, "usage: falbrin_render_states OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        return 1;
    }
    bool ok = true;
    ok &= render(folder, "01-empty", [](ModelFixture&) {});
    ok &= render(folder, "02-loaded-with-order", [](ModelFixture& f) { f.loadSource(); });
    ok &= render(folder, "03-awaiting-order", [](ModelFixture& f) {
        f.source.detected.reset();
        f.source.detectionMessage = "未找到声道标记，请选择顺序";
        f.source.broadcast = false;
        f.loadSource();
    });
    ok &= render(folder, "04-exporting", [](ModelFixture& f) {
        f.loadSource();
        f.executor->discardAll();
        f.startExport();
        f.executor->runBackground(0);
        f.executor->runNextMain();
    });
    ok &= render(folder, "05-exported", [](ModelFixture& f) {
        f.loadSource();
        f.finishAnalysis();
        f.model->selectPane(SplitPane::channels);
        f.startExport();
        f.finishExport();
    });
    ok &= render(folder, "06-error", [](ModelFixture& f) {
        f.inspectError = "不是 WAV 文件：找不到 RIFF、RF64 或 BW64 文件头，也不是 RIFX。请选择六声道 5.1 WAV 母带。";
        f.loadSource();
    });
    ok &= render(
        folder, "07-error-popover",
        [](ModelFixture& f) {
            f.inspectError =
                "不是 WAV 文件：找不到 RIFF、RF64 或 BW64 文件头，也不是 RIFX。请选择六声道 5.1 WAV 母带。";
            f.loadSource();
        },
        [](AppWindow& w) { w.mainView().setShowError(true); });
    ok &= render(folder, "08-radar-analysing", [](ModelFixture& f) {
        f.loadSource();
        f.model->selectPane(SplitPane::radar);
        f.executor->runBackground(0);
        f.executor->runNextMain();
    });
    ok &= render(
        folder, "09-radar-ready-hover",
        [](ModelFixture& f) {
            f.loadSource();
            f.finishAnalysis();
        },
        [](AppWindow& w) {
            if (FileRadarPanel* radar = w.mainView().radarPanel()) {
                RadarPlot& plot = radar->plot();
                const QPoint centre(plot.width() / 2, plot.height() / 2);
                QTest::mouseMove(&plot, centre + QPoint(40, -30));
            }
        });
    ok &= render(folder, "10-radar-needs-order", [](ModelFixture& f) {
        f.source.detected.reset();
        f.loadSource();
        f.model->selectPane(SplitPane::radar);
    });
    ok &= render(
        folder, "11-error-popover-long",
        [](ModelFixture& f) {
            std::string message;
            for (int i = 0; i < 12; ++i) {
                message += "无法写入导出位置“/media/exports/Reel 1 mix_stems”：磁盘已满，请清理空间后重试。";
            }
            f.inspectError = message;
            f.loadSource();
        },
        [](AppWindow& w) {
            w.move(0, 400);  // room above the footer for the popover to grow into
            w.mainView().setShowError(true);
        });
    ok &= render(
        folder, "12-keyboard-focus", [](ModelFixture& f) { f.loadSource(); },
        [](AppWindow& w) { w.mainView().footer().paneKey(SplitPane::channels).setFocus(Qt::TabFocusReason); });
    ok &= render(
        folder, "13-selected-metric", [](ModelFixture& f) { f.loadSource(); },
        [](AppWindow& w) {
            if (ChannelPanel* channels = w.mainView().channelPanel()) {
                Label& duration = channels->source().metricValue(0);
                duration.setFocus(Qt::MouseFocusReason);
                duration.select(3, 8);
            }
        });
    ok &= render(folder, "14-radar-chinese-name", [](ModelFixture& f) {
        f.source.path = "/media/母带_gjpq/名字 gjpq_mix.wav";
        f.loadSource();
        f.finishAnalysis();
    });
    ok &= render(
        folder, "15-error-popover-short",
        [](ModelFixture& f) {
            f.inspectError = "不是 WAV 文件。";
            f.loadSource();
        },
        [](AppWindow& w) {
            w.move(100, 100);
            w.mainView().setShowError(true);
        });
    // Other layouts: their cells, their selector, their counts.
    const auto sevenOne = [](ModelFixture& f) {
        f.source.layout = falbrin::Layout::sevenPointOne;
        f.source.detected = falbrin::Layout(falbrin::Layout::sevenPointOne).presetOrder(falbrin::OrderPreset::smpte);
        f.source.detectionMessage = "已识别 WAVE 通道掩码";
    };
    ok &= render(folder, "16-stereo-loaded", [](ModelFixture& f) {
        f.source.layout = falbrin::Layout::stereo;
        f.source.detected = falbrin::ChannelOrder{falbrin::Channel::left, falbrin::Channel::right};
        f.source.detectionMessage = "文件没有通道标记，按立体声的标准顺序读取";
        f.source.broadcast = false;
        f.loadSource();
    });
    ok &= render(folder, "17-7.1-loaded", [&](ModelFixture& f) {
        sevenOne(f);
        f.loadSource();
    });
    ok &= render(folder, "18-7.1-awaiting-order", [&](ModelFixture& f) {
        sevenOne(f);
        f.source.detected.reset();
        f.source.detectionMessage = "文件没有可用的通道标记，请确认声道顺序。";
        f.loadSource();
    });
    ok &= render(folder, "19-7.1-film-exported", [&](ModelFixture& f) {
        sevenOne(f);
        f.loadSource();
        f.model->setChoice(OrderChoice::film);
        f.finishAnalysis();
        f.model->selectPane(SplitPane::channels);
        f.startExport();
        f.finishExport();
    });
    ok &= render(folder, "20-7.1-radar-ready", [&](ModelFixture& f) {
        sevenOne(f);
        f.loadSource();
        f.finishAnalysis();
    });
    ok &= render(folder, "21-mono-loaded", [](ModelFixture& f) {
        f.source.layout = falbrin::Layout::mono;
        f.source.detected = falbrin::ChannelOrder{falbrin::Channel::center};
        f.source.detectionMessage = "文件没有通道标记，按单声道的标准顺序读取";
        f.loadSource();
        f.finishAnalysis();
        f.model->selectPane(SplitPane::channels);
    });
    // The delivery verdict under the standards figures and where the maxima and the true peak are,
    // failing on two criteria, and the menu it is chosen in.
    const auto failingDelivery = [](ModelFixture& f) {
        falbrin::FileRadar report = falbrin::app::testing::makeReport("REPORT-1", 205.0);
        report.standards.integrated = -20.96F;
        report.standards.range = 7.0F;
        report.standards.momentaryMax = -12.4F;
        report.standards.shortTermMax = -15.2F;
        report.standards.truePeak = -0.34F;
        report.standards.samplePeak = -0.6F;
        report.standards.momentaryMaxAt = 142.5;
        report.standards.shortTermMaxAt = 141.0;
        report.standards.truePeakAt = 142.6123;
        report.standards.truePeakChannel = falbrin::Channel::lfe;
        f.report = report;
        f.loadSource();
        f.model->setDeliveryProfile("r128-s1");
        f.finishAnalysis();
    };
    ok &= render(folder, "22-radar-delivery-readout", failingDelivery, [](AppWindow& w) {
        if (FileRadarPanel* radar = w.mainView().radarPanel()) {
            QWidget& readings = radar->readingsBox();
            const QPoint at = readings.mapToGlobal(QPoint(readings.width() / 2, readings.height() / 2));
            QToolTip::showText(at, readings.toolTip(), &readings);
            QApplication::processEvents();
        }
    });
    ok &= render(folder, "23-radar-delivery-menu", failingDelivery, [](AppWindow& w) {
        if (FileRadarPanel* radar = w.mainView().radarPanel()) {
            QToolButton& key = radar->settingsKey();
            radar->settingsMenu().popup(key.mapToGlobal(QPoint(0, key.height())));
            QMenu& menu = radar->settingsMenu();
            const QRect item = menu.actionGeometry(radar->deliveryMenu().menuAction());
            radar->deliveryMenu().popup(menu.mapToGlobal(item.topRight()));
            QApplication::processEvents();
        }
    });
    return ok ? 0 : 1;
}
