/* SPDX-License-Identifier: BSD-3-Clause */
/* SPDX-FileCopyrightText: 2026 The ZPM player authors */

/* The zpm module of VLC 3.0: plays ZPM song modules through libzpm.
 *
 * A demuxer that owns its decoding: it reads the whole file, opens the song
 * with libzpm and sends one audio elementary stream of interleaved stereo
 * floats (VLC_CODEC_FL32), which VLC's raw audio decoder passes on
 * unchanged. The samples are those zpm_song_render_f32 gives, and every
 * question about the song (length, where a time lies, how to get there) is
 * answered by libzpm: the module adds no song policy of its own. */
#define MODULE_NAME zpm
#define MODULE_STRING "zpm"
/* What VLC shows in its module list about the module's terms. */
#define VLC_MODULE_COPYRIGHT "Copyright (c) 2026, The ZPM player authors"
#define VLC_MODULE_LICENSE "Licensed under the terms of the BSD 3-Clause License."

#include <vlc_common.h>
#include <vlc_plugin.h>
#include <vlc_demux.h>
#include <vlc_dialog.h>
#include <vlc_meta.h>
#include <vlc_aout.h>
#include <vlc_charset.h>
#include <vlc_url.h>

#include <zpm/zpm.h>

#include <stdlib.h>
#include <string.h>

/* Songs are tens of KiB; the limit only keeps a huge or endless file from
 * filling the memory. */
#define ZPM_MAX_FILE_BYTES (64u << 20)
#define ZPM_RATE 44100
/* Frames per block: about 370 ms. VLC's input loop costs about as much per
 * block as rendering a few hundred frames, so small blocks would make
 * playing in VLC a fifth dearer than rendering (1024 frames: 1.2 times);
 * with these it stays within a tenth. Nothing waits for a block longer
 * than its render (a few milliseconds): VLC buffers ahead, and pauses at
 * its audio output. */
#define ZPM_BLOCK_FRAMES 16384
#define ZPM_REASON_BYTES 256
#define ZPM_SEED 0

static int Open(vlc_object_t *);
static void Close(vlc_object_t *);

vlc_module_begin()
    set_shortname("ZPM")
    set_description("ZPM song modules (libzpm)")
    set_category(CAT_INPUT)
    set_subcategory(SUBCAT_INPUT_DEMUX)
    /* Above the generic demuxers, which might take a song's bytes for
     * something else; files that are not songs are turned down at once. */
    set_capability("demux", 150)
    set_callbacks(Open, Close)
    add_shortcut("zpm")
vlc_module_end()

struct demux_sys_t {
    zpm_song *song;
    es_out_id_t *es;
    char *title;
};

static mtime_t frames_to_time(int64_t frames) {
    return (mtime_t)(frames * CLOCK_FREQ / ZPM_RATE);
}

/* ------------------------------------------------------------------------
 * Opening. */

/* The file's own name without folder and extension, for the title. */
static char *title_of(const demux_t *demux) {
    const char *path = demux->psz_file != NULL ? demux->psz_file : demux->psz_location;
    if (path == NULL)
        return NULL;
    const char *base = strrchr(path, '/');
    base = base != NULL ? base + 1 : path;
    char *title = strdup(base);
    if (title == NULL)
        return NULL;
    char *dot = strrchr(title, '.');
    if (dot != NULL && dot != title)
        *dot = '\0';
    vlc_uri_decode(title);
    if (*title == '\0' || !IsUTF8(title)) {
        free(title);
        return NULL;
    }
    return title;
}

/* The whole file into memory, up to the limit: a block the caller releases,
 * or NULL. */
static block_t *read_whole(demux_t *demux) {
    uint64_t declared = 0;
    if (vlc_stream_GetSize(demux->s, &declared) != VLC_SUCCESS || declared > ZPM_MAX_FILE_BYTES)
        declared = ZPM_MAX_FILE_BYTES;
    block_t *all = vlc_stream_Block(demux->s, (size_t)declared + 1);
    if (all != NULL && all->i_buffer > ZPM_MAX_FILE_BYTES) {
        block_Release(all);
        return NULL;
    }
    return all;
}

/* The library's reason goes to the log and, for a file that is a song by
 * its name, to the user's error dialog. */
static void report_load_failure(demux_t *demux, bool named, int status, const char *reason) {
    const char *why = *reason != '\0' ? reason : zpm_status_text(status);
    if (!named) {
        msg_Dbg(demux, "not a ZPM song: %s", why);
        return;
    }
    msg_Err(demux, "cannot play this ZPM song: %s", why);
    vlc_dialog_display_error(demux, "ZPM song", "Cannot play this ZPM song: %s", why);
}

static zpm_song *open_song(demux_t *demux, bool named) {
    block_t *file = read_whole(demux);
    if (file == NULL) {
        report_load_failure(demux, named, ZPM_NOT_LOADED, "the file cannot be read, or it is too large");
        return NULL;
    }
    int status = ZPM_OK;
    char reason[ZPM_REASON_BYTES] = "";
    zpm_song *song = zpm_song_open_memory_ex(file->p_buffer, file->i_buffer, ZPM_RATE, ZPM_SEED, ZPM_OPEN_CONVERT_OLDER,
                                             &status, reason, sizeof reason);
    block_Release(file);
    if (song == NULL)
        report_load_failure(demux, named, status, reason);
    return song;
}

static int Demux(demux_t *);
static int Control(demux_t *, int, va_list);

static int Open(vlc_object_t *object) {
    demux_t *demux = (demux_t *)object;
    const uint8_t *head;
    if (vlc_stream_Peek(demux->s, &head, ZPM_PROBE_BYTES) < ZPM_PROBE_BYTES)
        return VLC_EGENERIC;
    uint64_t file_size = 0;
    if (vlc_stream_GetSize(demux->s, &file_size) != VLC_SUCCESS)
        file_size = 0;
    /* A file named a song (or a song by the user's choice, --demux=zpm) is
     * ours: when it does not load, the user hears why from the library
     * instead of another demuxer guessing at the bytes. A file that only
     * looks like one by its first bytes (a weak sign: a few fields in
     * range) is tried, and left to the other demuxers when it does not
     * load. */
    const bool named = demux->obj.force || demux_IsPathExtension(demux, ".zpm");
    if (!named && (zpm_probe(head, ZPM_PROBE_BYTES, file_size) == 0 || file_size > ZPM_MAX_FILE_BYTES))
        return VLC_EGENERIC;

    zpm_song *song = open_song(demux, named);
    if (song == NULL) {
        if (named)
            return VLC_ETIMEOUT;   /* no other demuxer is tried */
        /* The next demuxer reads the file from its start again. */
        return vlc_stream_Seek(demux->s, 0) == VLC_SUCCESS ? VLC_EGENERIC : VLC_ETIMEOUT;
    }

    demux_sys_t *sys = calloc(1, sizeof *sys);
    if (sys == NULL) {
        zpm_song_close(song);
        return VLC_ENOMEM;
    }
    sys->song = song;
    sys->title = title_of(demux);

    es_format_t format;
    es_format_Init(&format, AUDIO_ES, VLC_CODEC_FL32);
    format.audio.i_format = VLC_CODEC_FL32;
    format.audio.i_rate = ZPM_RATE;
    format.audio.i_channels = 2;
    format.audio.i_physical_channels = AOUT_CHANS_STEREO;
    format.audio.i_bitspersample = 32;
    format.audio.i_blockalign = 2 * sizeof(float);
    format.i_bitrate = ZPM_RATE * 2 * 32;
    sys->es = es_out_Add(demux->out, &format);
    es_format_Clean(&format);
    if (sys->es == NULL) {
        free(sys->title);
        zpm_song_close(song);
        free(sys);
        return VLC_EGENERIC;
    }

    demux->p_sys = (void *)sys;
    demux->pf_demux = Demux;
    demux->pf_control = Control;
    return VLC_SUCCESS;
}

static void Close(vlc_object_t *object) {
    demux_t *demux = (demux_t *)object;
    demux_sys_t *sys = (demux_sys_t *)demux->p_sys;
    zpm_song_close(sys->song);
    free(sys->title);
    free(sys);
}

/* ------------------------------------------------------------------------
 * Playing. */

static int Demux(demux_t *demux) {
    demux_sys_t *sys = (demux_sys_t *)demux->p_sys;
    block_t *block = block_Alloc(ZPM_BLOCK_FRAMES * 2 * sizeof(float));
    if (block == NULL)
        return VLC_DEMUXER_EGENERIC;
    const int64_t first = zpm_song_tell_frames(sys->song);
    const size_t frames = zpm_song_render_f32(sys->song, (float *)block->p_buffer, ZPM_BLOCK_FRAMES);
    if (frames == 0) {
        block_Release(block);
        return VLC_DEMUXER_EOF;
    }
    block->i_buffer = frames * 2 * sizeof(float);
    block->i_nb_samples = (unsigned)frames;
    block->i_pts = block->i_dts = VLC_TS_0 + frames_to_time(first);
    block->i_length = frames_to_time(first + (int64_t)frames) - frames_to_time(first);
    es_out_SetPCR(demux->out, block->i_pts);
    es_out_Send(demux->out, sys->es, block);
    return VLC_DEMUXER_SUCCESS;
}

/* ------------------------------------------------------------------------
 * Time and position: the library's output timeline (every pass and the
 * tail), which the library measures and seeks in. */

static int seek_frame(demux_sys_t *sys, int64_t frame) {
    return zpm_song_seek_frames(sys->song, frame < 0 ? 0 : frame) == ZPM_OK ? VLC_SUCCESS : VLC_EGENERIC;
}

static int Control(demux_t *demux, int query, va_list args) {
    demux_sys_t *sys = (demux_sys_t *)demux->p_sys;
    const int64_t duration = zpm_song_duration_frames(sys->song);   /* -1: endless */
    switch (query) {
    case DEMUX_CAN_SEEK:
    case DEMUX_CAN_PAUSE:
    case DEMUX_CAN_CONTROL_PACE:
        *va_arg(args, bool *) = true;
        return VLC_SUCCESS;
    case DEMUX_SET_PAUSE_STATE:
        return VLC_SUCCESS;   /* the song waits in memory */
    case DEMUX_GET_PTS_DELAY:
        *va_arg(args, int64_t *) = INT64_C(1000) * var_InheritInteger(demux, "file-caching");
        return VLC_SUCCESS;
    case DEMUX_GET_LENGTH:
        if (duration < 0)
            return VLC_EGENERIC;
        *va_arg(args, int64_t *) = frames_to_time(duration);
        return VLC_SUCCESS;
    case DEMUX_GET_TIME:
        *va_arg(args, int64_t *) = frames_to_time(zpm_song_tell_frames(sys->song));
        return VLC_SUCCESS;
    case DEMUX_SET_TIME: {
        /* In milliseconds, as the library seeks: a time within the song
         * lands where zpm_song_seek_ms lands. */
        const int64_t ms = va_arg(args, int64_t) / 1000;
        return zpm_song_seek_time_ms(sys->song, ms < 0 ? 0 : ms) == ZPM_OK ? VLC_SUCCESS : VLC_EGENERIC;
    }
    case DEMUX_GET_POSITION:
        if (duration <= 0)
            return VLC_EGENERIC;
        *va_arg(args, double *) = (double)zpm_song_tell_frames(sys->song) / (double)duration;
        return VLC_SUCCESS;
    case DEMUX_SET_POSITION:
        if (duration <= 0)
            return VLC_EGENERIC;
        return seek_frame(sys, (int64_t)(va_arg(args, double) * (double)duration));
    case DEMUX_GET_META: {
        vlc_meta_t *meta = va_arg(args, vlc_meta_t *);
        if (sys->title == NULL)
            return VLC_EGENERIC;
        vlc_meta_SetTitle(meta, sys->title);
        return VLC_SUCCESS;
    }
    default:
        return VLC_EGENERIC;
    }
}
