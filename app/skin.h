// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The pictures built into the player and the painting of the alpha skin.
#pragma once

#include <QImage>

namespace zpm::app {

struct SkinPictures {
    QImage skin;   // 849 x 290, straight alpha until painted
    QImage close_normal, close_hover;
    QImage minimize_normal, minimize_hover;
    QImage key_open, key_pause, key_stop;
    QImage marker_play, marker_pause, marker_stop, marker_replay;
};

// Decodes every embedded picture (PNG through libpng, JPEG through libjpeg).
SkinPictures load_skin_pictures();

// The embedded display font's TrueType data.
QByteArray display_font_data();
inline constexpr const char* kDisplayFontFamily = "DigifaceWide";
// Adds the display font to this process only; false when it could not be added.
bool add_display_font();

// Premultiplies the colours of every pixel whose alpha is below 255 by
// alpha / 255, rounded to the nearest integer; opaque pixels stay as they are.
// The image must be Format_ARGB32; afterwards it holds premultiplied data.
void premultiply_skin(QImage& image);

// Anything that can show a premultiplied skin with per-pixel alpha.
class SkinSurface {
public:
    virtual ~SkinSurface() = default;
    virtual bool set_skin(const QImage& premultiplied, int constant_alpha) = 0;
};

// Premultiplies the skin in place and makes it the surface's content.
// 0 when the image is missing or not a 32-bit image with alpha (nothing is
// painted), else 1 when the surface took it.
int paint_layered_background(SkinSurface& surface, QImage& image, int constant_alpha);

}  // namespace zpm::app
