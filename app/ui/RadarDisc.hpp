// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "falbrin/core/FileRadar.hpp"

class QPainter;

namespace falbrin::app {

/// One finished analysis drawn as the loudness radar against a target, with the scale figures of the
/// momentary meter and the centre mark. Equality ignores the column values: a record never changes
/// under the same id, so equal discs draw the same picture.
class RadarDisc {
public:
    RadarDisc(FileRadar report, int target, int resolution);

    [[nodiscard]] const FileRadar& report() const noexcept { return report_; }
    [[nodiscard]] int target() const noexcept { return target_; }
    [[nodiscard]] int resolution() const noexcept { return resolution_; }

    /// Scale figures are larger, and all ten of them drawn, from this radius on.
    static constexpr double largeRadius = 128;
    /// The figures around the meter: target + 6i − 36 at π + iπ/6, every one on a large disc,
    /// i = 0, 3, 6, 9 otherwise.
    struct Figure {
        int value;
        QPointF position;
    };
    [[nodiscard]] std::vector<Figure> figures(QSizeF size) const;

    /// Draws into a canvas of `size`, y downward, without filling the background.
    void render(QPainter& painter, QSizeF size) const;

    friend bool operator==(const RadarDisc& a, const RadarDisc& b) noexcept {
        return a.report_.id == b.report_.id && a.target_ == b.target_ && a.resolution_ == b.resolution_;
    }

private:
    FileRadar report_;
    int target_;
    int resolution_;
};

/// Shows a disc and the hover line. The disc is rendered once into an image and reused until a
/// disc that compares unequal, or a new size, arrives; pointer movements only redraw the line.
class RadarDiscView : public QWidget {
    Q_OBJECT

public:
    explicit RadarDiscView(QWidget* parent = nullptr);

    void setDisc(std::optional<RadarDisc> disc);
    [[nodiscard]] const std::optional<RadarDisc>& disc() const noexcept { return disc_; }

    /// The column whose direction the hover line marks; none hides it.
    void setHoverColumn(std::optional<int> column);

    /// How many times the disc itself has been rendered, for checking the redraw rule.
    [[nodiscard]] int renderCount() const noexcept { return renderCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ensureRendered();

    std::optional<RadarDisc> disc_;
    std::optional<int> hoverColumn_;
    QImage rendered_;
    bool stale_ = true;
    int renderCount_ = 0;
};

}  // namespace falbrin::app
