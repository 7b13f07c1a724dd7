// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmdec: the GStreamer element that plays ZPM songs through libzpm.
//
// A song is one whole file, not a stream of frames, so the element first
// gathers every byte upstream pushes until its end-of-stream, opens the song
// at the rate downstream accepts and then renders it from a task on its
// source pad. (Upstream pushes rather than being pulled on purpose: inside
// decodebin, an error posted while the element is still being tried during
// its state change would be dropped, and a damaged song must be reported.)
// The output is exactly libzpm's render of the same song, rate and seed:
// interleaved stereo F32LE (preferred, the synthesizer's own floats) or
// S16LE, at 44100 to 96000 Hz (44100 preferred).
//
// Properties: "num-loops" (0 plays once, n repeats n more times, -1 forever)
// and "seed" (fixes the sample-and-hold LFOs, as `zpmplay --seed` does).
// Queries: duration and position in time and in samples, seeking; the
// duration and position are the library's timeline (every pass and the
// tail, zpm_song_duration_frames and zpm_song_tell_frames), so the element
// keeps no arithmetic of passes of its own. Flushing and non-flushing seeks
// land exactly where zpm_song_seek_ms does in the first pass; in a later
// pass or the tail, where an uninterrupted render stands (the library's
// zpm_song_seek_time_ms).
#pragma once

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <zpm/zpm.h>

G_BEGIN_DECLS

#define GST_TYPE_ZPM_DEC (gst_zpm_dec_get_type())
G_DECLARE_FINAL_TYPE(GstZpmDec, gst_zpm_dec, GST, ZPM_DEC, GstElement)

// A seek that the streaming thread still has to carry out.
struct GstZpmDecPendingSeek {
    gboolean active;
    GstSegment segment;   // the segment after the seek, in time
    guint32 seqnum;       // of the seek event, for the events it causes
};

struct _GstZpmDec {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;

    // Properties (object lock).
    gint num_loops;   // set on the song at once, when one is open
    guint seed;

    // The file's bytes, gathered from upstream's buffers until its
    // end-of-stream (stream lock of the sink pad).
    GstAdapter* adapter;
    GBytes* file;

    // The open song and what was negotiated (streaming thread; the song
    // pointer changes under the object lock, which queries and properties
    // hold to use it).
    zpm_song* song;
    GstAudioInfo info;
    gboolean need_stream_start, need_segment, need_tags, discont;
    guint32 segment_seqnum;

    // Position and length (object lock, read by queries).
    GstSegment segment;       // time; start is where the song was last sought
    guint64 start_frame;      // the song's timeline frame at segment start
    guint64 frame;            // the timeline frame rendered next (zpm_song_tell_frames)
    gint rate;                // 0 until a song is open
    GstZpmDecPendingSeek pending;
};

G_END_DECLS
