// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/skin.h"

#include <QFile>
#include <QFontDatabase>
#include <array>
#include <cmath>

#include "app/image_decode.h"

namespace zpm::app {

namespace {

// Reads a file from the ":/zpm/" Qt resources, or gives an empty array when it cannot be opened;
// every picture and the font pass through here.
QByteArray resource(const char* name) {
    QFile file(QString(":/zpm/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QImage jpeg(const char* name) { return decode_jpeg(resource(name)); }

}  // namespace

// The skin keeps straight alpha here; only paint_layered_background premultiplies it.
SkinPictures load_skin_pictures() {
    SkinPictures p;
    p.skin = decode_png(resource("skin.png"));
    p.close_normal = jpeg("close_normal.jpg");
    p.close_hover = jpeg("close_hover.jpg");
    p.minimize_normal = jpeg("minimize_normal.jpg");
    p.minimize_hover = jpeg("minimize_hover.jpg");
    p.key_open = jpeg("key_open.jpg");
    p.key_pause = jpeg("key_pause.jpg");
    p.key_stop = jpeg("key_stop.jpg");
    p.marker_play = jpeg("marker_play.jpg");
    p.marker_pause = jpeg("marker_pause.jpg");
    p.marker_stop = jpeg("marker_stop.jpg");
    p.marker_replay = jpeg("marker_replay.jpg");
    return p;
}

QByteArray display_font_data() { return resource("DigifaceWide.ttf"); }

bool add_display_font() {
    // Qt returns a font id of 0 or more on success and -1 on failure.
    return QFontDatabase::addApplicationFontFromData(display_font_data()) >= 0;
}

void premultiply_skin(QImage& image) {
    std::array<float, 256> scale{};
    for (int a = 0; a < 256; ++a) scale[a] = static_cast<float>(a / 255.0);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = row[x];
            const int a = qAlpha(px);
            if (a == 255) continue;
            // For example, a = 128 and red 200 gives 200 × 128 / 255 = 100.39, rounded to 100.
            auto times = [&](int c) { return static_cast<int>(std::lround(c * scale[a])); };
            row[x] = qRgba(times(qRed(px)), times(qGreen(px)), times(qBlue(px)), a);
        }
    }
}

int paint_layered_background(SkinSurface& surface, QImage& image, int constant_alpha) {
    if (image.isNull() || image.depth() != 32 || !image.hasAlphaChannel()) return 0;
    // premultiply_skin reads each row as unpremultiplied QRgb, so other 32-bit layouts are
    // converted first.
    if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    premultiply_skin(image);
    // This only relabels the pixels without converting them, so Qt does not premultiply them a
    // second time.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return surface.set_skin(image, constant_alpha) ? 1 : 0;
}

}  // namespace zpm::app
