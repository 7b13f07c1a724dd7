// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "gst/zpmdec.h"

#include <gst/tag/tag.h>

#include <algorithm>
#include <cstring>

GST_DEBUG_CATEGORY_STATIC(zpmdec_debug);
#define GST_CAT_DEFAULT zpmdec_debug

namespace {

constexpr gint kPreferredRate = 44100;
constexpr guint kChunkFrames = 2048;              // ~46 ms at 44100 Hz per buffer
// Far beyond any real song (tens of KiB), but it stops an endless upstream
// from filling the memory.
constexpr gsize kMaxFileBytes = 64u << 20;
constexpr gsize kReasonBytes = 256;
constexpr gint kDefaultNumLoops = 0;
constexpr guint kDefaultSeed = 0;
constexpr const char* kContainerFormat = "ZPM song module";

enum { PROP_0, PROP_NUM_LOOPS, PROP_SEED };

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-zpm"));

// The library renders native-endian samples: F32LE and S16LE on the
// little-endian machines it runs on.
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { " GST_AUDIO_NE(F32) ", " GST_AUDIO_NE(S16) " }, "
                    "layout = (string) interleaved, rate = (int) [ 44100, 96000 ], channels = (int) 2, "
                    "channel-mask = (bitmask) 0x3"));

}  // namespace

G_DEFINE_TYPE(GstZpmDec, gst_zpm_dec, GST_TYPE_ELEMENT)

namespace {

GstZpmDec* self(GstObject* parent) {
    return GST_ZPM_DEC(parent);
}

// ---------------------------------------------------------------------------
// Time and length.

GstClockTime ms_to_time(gint64 ms) {
    return static_cast<GstClockTime>(ms) * GST_MSECOND;
}

GstClockTime frames_to_time(guint64 frames, gint rate) {
    return gst_util_uint64_scale_int(frames, GST_SECOND, rate);
}

// The whole output in frames, as the library counts it for the current
// repeat count and tail: every pass and the tail; -1 when it never ends or
// no song is open. Object lock held (it guards the song pointer).
gint64 total_frames(const GstZpmDec* dec) {
    return dec->song != nullptr ? gint64(zpm_song_duration_frames(dec->song)) : -1;
}

// The same in time; none when it never ends. Object lock held.
GstClockTime total_duration(const GstZpmDec* dec) {
    const gint64 frames = total_frames(dec);
    return frames >= 0 ? frames_to_time(guint64(frames), dec->rate) : GST_CLOCK_TIME_NONE;
}

// Object lock held.
GstClockTime current_time(const GstZpmDec* dec) {
    return dec->segment.start + frames_to_time(dec->frame - dec->start_frame, dec->rate);
}

// ---------------------------------------------------------------------------
// Errors go to the bus with the library's own words; the stream then ends
// so that nothing downstream waits for data that will not come.

void post_load_error(GstZpmDec* dec, int status, const char* reason) {
    if (status == ZPM_OUT_OF_MEMORY) {
        GST_ELEMENT_ERROR(dec, RESOURCE, NO_SPACE_LEFT, ("Not enough memory to open the song."),
                          ("libzpm: %s", reason));
    } else {
        GST_ELEMENT_ERROR(dec, STREAM, DECODE, ("Cannot play this ZPM song: %s", reason),
                          ("libzpm status %d (%s)", status, zpm_status_text(status)));
    }
}

void end_stream(GstZpmDec* dec, guint32 seqnum) {
    GstEvent* eos = gst_event_new_eos();
    if (seqnum != GST_SEQNUM_INVALID)
        gst_event_set_seqnum(eos, seqnum);
    gst_pad_push_event(dec->srcpad, eos);
}

void pause_task(GstZpmDec* dec) {
    gst_pad_pause_task(dec->srcpad);
}

// ---------------------------------------------------------------------------
// Loading.

// The output format: the first downstream offers, at the rate nearest
// 44100 Hz, in floats when it takes them.
gboolean choose_output(GstZpmDec* dec, GstAudioInfo* info) {
    GstCaps* tmpl = gst_pad_get_pad_template_caps(dec->srcpad);
    GstCaps* caps = gst_pad_peer_query_caps(dec->srcpad, tmpl);
    gst_caps_unref(tmpl);
    if (caps == nullptr || gst_caps_is_empty(caps)) {
        if (caps != nullptr)
            gst_caps_unref(caps);
        return FALSE;
    }
    caps = gst_caps_truncate(caps);
    caps = gst_caps_make_writable(caps);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(s, "rate", kPreferredRate);
    gst_structure_fixate_field_string(s, "format", GST_AUDIO_NE(F32));
    caps = gst_caps_fixate(caps);
    const gboolean ok = gst_audio_info_from_caps(info, caps);
    gst_caps_unref(caps);
    return ok;
}

gboolean push_caps(GstZpmDec* dec) {
    GstCaps* caps = gst_audio_info_to_caps(&dec->info);
    const gboolean ok = gst_pad_push_event(dec->srcpad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    return ok;
}

void push_stream_start(GstZpmDec* dec) {
    gchar* id = gst_pad_create_stream_id(dec->srcpad, GST_ELEMENT(dec), nullptr);
    GstEvent* event = gst_event_new_stream_start(id);
    g_free(id);
    guint group = 0;
    GstEvent* upstream = gst_pad_get_sticky_event(dec->sinkpad, GST_EVENT_STREAM_START, 0);
    if (upstream != nullptr) {
        if (gst_event_parse_group_id(upstream, &group))
            gst_event_set_group_id(event, group);
        gst_event_unref(upstream);
    }
    if (group == 0)
        gst_event_set_group_id(event, gst_util_group_id_next());
    gst_pad_push_event(dec->srcpad, event);
}

// Sets the song to a millisecond of the whole output (every pass num-loops
// asks for, counted from the start, then the tail), or to its end. The
// library's timeline does the work: within the first pass it lands where
// zpm_song_seek_ms lands, and later passes and the tail sound as they do
// in an uninterrupted render. A new timeline comes first, so that passes
// played before a change of num-loops count no more than the property says.
// Streaming thread, object lock not held: reaching a later pass renders up
// to it.
void seek_song(GstZpmDec* dec, gint64 ms, gboolean to_end) {
    zpm_song_seek_ms(dec->song, 0);
    GST_OBJECT_LOCK(dec);
    zpm_song_set_repeat(dec->song, dec->num_loops);
    const gint64 end = total_frames(dec);
    GST_OBJECT_UNLOCK(dec);
    if (to_end && end >= 0)
        zpm_song_seek_frames(dec->song, end);
    else
        zpm_song_seek_time_ms(dec->song, ms);
}

// Opens the song at the negotiated rate. The first time it also announces
// the stream; a later call (a new rate) continues where the output stood.
gboolean open_song(GstZpmDec* dec) {
    GstAudioInfo info;
    if (!choose_output(dec, &info)) {
        GST_ELEMENT_ERROR(dec, CORE, NEGOTIATION, (nullptr),
                          ("downstream accepts no stereo F32 or S16 at 44100 to 96000 Hz"));
        return FALSE;
    }
    GST_OBJECT_LOCK(dec);
    const guint seed = dec->seed;
    const gint loops = dec->num_loops;
    const gboolean reopen = dec->rate != 0;
    const GstClockTime resume = reopen ? current_time(dec) : 0;
    GST_OBJECT_UNLOCK(dec);

    gsize size = 0;
    const void* data = g_bytes_get_data(dec->file, &size);
    int status = ZPM_OK;
    char reason[kReasonBytes] = "";
    // Modules of older synthesizer versions play converted, as in every other
    // player of ours.
    zpm_song* song = zpm_song_open_memory_ex(data, size, GST_AUDIO_INFO_RATE(&info), seed, ZPM_OPEN_CONVERT_OLDER,
                                             &status, reason, sizeof reason);
    if (song == nullptr) {
        post_load_error(dec, status, reason);
        return FALSE;
    }
    dec->info = info;
    zpm_song_set_repeat(song, loops);
    // A new rate starts the new segment where the old rate left off, and
    // its running time goes on from there.
    const gint64 ms = gint64(resume / GST_MSECOND);
    if (reopen)
        zpm_song_seek_time_ms(song, ms);

    // The new song, its rate and its place become visible to queries at once.
    GST_OBJECT_LOCK(dec);
    if (dec->num_loops != loops)   // changed meanwhile
        zpm_song_set_repeat(song, dec->num_loops);
    zpm_song* old = dec->song;
    dec->song = song;
    dec->rate = zpm_song_sample_rate(song);
    if (reopen) {
        dec->segment.base = gst_segment_to_running_time(&dec->segment, GST_FORMAT_TIME, ms_to_time(ms));
        dec->segment.start = dec->segment.time = dec->segment.position = ms_to_time(ms);
    }
    dec->start_frame = dec->frame = guint64(zpm_song_tell_frames(song));
    GST_OBJECT_UNLOCK(dec);
    zpm_song_close(old);

    if (dec->need_stream_start) {
        push_stream_start(dec);
        dec->need_stream_start = FALSE;
    }
    push_caps(dec);
    dec->need_segment = TRUE;
    dec->discont = TRUE;
    gst_element_post_message(GST_ELEMENT(dec), gst_message_new_duration_changed(GST_OBJECT(dec)));
    return TRUE;
}

// The title is the file's name without its extension, when upstream tells
// where the bytes come from (filesrc, and the URI sources of playbin, do).
gchar* title_from_upstream(GstZpmDec* dec) {
    GstQuery* query = gst_query_new_uri();
    gchar* title = nullptr;
    if (gst_pad_peer_query(dec->sinkpad, query)) {
        gchar* uri = nullptr;
        gst_query_parse_uri(query, &uri);
        GstUri* parsed = uri != nullptr ? gst_uri_from_string(uri) : nullptr;
        gchar* path = parsed != nullptr ? gst_uri_get_path(parsed) : nullptr;
        if (path != nullptr && *path != '\0') {
            gchar* base = g_path_get_basename(path);
            if (gchar* dot = strrchr(base, '.'); dot != nullptr && dot != base)
                *dot = '\0';
            if (*base != '\0' && strcmp(base, "/") != 0 && strcmp(base, ".") != 0)
                title = g_utf8_make_valid(base, -1);
            g_free(base);
        }
        g_free(path);
        if (parsed != nullptr)
            gst_uri_unref(parsed);
        g_free(uri);
    }
    gst_query_unref(query);
    return title;
}

void push_tags(GstZpmDec* dec) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT, kContainerFormat, nullptr);
    if (gchar* title = title_from_upstream(dec)) {
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, nullptr);
        g_free(title);
    }
    GST_OBJECT_LOCK(dec);
    const GstClockTime duration = total_duration(dec);
    GST_OBJECT_UNLOCK(dec);
    if (GST_CLOCK_TIME_IS_VALID(duration))
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION, duration, nullptr);
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_GLOBAL);
    gst_pad_push_event(dec->srcpad, gst_event_new_tag(tags));
}

// ---------------------------------------------------------------------------
// Streaming.

// Carries out a seek the streaming thread was handed. The song lands on
// the millisecond zpm_song_seek_ms lands on (or at the end of the output,
// for a seek past it), and the segment says so.
void apply_pending_seek(GstZpmDec* dec) {
    GST_OBJECT_LOCK(dec);
    if (!dec->pending.active) {
        GST_OBJECT_UNLOCK(dec);
        return;
    }
    GstSegment seg = dec->pending.segment;
    dec->pending.active = FALSE;
    const guint32 seqnum = dec->pending.seqnum;
    const GstClockTime duration = total_duration(dec);
    const gboolean to_end = GST_CLOCK_TIME_IS_VALID(duration) && seg.position >= duration;
    const gint64 ms = gint64(seg.position / GST_MSECOND);
    GST_OBJECT_UNLOCK(dec);

    seek_song(dec, ms, to_end);
    GST_OBJECT_LOCK(dec);
    seg.start = seg.time = seg.position = to_end ? duration : ms_to_time(ms);
    dec->segment = seg;
    dec->start_frame = dec->frame = guint64(zpm_song_tell_frames(dec->song));
    GST_OBJECT_UNLOCK(dec);

    dec->segment_seqnum = seqnum;
    dec->need_segment = TRUE;
    dec->discont = TRUE;
    if (seg.flags & GST_SEGMENT_FLAG_SEGMENT) {
        GstMessage* msg = gst_message_new_segment_start(GST_OBJECT(dec), GST_FORMAT_TIME, seg.start);
        gst_message_set_seqnum(msg, seqnum);
        gst_element_post_message(GST_ELEMENT(dec), msg);
    }
}

// Downstream may ask for another format or rate; a new rate needs the song
// opened again.
gboolean renegotiate(GstZpmDec* dec) {
    GstAudioInfo info;
    if (!choose_output(dec, &info))
        return TRUE;   // keep the current format; pushing will tell
    if (gst_audio_info_is_equal(&info, &dec->info))
        return TRUE;
    if (GST_AUDIO_INFO_RATE(&info) == GST_AUDIO_INFO_RATE(&dec->info)) {
        dec->info = info;
        return push_caps(dec);
    }
    return open_song(dec);
}

void finish(GstZpmDec* dec) {
    GST_OBJECT_LOCK(dec);
    const GstSegment seg = dec->segment;
    const GstClockTime end = current_time(dec);
    GST_OBJECT_UNLOCK(dec);
    if (seg.flags & GST_SEGMENT_FLAG_SEGMENT) {
        GstMessage* msg = gst_message_new_segment_done(GST_OBJECT(dec), GST_FORMAT_TIME, end);
        gst_message_set_seqnum(msg, dec->segment_seqnum);
        gst_element_post_message(GST_ELEMENT(dec), msg);
        GstEvent* done = gst_event_new_segment_done(GST_FORMAT_TIME, end);
        gst_event_set_seqnum(done, dec->segment_seqnum);
        gst_pad_push_event(dec->srcpad, done);
    } else {
        end_stream(dec, dec->segment_seqnum);
    }
}

void gst_zpm_dec_loop(gpointer data) {
    GstZpmDec* dec = GST_ZPM_DEC(data);

    if (dec->song == nullptr) {
        if (!open_song(dec)) {
            end_stream(dec, GST_SEQNUM_INVALID);
            pause_task(dec);
            return;
        }
    }
    apply_pending_seek(dec);

    if (gst_pad_check_reconfigure(dec->srcpad) && !renegotiate(dec)) {
        end_stream(dec, GST_SEQNUM_INVALID);
        pause_task(dec);
        return;
    }
    if (dec->need_segment) {
        GST_OBJECT_LOCK(dec);
        GstEvent* event = gst_event_new_segment(&dec->segment);
        GST_OBJECT_UNLOCK(dec);
        if (dec->segment_seqnum != GST_SEQNUM_INVALID)
            gst_event_set_seqnum(event, dec->segment_seqnum);
        gst_pad_push_event(dec->srcpad, event);
        dec->need_segment = FALSE;
    }
    if (dec->need_tags) {
        push_tags(dec);
        dec->need_tags = FALSE;
    }

    // A stop position cuts the last buffer short.
    guint frames = kChunkFrames;
    GST_OBJECT_LOCK(dec);
    const GstClockTime stop = dec->segment.stop;
    const GstClockTime pts = current_time(dec);
    const guint64 offset = dec->frame;
    GST_OBJECT_UNLOCK(dec);
    if (GST_CLOCK_TIME_IS_VALID(stop)) {
        const guint64 left = stop > pts ? gst_util_uint64_scale_int_ceil(stop - pts, dec->rate, GST_SECOND) : 0;
        frames = guint(std::min(guint64(frames), left));
    }

    const gint bpf = GST_AUDIO_INFO_BPF(&dec->info);
    GstBuffer* buf = gst_buffer_new_allocate(nullptr, gsize(frames) * bpf, nullptr);
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_WRITE);
    const gsize done = GST_AUDIO_INFO_FORMAT(&dec->info) == GST_AUDIO_FORMAT_F32
                           ? zpm_song_render_f32(dec->song, reinterpret_cast<float*>(map.data), frames)
                           : zpm_song_render_s16(dec->song, reinterpret_cast<int16_t*>(map.data), frames);
    gst_buffer_unmap(buf, &map);

    if (done == 0) {
        gst_buffer_unref(buf);
        finish(dec);
        pause_task(dec);
        return;
    }
    gst_buffer_set_size(buf, gsize(done) * bpf);
    GST_OBJECT_LOCK(dec);
    dec->frame = guint64(zpm_song_tell_frames(dec->song));
    const GstClockTime end = current_time(dec);
    dec->segment.position = end;
    GST_OBJECT_UNLOCK(dec);
    GST_BUFFER_PTS(buf) = pts;
    GST_BUFFER_DURATION(buf) = end - pts;
    GST_BUFFER_OFFSET(buf) = offset;
    GST_BUFFER_OFFSET_END(buf) = offset + done;
    if (dec->discont) {
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        dec->discont = FALSE;
    }

    const GstFlowReturn ret = gst_pad_push(dec->srcpad, buf);
    if (ret == GST_FLOW_OK && done == frames)
        return;
    if (ret == GST_FLOW_OK) {   // the song or the segment is over
        finish(dec);
    } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(dec, ret);
        end_stream(dec, GST_SEQNUM_INVALID);
    } else {
        GST_DEBUG_OBJECT(dec, "pausing: %s", gst_flow_get_name(ret));
    }
    pause_task(dec);
}

gboolean start_streaming(GstZpmDec* dec) {
    return gst_pad_start_task(dec->srcpad, gst_zpm_dec_loop, dec, nullptr);
}

// ---------------------------------------------------------------------------
// Seeking: the streaming thread carries a seek out at its next step, so a
// seek is the same before the file is loaded, while it plays and after it
// ended.

// Turns a seek relative to the end into one from the start, counted from
// the whole output's duration, and checks that the seek can be carried out:
// FALSE for a stop before the start, or an end that is not known (an endless
// repeat, a song not loaded yet). Called before anything is flushed, so a
// refused seek leaves the stream as it was.
gboolean settle_seek(GstZpmDec* dec, GstSeekType& start_type, gint64& start, GstSeekType& stop_type, gint64& stop) {
    GST_OBJECT_LOCK(dec);
    const GstClockTime duration = total_duration(dec);
    const GstSegment& base = dec->pending.active ? dec->pending.segment : dec->segment;
    const gint64 base_start = gint64(base.start), base_stop = gint64(base.stop);
    GST_OBJECT_UNLOCK(dec);
    auto from_start = [&](GstSeekType& type, gint64& value) {
        if (type != GST_SEEK_TYPE_END)
            return true;
        if (!GST_CLOCK_TIME_IS_VALID(duration))
            return false;
        value = std::clamp(gint64(duration) + value, gint64(0), gint64(duration));
        type = GST_SEEK_TYPE_SET;
        return true;
    };
    if (!from_start(start_type, start) || !from_start(stop_type, stop)) {
        GST_DEBUG_OBJECT(dec, "a seek from the end needs a known duration");
        return FALSE;
    }
    const gint64 first = std::max(start_type == GST_SEEK_TYPE_SET ? start : base_start, gint64(0));
    const gint64 last = stop_type == GST_SEEK_TYPE_SET ? stop : base_stop;
    if (last >= 0 && first > last) {
        GST_DEBUG_OBJECT(dec, "the seek's stop lies before its start");
        return FALSE;
    }
    return TRUE;
}

gboolean handle_seek(GstZpmDec* dec, GstEvent* event) {
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType start_type, stop_type;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
    if (format != GST_FORMAT_TIME || rate <= 0.0) {
        GST_DEBUG_OBJECT(dec, "only forward seeks in time are possible");
        return FALSE;
    }
    if (!settle_seek(dec, start_type, start, stop_type, stop))
        return FALSE;
    const guint32 seqnum = gst_event_get_seqnum(event);
    const gboolean flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    if (flush) {
        GstEvent* flush_start = gst_event_new_flush_start();
        gst_event_set_seqnum(flush_start, seqnum);
        gst_pad_push_event(dec->srcpad, flush_start);
    }
    gst_pad_pause_task(dec->srcpad);
    GST_PAD_STREAM_LOCK(dec->srcpad);

    GST_OBJECT_LOCK(dec);
    GstSegment seg = dec->pending.active ? dec->pending.segment : dec->segment;
    gboolean update = FALSE;
    const gboolean ok = gst_segment_do_seek(&seg, rate, format, flags, start_type, start, stop_type, stop, &update);
    if (ok) {
        dec->pending.active = TRUE;
        dec->pending.segment = seg;
        dec->pending.seqnum = seqnum;
    }
    const gboolean can_stream = dec->file != nullptr;
    GST_OBJECT_UNLOCK(dec);

    if (flush) {
        GstEvent* flush_stop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flush_stop, seqnum);
        gst_pad_push_event(dec->srcpad, flush_stop);
    }
    if (can_stream)
        start_streaming(dec);
    GST_PAD_STREAM_UNLOCK(dec->srcpad);
    return ok;
}

// ---------------------------------------------------------------------------
// Pads.

gboolean src_event(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstZpmDec* dec = self(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean ok = handle_seek(dec, event);
        gst_event_unref(event);
        return ok;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean src_query(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstZpmDec* dec = self(parent);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        // A change of num-loops has reached the song already (set_property),
        // so the library's count follows it.
        GST_OBJECT_LOCK(dec);
        const gint rate = dec->rate;
        const gint64 frames = total_frames(dec);
        GST_OBJECT_UNLOCK(dec);
        if (rate == 0)
            return FALSE;
        const GstClockTime duration = frames >= 0 ? frames_to_time(guint64(frames), rate) : GST_CLOCK_TIME_NONE;
        if (format == GST_FORMAT_TIME) {
            gst_query_set_duration(query, format, gint64(duration));
        } else if (format == GST_FORMAT_DEFAULT) {
            gst_query_set_duration(query, format, frames);
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case GST_QUERY_POSITION: {
        GstFormat format;
        gst_query_parse_position(query, &format, nullptr);
        GST_OBJECT_LOCK(dec);
        const gint rate = dec->rate;
        const GstClockTime position = rate != 0 ? current_time(dec) : 0;
        const guint64 frame = dec->frame;
        GST_OBJECT_UNLOCK(dec);
        if (rate == 0)
            return FALSE;
        if (format == GST_FORMAT_TIME)
            gst_query_set_position(query, format, gint64(position));
        else if (format == GST_FORMAT_DEFAULT)
            gst_query_set_position(query, format, gint64(frame));
        else
            return FALSE;
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME)
            return FALSE;
        GST_OBJECT_LOCK(dec);
        const GstClockTime duration = total_duration(dec);
        GST_OBJECT_UNLOCK(dec);
        gst_query_set_seeking(query, format, TRUE, 0,
                              GST_CLOCK_TIME_IS_VALID(duration) ? gint64(duration) : -1);
        return TRUE;
    }
    case GST_QUERY_SEGMENT: {
        GST_OBJECT_LOCK(dec);
        const GstSegment seg = dec->segment;
        GST_OBJECT_UNLOCK(dec);
        const gint64 start = gint64(gst_segment_to_stream_time(&seg, GST_FORMAT_TIME, seg.start));
        const gint64 stop = GST_CLOCK_TIME_IS_VALID(seg.stop)
                                ? gint64(gst_segment_to_stream_time(&seg, GST_FORMAT_TIME, seg.stop))
                                : -1;
        gst_query_set_segment(query, seg.rate, GST_FORMAT_TIME, start, stop);
        return TRUE;
    }
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

gboolean src_activate_mode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active) {
    if (mode == GST_PAD_MODE_PUSH && !active)
        return gst_pad_stop_task(pad);
    return TRUE;
}

GstFlowReturn sink_chain(GstPad*, GstObject* parent, GstBuffer* buf) {
    GstZpmDec* dec = self(parent);
    if (dec->file != nullptr) {   // the song is complete; nothing more belongs to it
        gst_buffer_unref(buf);
        return GST_FLOW_EOS;
    }
    gst_adapter_push(dec->adapter, buf);
    if (gst_adapter_available(dec->adapter) > kMaxFileBytes) {
        GST_ELEMENT_ERROR(dec, STREAM, TOO_LAZY,
                          ("The file is larger than any ZPM song (over %u MiB).", unsigned(kMaxFileBytes >> 20)),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

gboolean sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstZpmDec* dec = self(parent);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
        // All of the file is here: start playing it.
        gst_event_unref(event);
        if (dec->file == nullptr) {
            const gsize size = gst_adapter_available(dec->adapter);
            dec->file = size > 0 ? g_bytes_new_take(gst_adapter_take(dec->adapter, size), size)
                                 : g_bytes_new(nullptr, 0);
        }
        return start_streaming(dec);
    case GST_EVENT_FLUSH_STOP:
        // Upstream starts over: so does the gathering of the file.
        if (dec->file == nullptr)
            gst_adapter_clear(dec->adapter);
        gst_event_unref(event);
        return TRUE;
    case GST_EVENT_STREAM_START:
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_TAG:
        // Byte-stream events describe the file, not the audio made from it.
        gst_event_unref(event);
        return TRUE;
    default:
        return gst_pad_event_default(pad, parent, event);
    }
}

// ---------------------------------------------------------------------------
// Element.

void reset(GstZpmDec* dec) {
    GST_OBJECT_LOCK(dec);
    zpm_song* song = dec->song;
    dec->song = nullptr;
    GST_OBJECT_UNLOCK(dec);
    zpm_song_close(song);
    if (dec->file != nullptr)
        g_bytes_unref(dec->file);
    dec->file = nullptr;
    gst_adapter_clear(dec->adapter);
    gst_audio_info_init(&dec->info);
    dec->need_stream_start = TRUE;
    dec->need_segment = TRUE;
    dec->need_tags = TRUE;
    dec->discont = TRUE;
    dec->segment_seqnum = GST_SEQNUM_INVALID;
    GST_OBJECT_LOCK(dec);
    gst_segment_init(&dec->segment, GST_FORMAT_TIME);
    dec->start_frame = 0;
    dec->frame = 0;
    dec->rate = 0;
    dec->pending.active = FALSE;
    GST_OBJECT_UNLOCK(dec);
}

GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
    GstZpmDec* dec = GST_ZPM_DEC(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        reset(dec);
    const GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_zpm_dec_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        reset(dec);
    return ret;
}

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstZpmDec* dec = GST_ZPM_DEC(object);
    switch (id) {
    case PROP_NUM_LOOPS: {
        GST_OBJECT_LOCK(dec);
        // Straight to the song, so that the duration answers for it at once.
        dec->num_loops = g_value_get_int(value);
        const gboolean open = dec->song != nullptr;
        if (open)
            zpm_song_set_repeat(dec->song, dec->num_loops);
        GST_OBJECT_UNLOCK(dec);
        if (open)
            gst_element_post_message(GST_ELEMENT(dec), gst_message_new_duration_changed(GST_OBJECT(dec)));
        break;
    }
    case PROP_SEED:
        GST_OBJECT_LOCK(dec);
        dec->seed = g_value_get_uint(value);
        GST_OBJECT_UNLOCK(dec);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstZpmDec* dec = GST_ZPM_DEC(object);
    GST_OBJECT_LOCK(dec);
    switch (id) {
    case PROP_NUM_LOOPS: g_value_set_int(value, dec->num_loops); break;
    case PROP_SEED: g_value_set_uint(value, dec->seed); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(dec);
}

void finalize(GObject* object) {
    GstZpmDec* dec = GST_ZPM_DEC(object);
    zpm_song_close(dec->song);
    if (dec->file != nullptr)
        g_bytes_unref(dec->file);
    g_object_unref(dec->adapter);
    G_OBJECT_CLASS(gst_zpm_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_zpm_dec_class_init(GstZpmDecClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(zpmdec_debug, "zpmdec", 0, "ZPM song decoder");

    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;
    element_class->change_state = change_state;

    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        object_class, PROP_NUM_LOOPS,
        g_param_spec_int("num-loops", "Number of loops",
                         "Times the song plays again after the first pass (0 once, -1 forever)", -1, G_MAXINT32,
                         kDefaultNumLoops, flags));
    g_object_class_install_property(
        object_class, PROP_SEED,
        g_param_spec_uint("seed", "Seed",
                          "Start of the sample-and-hold LFOs' counter; the same seed gives the same sound "
                          "(used when the song is opened)",
                          0, G_MAXUINT32, kDefaultSeed,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_READY)));

    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "ZPM song decoder", "Codec/Decoder/Audio",
                                          "Plays ZPM song modules through their built-in synthesizer",
                                          "ZPM player developers");
}

static void gst_zpm_dec_init(GstZpmDec* dec) {
    dec->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
    gst_pad_set_chain_function(dec->sinkpad, sink_chain);
    gst_pad_set_event_function(dec->sinkpad, sink_event);
    gst_element_add_pad(GST_ELEMENT(dec), dec->sinkpad);

    dec->srcpad = gst_pad_new_from_static_template(&src_template, "src");
    gst_pad_set_activatemode_function(dec->srcpad, src_activate_mode);
    gst_pad_set_event_function(dec->srcpad, src_event);
    gst_pad_set_query_function(dec->srcpad, src_query);
    gst_pad_use_fixed_caps(dec->srcpad);
    gst_element_add_pad(GST_ELEMENT(dec), dec->srcpad);

    dec->num_loops = kDefaultNumLoops;
    dec->seed = kDefaultSeed;
    dec->adapter = gst_adapter_new();
    dec->file = nullptr;
    dec->song = nullptr;
    reset(dec);
}
