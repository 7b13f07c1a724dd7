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
/* Frames per block: about 23 ms, small enough for quick seeks and pauses,
 * large enough that VLC's per-block work stays out of the profile. */
#define ZPM_BLOCK_FRAMES 4096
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
    int64_t next_frame;   /* on the output timeline, where the next block starts */
    int64_t length_frames;   /* the whole output; -1 when it never ends */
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

/* The whole file into memory, up to the limit. */
static uint8_t *read_whole(demux_t *demux, size_t *size) {
    uint64_t declared = 0;
    if (vlc_stream_GetSize(demux->s, &declared) != VLC_SUCCESS || declared > ZPM_MAX_FILE_BYTES)
        declared = ZPM_MAX_FILE_BYTES;
    block_t *all = vlc_stream_Block(demux->s, (size_t)declared + 1);
    if (all == NULL || all->i_buffer > ZPM_MAX_FILE_BYTES) {
        if (all != NULL)
            block_Release(all);
        return NULL;
    }
    uint8_t *bytes = malloc(all->i_buffer > 0 ? all->i_buffer : 1);
    if (bytes != NULL) {
        memcpy(bytes, all->p_buffer, all->i_buffer);
        *size = all->i_buffer;
    }
    block_Release(all);
    return bytes;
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
    size_t size = 0;
    uint8_t *bytes = read_whole(demux, &size);
    if (bytes == NULL) {
        report_load_failure(demux, named, ZPM_NOT_LOADED, "the file cannot be read, or it is too large");
        return NULL;
    }
    int status = ZPM_OK;
    char reason[ZPM_REASON_BYTES] = "";
    zpm_song *song = zpm_song_open_memory(bytes, size, ZPM_RATE, ZPM_SEED, &status, reason, sizeof reason);
    free(bytes);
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
    const int64_t length_ms = (int64_t)zpm_song_length_ms(song) + 3000;
    sys->length_frames = length_ms * ZPM_RATE / 1000;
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
    const size_t frames = zpm_song_render_f32(sys->song, (float *)block->p_buffer, ZPM_BLOCK_FRAMES);
    if (frames == 0) {
        block_Release(block);
        return VLC_DEMUXER_EOF;
    }
    block->i_buffer = frames * 2 * sizeof(float);
    block->i_nb_samples = (unsigned)frames;
    block->i_pts = block->i_dts = VLC_TS_0 + frames_to_time(sys->next_frame);
    block->i_length = frames_to_time(sys->next_frame + (int64_t)frames) - frames_to_time(sys->next_frame);
    es_out_SetPCR(demux->out, block->i_pts);
    es_out_Send(demux->out, sys->es, block);
    sys->next_frame += (int64_t)frames;
    return VLC_DEMUXER_SUCCESS;
}

/* ------------------------------------------------------------------------
 * Time and position: all on the library's output timeline. */

static int seek_ms(demux_t *demux, int64_t ms) {
    demux_sys_t *sys = (demux_sys_t *)demux->p_sys;
    if (ms < 0)
        ms = 0;
    if (ms > INT32_MAX)
        ms = INT32_MAX;
    if (zpm_song_seek_ms(sys->song, (int32_t)ms) != ZPM_OK)
        return VLC_EGENERIC;
    sys->next_frame = ms * ZPM_RATE / 1000;
    return VLC_SUCCESS;
}

static int Control(demux_t *demux, int query, va_list args) {
    demux_sys_t *sys = (demux_sys_t *)demux->p_sys;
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
        if (sys->length_frames < 0)
            return VLC_EGENERIC;
        *va_arg(args, int64_t *) = frames_to_time(sys->length_frames);
        return VLC_SUCCESS;
    case DEMUX_GET_TIME:
        *va_arg(args, int64_t *) = frames_to_time(sys->next_frame);
        return VLC_SUCCESS;
    case DEMUX_SET_TIME:
        return seek_ms(demux, va_arg(args, int64_t) / 1000);
    case DEMUX_GET_POSITION:
        if (sys->length_frames <= 0)
            return VLC_EGENERIC;
        *va_arg(args, double *) = (double)sys->next_frame / (double)sys->length_frames;
        return VLC_SUCCESS;
    case DEMUX_SET_POSITION: {
        if (sys->length_frames <= 0)
            return VLC_EGENERIC;
        const double position = va_arg(args, double);
        return seek_ms(demux, (int64_t)(position * (double)sys->length_frames * 1000.0 / ZPM_RATE));
    }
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
