/* SPDX-License-Identifier: BSD-3-Clause */
/* SPDX-FileCopyrightText: 2026 The ZPM player authors */

/* libzpm: plays ZPM song modules into memory.
 *
 * A ZPM file holds a whole piece of music for a built-in software
 * synthesizer: the library loads it, sequences it and renders it as
 * interleaved stereo frames (left first), as 32-bit floats at full scale
 * +-1.0 or as 16-bit integers, at 44100 to 96000 frames per second.
 *
 *     int status;
 *     char reason[256];
 *     zpm_song *song = zpm_song_open_file("song.zpm", 44100, 0, &status, reason, sizeof reason);
 *     if (!song) { fprintf(stderr, "song.zpm: %s\n", reason); return 1; }
 *     int16_t buffer[2 * 4096];
 *     size_t n;
 *     while ((n = zpm_song_render_s16(song, buffer, 4096)) > 0) fwrite(buffer, 4, n, out);
 *     zpm_song_close(song);
 *
 * The sound is the same on every machine and every run for the same file,
 * rate and seed. A song is used by one thread at a time; different songs
 * may render on different threads at once, as they share no state. No
 * function of this library throws or aborts on bad input: failures come
 * back as status codes.
 *
 * Usable from C99 and C++. Link with `pkg-config --cflags --libs zpm`, or in
 * CMake with find_package(zpm) and the target zpm::zpm.
 */
#ifndef ZPM_ZPM_H
#define ZPM_ZPM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZPM_API __attribute__((visibility("default")))
#else
#define ZPM_API
#endif

/* Status codes. */
#define ZPM_OK 0
#define ZPM_NOT_LOADED 1        /* unreadable, empty, or over a size limit */
#define ZPM_LOAD_FAULT 2        /* the file does not hold what it declares */
#define ZPM_INVALID_ARGUMENT 3
#define ZPM_OUT_OF_MEMORY 4

#define ZPM_CHANNELS 16         /* the song's MIDI-style channels, 0..15 */
#define ZPM_TEXT_SLOTS 256      /* speech texts, 0..255 */

typedef struct zpm_song zpm_song;

/* The library's version, "major.minor.patch"; the major number is the
 * SONAME's. */
ZPM_API const char *zpm_version(void);
/* A short English text for a status code ("ok", "not loaded", ...); never
 * NULL. */
ZPM_API const char *zpm_status_text(int status);

/* Opens a song from memory (the bytes are copied: the caller may free them
 * at once) or from a file. sample_rate is 44100..96000. seed starts the
 * sample-and-hold counter of the synthesizer's LFOs, so that a render is
 * reproducible (zpmplay's --seed; 0 is its default). The song is ready to
 * render from its start.
 * On failure: NULL; *status (when status is not NULL) says why, and reason
 * (when not NULL) receives a one-line explanation, NUL-terminated and
 * truncated to reason_size bytes. On success *status is ZPM_OK and reason
 * is the empty string.
 * A file is read whole, at most 16 MiB (more than any song needs): a larger
 * file, or a device that never ends (/dev/zero), is ZPM_NOT_LOADED at once.
 * The open never waits: a FIFO is read as its writer writes it, and one
 * with no writer is an empty file. */
ZPM_API zpm_song *zpm_song_open_memory(const void *data, size_t size, int32_t sample_rate, uint32_t seed,
                                       int *status, char *reason, size_t reason_size);
ZPM_API zpm_song *zpm_song_open_file(const char *path, int32_t sample_rate, uint32_t seed,
                                     int *status, char *reason, size_t reason_size);
/* Options of the _ex openers, or-ed together (0: none, as the plain
 * openers). Unknown bits are refused with ZPM_INVALID_ARGUMENT. */
/* Accept modules written for an older version of the synthesizer's sound
 * bank: a module that does not load as it stands is converted in memory
 * (nothing is written) and opened converted; zpm_song_info.converted_from
 * tells which version it was. When the conversion does not load either,
 * the reason is the one the module itself gave. */
#define ZPM_OPEN_CONVERT_OLDER 0x1u
ZPM_API zpm_song *zpm_song_open_memory_ex(const void *data, size_t size, int32_t sample_rate, uint32_t seed,
                                          uint32_t flags, int *status, char *reason, size_t reason_size);
ZPM_API zpm_song *zpm_song_open_file_ex(const char *path, int32_t sample_rate, uint32_t seed,
                                        uint32_t flags, int *status, char *reason, size_t reason_size);
/* Frees the song; NULL is allowed. */
ZPM_API void zpm_song_close(zpm_song *song);

/* Length from the start to the last event, in milliseconds (0 for NULL). */
ZPM_API int32_t zpm_song_length_ms(const zpm_song *song);
/* Position of the next frame to render within the current pass. */
ZPM_API int32_t zpm_song_position_ms(const zpm_song *song);
/* Renders from ms (0.. any; past the end only the tail is left) next.
 * ZPM_INVALID_ARGUMENT for a negative ms. */
ZPM_API int zpm_song_seek_ms(zpm_song *song, int32_t ms);
/* Passes after the current one: 0 none (the default), n more, -1 forever.
 * A new pass starts the song again from 0 at its end; the tail follows the
 * last pass. Below -1: ZPM_INVALID_ARGUMENT. */
ZPM_API int zpm_song_set_repeat(zpm_song *song, int32_t count);
/* Milliseconds rendered after the end of the last pass, for releases and
 * effects to fade (default 3000; 0..2147483647). */
ZPM_API int zpm_song_set_tail_ms(zpm_song *song, int32_t ms);

/* Renders up to frames stereo frames into out (2 * frames values) and
 * returns the frames written: fewer than asked only when the song, its
 * repeats and the tail are over, and 0 from then on (or for NULL
 * arguments). The output of a song just opened, or just sought to m, is
 * the same as `zpmplay render --format f32|s16 [--start m]` writes, whatever
 * the sizes of the requests. */
ZPM_API size_t zpm_song_render_f32(zpm_song *song, float *out, size_t frames);
ZPM_API size_t zpm_song_render_s16(zpm_song *song, int16_t *out, size_t frames);

/* Mutes (muted != 0) or sounds channel 0..15: a muted channel starts no new
 * notes, so rendering with all channels but one muted gives that channel's
 * part (a stem). Notes already sounding end as the song ends them. */
ZPM_API int zpm_song_set_channel_mute(zpm_song *song, int32_t channel, int muted);

/* Meter levels of what was rendered last, 0 (silence) upwards, for level
 * displays: main_levels[2] the left and right of the mix, channel_levels[32]
 * left and right of each channel (channel c at 2c and 2c + 1). Either
 * pointer may be NULL. */
ZPM_API int zpm_song_levels(const zpm_song *song, float *main_levels, float *channel_levels);

/* What the song holds. */
typedef struct zpm_song_info {
    int32_t length_ms;
    int32_t time_division;      /* ticks per quarter note */
    int32_t max_time;           /* the last tick that plays */
    int32_t tempo_events;
    int32_t patch_count;        /* programs in the song's patch map */
    int32_t channels_used;      /* channels with notes */
    int32_t note_count;         /* note events of all channels (releases included) */
    int32_t text_count;         /* speech texts */
    /* Per channel; a channel without notes counts 0 in every column. */
    int32_t channel_notes[ZPM_CHANNELS];
    int32_t channel_programs[ZPM_CHANNELS];
    int32_t channel_controllers[ZPM_CHANNELS];
    int32_t channel_bends[ZPM_CHANNELS];
    int32_t struck_notes;       /* notes struck in all channels: note events that are not releases */
    /* Since 1.1: a song opened with ZPM_OPEN_CONVERT_OLDER from a module of
     * an older sound-bank version has converted 1 and that version in
     * converted_from; otherwise both are 0. (The oldest version is 0, so
     * only `converted` tells it from a current module.) */
    int32_t converted_from;
    int32_t converted;
    int32_t reserved[13];       /* zero; room for more facts in later versions */
} zpm_song_info;
ZPM_API int zpm_song_get_info(const zpm_song *song, zpm_song_info *info);
/* Notes struck per channel (the counts zpm_song_info.struck_notes adds up):
 * fills struck[ZPM_CHANNELS]. "Notes" in every tool means these. */
ZPM_API int zpm_song_get_struck_notes(const zpm_song *song, int32_t *struck);
/* Speech text 0..255 (sung on channel 15) as stored in the song, 8-bit text
 * of unknown encoding; NULL when the slot is empty. Valid until the song is
 * closed. */
ZPM_API const char *zpm_song_text(const zpm_song *song, int32_t index);

/* Content detection, for file managers and media frameworks that tell
 * files apart by their first bytes: 1 when head (size bytes, at least
 * ZPM_PROBE_BYTES) looks like the start of a song, 0 otherwise. file_size
 * is the whole file's size, or 0 when unknown. Only opening the song is
 * sure. */
#define ZPM_PROBE_BYTES 12
ZPM_API int zpm_probe(const void *head, size_t size, uint64_t file_size);

/* Worker threads the engine may use to render this song (1, the default:
 * only the calling thread; at most ZPM_MAX_THREADS). The engine uses them
 * only while they render faster than the calling thread alone. The output
 * is the same for every count. When the system cannot start that many
 * threads (a limit on processes or memory), the call returns
 * ZPM_OUT_OF_MEMORY and the song keeps the threads it had; a count outside
 * 1..ZPM_MAX_THREADS is ZPM_INVALID_ARGUMENT. */
#define ZPM_MAX_THREADS 256
ZPM_API int zpm_song_set_threads(zpm_song *song, int32_t threads);

/* Since 1.1 (the version node ZPM_2). */

/* The song's output as a timeline of frames: from the start (the song just
 * opened, or sought with zpm_song_seek_frames / zpm_song_seek_time_ms),
 * every pass the repeat count asks for and the tail after the last one.
 * A pass that repeats lasts from 0 to the song's end; the last one ends
 * with its tail. zpm_song_render_f32/_s16 write this timeline. */

/* The frames per second the song was opened at (0 for NULL). */
ZPM_API int32_t zpm_song_sample_rate(const zpm_song *song);
/* The timeline's length for the current repeat count and tail, in frames
 * and in milliseconds (rounded to the nearest): what a render from its
 * start writes in all. -1 when it never ends (endless repeat); 0 for NULL.
 * With the silence cut on, an upper bound: the tail may end earlier.
 * zpm_song_seek_ms (1.0) starts a new timeline at its position, whose end
 * may lie one frame from this length. */
ZPM_API int64_t zpm_song_duration_frames(const zpm_song *song);
ZPM_API int64_t zpm_song_duration_ms(const zpm_song *song);
/* The timeline's frame that the next render writes (0 for NULL). */
ZPM_API int64_t zpm_song_tell_frames(const zpm_song *song);
/* Renders from a frame (or millisecond) of the timeline next: any pass or
 * the tail. The repeat count set stays whole: passes already played count
 * again. Within the first pass the song is set to that point as
 * zpm_song_seek_ms does (seek_time_ms(m) then renders exactly what
 * zpm_song_seek_ms(m) renders). Later passes and the tail begin with what
 * the passes before them left sounding, so they are reached by rendering
 * the timeline from its start up to there, as fast as rendering goes; the
 * output is then exactly what an uninterrupted render writes from that
 * frame. A position past the end leaves nothing to render.
 * ZPM_INVALID_ARGUMENT for NULL or a negative position. */
ZPM_API int zpm_song_seek_frames(zpm_song *song, int64_t frame);
ZPM_API int zpm_song_seek_time_ms(zpm_song *song, int64_t ms);
/* With on != 0, ends the tail of the last pass early once the output has
 * stayed silent (below -90 dBFS on both sides) for 500 ms after the song's
 * last event, as live playback does: the render stops at the frame that
 * completes the silent span. Off (0) by default. */
ZPM_API int zpm_song_set_silence_cut(zpm_song *song, int on);

#ifdef __cplusplus
}
#endif

#endif /* ZPM_ZPM_H */
