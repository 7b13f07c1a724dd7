// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "gst/zpm_typefind.h"

#include <zpm/zpm.h>

namespace {

// Files up to this size are opened whole; real songs are tens of KiB.
// Larger ones are judged by their head, as the element then reads them: a
// whole-file peek much beyond this (GStreamer 1.22 fails from 257 KiB on)
// leaves the type-finding helper's cache so that the finders running after
// this one end the stream with a generic "Internal data stream error", and a
// damaged file never reached the element that would give its reason.
constexpr guint64 kMaxProbeBytes = 128u << 10;
// Any supported rate will do: opening only checks the song.
constexpr int32_t kProbeRate = 44100;

void zpm_type_find(GstTypeFind* tf, gpointer caps) {
    const guint8* header = gst_type_find_peek(tf, 0, ZPM_PROBE_BYTES);
    if (header == nullptr)
        return;
    const guint64 length = gst_type_find_get_length(tf);
    if (!zpm_probe(header, ZPM_PROBE_BYTES, length))
        return;
    if (length > 0 && length <= kMaxProbeBytes) {
        if (const guint8* whole = gst_type_find_peek(tf, 0, static_cast<guint>(length))) {
            // As the element opens it: an older module is a song it plays.
            zpm_song* song = zpm_song_open_memory_ex(whole, length, kProbeRate, 0, ZPM_OPEN_CONVERT_OLDER, nullptr,
                                                     nullptr, 0);
            const bool opens = song != nullptr;
            zpm_song_close(song);
            gst_type_find_suggest(tf, opens ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_POSSIBLE,
                                  static_cast<GstCaps*>(caps));
            return;
        }
    }
    // Only the start is at hand (a stream, or a very large file).
    gst_type_find_suggest(tf, GST_TYPE_FIND_LIKELY, static_cast<GstCaps*>(caps));
}

}  // namespace

gboolean zpm_typefind_register(GstPlugin* plugin) {
    // Marginal rank: the finder runs after those of formats with a magic
    // number, except for files named *.zpm, which GStreamer offers it first.
    GstCaps* caps = gst_caps_new_empty_simple("audio/x-zpm");
    const gboolean ok = gst_type_find_register(plugin, "audio/x-zpm", GST_RANK_MARGINAL, zpm_type_find, "zpm",
                                               caps, caps, reinterpret_cast<GDestroyNotify>(gst_caps_unref));
    return ok;
}
