// SPDX-License-Identifier: MIT
// The window's costliest paint: the whole radar disc (360 columns, rings, meter, scale figures),
// which is rendered only when the report, target, resolution or size changes, against the hover
// repaint, which only blits the cached disc and draws the line.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "RadarDisc.hpp"

namespace {

using falbrin::FileRadar;
using falbrin::app::RadarDisc;
using falbrin::app::RadarDiscView;

FileRadar report() {
    FileRadar radar;
    radar.id = "BENCH";
    radar.duration = 3600;
    for (std::size_t i = 0; i < radar.columns.size(); ++i) {
        radar.columns[i] = -23 + static_cast<float>(8 * std::sin(static_cast<double>(i) * 0.1));
    }
    radar.integrated = -23;
    radar.range = 8;
    radar.momentary = -20;
    return radar;
}

void DiscRender(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const RadarDisc disc(report(), -23, 2);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        disc.render(painter, QSizeF(side, side));
    }
    state.SetLabel("ms per full disc render at side × side pixels");
}
BENCHMARK(DiscRender)->Arg(200)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

void HoverRepaint(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    RadarDiscView view;
    view.resize(side, side);
    view.setDisc(RadarDisc(report(), -23, 2));
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    int column = 0;
    for (auto _ : state) {
        view.setHoverColumn(column);
        column = (column + 1) % FileRadar::columnCount;
        view.render(&target);
    }
    if (view.renderCount() != 1) {
        state.SkipWithError("hover re-rendered the disc");
    }
    state.SetLabel("ms per hover repaint (cached disc plus line)");
}
BENCHMARK(HoverRepaint)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
