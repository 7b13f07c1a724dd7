// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The "zpm" plugin: the zpmdec element and the type finder that lets
// decodebin and playbin choose it for ZPM songs.
#include "gst/zpm_typefind.h"
#include "gst/zpmdec.h"

#ifndef ZPM_GST_VERSION
#define ZPM_GST_VERSION "1.0.0"
#endif

namespace {

// Primary rank: autoplugging takes zpmdec for every audio/x-zpm stream.
gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "zpmdec", GST_RANK_PRIMARY, GST_TYPE_ZPM_DEC) &&
           zpm_typefind_register(plugin);
}

}  // namespace

#define PACKAGE "zpm"
// The project is under the BSD 3-Clause licence; "BSD" is the name GStreamer
// knows it by (its list of licences a plugin may declare).
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zpm, "Plays ZPM song modules", plugin_init,
                  ZPM_GST_VERSION, "BSD", "ZPM player", "ZPM player project")
