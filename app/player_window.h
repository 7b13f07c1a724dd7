// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The player's one window: frameless, with per-pixel alpha, showing the skin
// and carrying every control over it. It stands for the usual pair of a
// layered background window and a colour-keyed control window: the skin is
// painted with its alpha, and the controls paint nothing where they would
// paint black, so the picture is the same.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSlider>
#include <QWidget>
#include <map>

#include "app/controls.h"
#include "app/skin.h"

namespace zpm::app {

// The region of the pixels whose alpha is above 0, in image coordinates.
QRegion opaque_region(const QImage& image);

// A slider that jumps to where its track is clicked, then drags from there.
class JumpSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;
    int value_at(QPoint pos) const;
protected:
    void mousePressEvent(QMouseEvent*) override;
};

inline constexpr int kSkinWidth = 849;
inline constexpr int kSkinHeight = 290;

class PlayerWindow : public QWidget, public SkinSurface {
    Q_OBJECT
public:
    explicit PlayerWindow(const SkinPictures& pictures);

    bool set_skin(const QImage& premultiplied, int constant_alpha) override;
    bool has_skin() const { return !skin_.isNull(); }

    QWidget* control(int id) const;
    DisplayText* text(int id) const { return qobject_cast<DisplayText*>(control(id)); }
    BarMeter* meter(int id) const { return qobject_cast<BarMeter*>(control(id)); }
    QSlider* slider(int id) const { return qobject_cast<QSlider*>(control(id)); }
    PictureButton* button(int id) const { return qobject_cast<PictureButton*>(control(id)); }
    ImageArea* image_area(int id) const { return qobject_cast<ImageArea*>(control(id)); }
    ReplayToggle* replay_toggle() const { return qobject_cast<ReplayToggle*>(control(kReplayToggle)); }

    // Centred on the given screen area, the size first clipped to it.
    void place_centred(const QRect& screen);

    // Where the window takes the pointer: every skin pixel that is not fully
    // transparent, and every control's whole rectangle (a key's black glyph
    // is part of the key). Elsewhere clicks reach what lies behind, and
    // without a compositor the same region shapes the window, so the
    // transparent margin does not show as a black frame.
    QRegion input_region() const { return input_region_; }

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void create_controls(const SkinPictures& pictures);

    QImage skin_;
    QRegion input_region_;
    qreal skin_opacity_ = 1.0;
    std::map<int, QWidget*> controls_;
    bool dragging_ = false;
    QPoint drag_offset_;
};

}  // namespace zpm::app
