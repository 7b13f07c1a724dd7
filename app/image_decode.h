// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Decoding of the pictures built into the player, from memory: PNG through
// libpng, JPEG through libjpeg. A picture that cannot be decoded gives a null
// QImage.
#pragma once

#include <QByteArray>
#include <QImage>

namespace zpm::app {

// 8-bit RGBA, straight (not premultiplied) alpha: Format_ARGB32, 32 bits per pixel.
QImage decode_png(const QByteArray& data);
// Opaque RGB: Format_RGB32.
QImage decode_jpeg(const QByteArray& data);

}  // namespace zpm::app
