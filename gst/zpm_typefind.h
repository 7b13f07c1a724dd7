// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Type finder for ZPM songs, so that decodebin and playbin pick zpmdec by
// themselves.
//
// A ZPM file has no magic number, so the decision rests on the extension
// ("zpm", which makes GStreamer try this finder first for such files) and on
// what the bytes say: the first header fields must be sane, and a file that
// can be read whole must open in the library. A song that opens is certain;
// a sane header whose body the library rejects is only possible, so that a
// damaged song still reaches zpmdec, which reports the library's reason.
#pragma once

#include <gst/gst.h>

// Registers the "audio/x-zpm" type finder with the plugin.
gboolean zpm_typefind_register(GstPlugin* plugin);
