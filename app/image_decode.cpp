// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/image_decode.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace zpm::app {

QImage decode_png(const QByteArray& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Header parse failed: the picture is not a PNG or is cut short, and a null QImage is
    // returned.
    if (!png_image_begin_read_from_memory(&image, data.constData(), static_cast<size_t>(data.size())))
        return {};
    // Set between the two read calls so that libpng converts whatever colour type the file has to
    // four 8-bit bytes per pixel, R, G, B, A, the byte order Format_RGBA8888 holds.
    image.format = PNG_FORMAT_RGBA;
    QImage rgba(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    // A null QImage here means the size from the header could not be allocated; the read state
    // started above is freed before returning.
    if (rgba.isNull()) {
        png_image_free(&image);
        return {};
    }
    // The QImage's own stride is passed, so libpng writes each row straight into the QImage's
    // memory with no copy.
    if (!png_image_finish_read(&image, nullptr, rgba.bits(), static_cast<png_int_32>(rgba.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return {};
    }
    // The pixel values stay the same; only the format changes to the ARGB32 the player uses, with
    // alpha still straight.
    return rgba.convertToFormat(QImage::Format_ARGB32);
}

namespace {

// The manager comes first so that the pointer libjpeg keeps in info->err, which is the manager's
// address, can be cast back to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// Stands in for libjpeg's error_exit, which would end the process; jumps back to the setjmp in
// decode_jpeg instead.
void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->escape, 1);
}

// Warnings and trace messages are dropped rather than printed.
void jpeg_quiet(j_common_ptr, int) {}

}  // namespace

QImage decode_jpeg(const QByteArray& data) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.emit_message = jpeg_quiet;
    // Declared before setjmp: a failure jumps back into this frame and must
    // not skip the destructor of anything created after it.
    QImage rgb;
    // Non-zero only after jpeg_fail jumps here; any partly filled picture is discarded.
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    // Asks for three components per pixel, the row layout Format_RGB888 expects.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    rgb = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    // One scanline per call, written directly into the matching QImage row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb.convertToFormat(QImage::Format_RGB32);
}

}  // namespace zpm::app
