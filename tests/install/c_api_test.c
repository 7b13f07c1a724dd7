/* SPDX-License-Identifier: BSD-3-Clause */
/* SPDX-FileCopyrightText: 2026 The ZPM player authors */

/* The installed libzpm as a C program uses it: compiled as C99 with the
 * flags pkg-config gives. Renders are compared with the files the installed
 * zpmplay wrote for the same song.
 *
 *   c_api_test SONG.zpm REF_S16.wav REF_F32_START.wav START_MS
 *
 * REF_S16.wav:       zpmplay render SONG.zpm --format s16
 * REF_F32_START.wav: zpmplay render SONG.zpm --format f32 --start START_MS
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zpm/zpm.h>

/* Count of failed checks; CHECK adds to it and main turns any nonzero count into exit status 1, so
   one failure does not hide the checks after it. */
static int failures = 0;

/* A failed condition is reported with file, line, the condition's source text and a printf-style
   message, then the run goes on. The do/while(0) makes the macro a single statement, so it stays
   correct after an unbraced if. */
#define CHECK(cond, ...)                                          \
    do {                                                          \
        if (!(cond)) {                                            \
            fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                         \
            fputc('\n', stderr);                                  \
            ++failures;                                           \
        }                                                         \
    } while (0)

/* Heap bytes owned by whoever receives the Buffer, and the count of valid bytes. The pointer can
   be non-null while size is 0, so callers free it whatever the size. */
typedef struct {
    unsigned char *bytes;
    size_t size;
} Buffer;

/* Reads a whole file by seeking to its end for the size. A file that cannot be opened gives {NULL,
   0}. An empty file or a short read still allocates (at least 1 byte), but size stays 0, so both
   look empty to callers. */
static Buffer read_file(const char *path) {
    Buffer b = {NULL, 0};
    FILE *f = fopen(path, "rb");
    if (!f) return b;
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    b.bytes = malloc(n > 0 ? (size_t)n : 1);
    if (b.bytes && n > 0 && fread(b.bytes, 1, (size_t)n, f) == (size_t)n) b.size = (size_t)n;
    fclose(f);
    return b;
}

/* RIFF stores sizes little-endian; assembling them byte by byte gives the same value on any host,
   e.g. bytes 10 00 00 00 give 16. */
static uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The samples of a WAV file: the bytes of its data chunk. */
static Buffer wav_data(const char *path) {
    /* If the file cannot be read, bytes is NULL and the loop below never runs, so the result is
       empty. */
    Buffer file = read_file(path), data = {NULL, 0};
    /* Skips the 12-byte RIFF header ("RIFF", a 4-byte size, "WAVE"); chunk headers start after it. */
    size_t pos = 12;
    /* Each chunk header is an 8-byte id and size; the loop stops when no whole header is left. */
    while (file.bytes && pos + 8 <= file.size) {
        const uint32_t size = le32(file.bytes + pos + 4);
        /* A data chunk is taken only if it fits inside the file; a truncated one is stepped over,
           which moves pos past the end and ends the loop with an empty result. */
        if (memcmp(file.bytes + pos, "data", 4) == 0 && pos + 8 + size <= file.size) {
            data.bytes = malloc(size ? size : 1);
            memcpy(data.bytes, file.bytes + pos + 8, size);
            data.size = size;
            break;
        }
        /* Chunks are padded to an even length, so a 17-byte chunk occupies 8 + 17 + 1 = 26 bytes
           before the next header. */
        pos += 8 + size + (size & 1);
    }
    free(file.bytes);
    return data;
}

/* Every song in this program is opened at 44100 Hz; a failure is counted and NULL is returned for
   the caller to test. */
static zpm_song *open_song(const char *path, uint32_t seed) {
    int status = -1;
    char reason[256];
    zpm_song *s = zpm_song_open_file(path, 44100, seed, &status, reason, sizeof reason);
    CHECK(s != NULL && status == ZPM_OK, "%s: %s", path, reason);
    return s;
}

/* Renders to the end in requests of `request` frames; 16-bit or float. */
static Buffer render_all(zpm_song *s, size_t request, int as_float) {
    /* Frames are appended to one growing buffer until a request comes back short. */
    Buffer out = {NULL, 0};
    /* A frame is stereo: 4 bytes in 16-bit, 8 bytes in float. */
    const size_t frame_bytes = as_float ? 2 * sizeof(float) : 2 * sizeof(int16_t);
    size_t capacity = 0;
    for (;;) {
        /* Room for one full request is ensured before each call, growing to twice the old capacity
           plus one request. With 1000-frame s16 requests: 0 becomes 4000 bytes, then 12000 once
           4000 are used. */
        if (capacity - out.size < request * frame_bytes) {
            capacity = 2 * capacity + request * frame_bytes;
            out.bytes = realloc(out.bytes, capacity);
        }
        /* out.bytes is unsigned char, so the offset counts bytes. */
        void *at = out.bytes + out.size;
        const size_t n = as_float ? zpm_song_render_f32(s, at, request) : zpm_song_render_s16(s, at, request);
        out.size += n * frame_bytes;
        /* Only the end gives fewer frames than asked; if the song ends exactly on a request
           boundary, the last call returns 0 and adds nothing. */
        if (n < request) break;
    }
    return out;
}

/* Equal only if both the sizes and every byte match. */
static int same(Buffer a, Buffer b) { return a.size == b.size && memcmp(a.bytes, b.bytes, a.size) == 0; }

/* Input and output of one render thread; main reads result only after pthread_join. */
typedef struct {
    const char *path;
    Buffer result;
} Job;

/* Each thread opens its own song with seed 0, as the reference open does, and writes only its own
   Job, so the threads share nothing but the path string. */
static void *render_job(void *arg) {
    Job *job = arg;
    zpm_song *s = open_song(job->path, 0);
    if (s) job->result = render_all(s, 1000, 0);
    /* Reached with NULL too when the open failed; main checks near its end that close accepts
       NULL. */
    zpm_song_close(s);
    return NULL;
}

/* Arguments are in the order of the usage line; any other count exits with 2 before anything is
   checked. */
int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: c_api_test SONG.zpm REF_S16.wav REF_F32_START.wav START_MS\n");
        return 2;
    }
    const char *song_path = argv[1];
    const int32_t start_ms = (int32_t)atoi(argv[4]);
    /* Only the data chunks are kept, and they are compared byte for byte with render output. */
    const Buffer ref_s16 = wav_data(argv[2]), ref_f32 = wav_data(argv[3]);
    CHECK(ref_s16.size > 0 && ref_f32.size > 0, "reference files");
    CHECK(strcmp(zpm_version(), "1.1.0") == 0, "version %s", zpm_version());

    /* From a fresh open: what zpmplay render writes, then the end. */
    zpm_song *s = open_song(song_path, 0);
    /* Without the song, none of the later comparisons can run. */
    if (!s) return 1;
    /* A fresh song rendered to its end in 1000-frame requests must be exactly REF_S16's samples. */
    Buffer pcm = render_all(s, 1000, 0);
    CHECK(same(pcm, ref_s16), "s16 render differs from zpmplay render (%zu and %zu bytes)", pcm.size, ref_s16.size);
    int16_t after[4];
    /* Once the song is over, a 2-frame request (4 int16 values) returns 0. */
    CHECK(zpm_song_render_s16(s, after, 2) == 0, "a song that is over renders nothing");

    /* After a seek: zpmplay render --start. */
    CHECK(zpm_song_seek_ms(s, start_ms) == ZPM_OK, "seek");
    Buffer floats = render_all(s, 4096, 1);
    CHECK(same(floats, ref_f32), "f32 render from %d ms differs (%zu and %zu bytes)", (int)start_ms, floats.size,
          ref_f32.size);
    free(floats.bytes);

    /* Repeats: each adds a pass of the song's length (to within a
     * millisecond of the rounded length); -1 goes on until set back. */
    const size_t once = pcm.size / 4;
    /* Song length in frames at 44.1 frames per millisecond, e.g. 1000 ms gives 44100. */
    const double pass = zpm_song_length_ms(s) * 44.1;
    for (int32_t repeat = 1; repeat <= 2; ++repeat) {
        zpm_song *r = open_song(song_path, 0);
        CHECK(zpm_song_set_repeat(r, repeat) == ZPM_OK, "set repeat");
        Buffer out = render_all(r, 4096, 0);
        /* The excess over one render plus repeat passes must stay within ±45 frames per repeat,
           about a millisecond each; for 2 repeats that is between -90 and 90. */
        const double extra = (double)(out.size / 4) - (double)once - repeat * pass;
        CHECK(extra > -45.0 * repeat && extra < 45.0 * repeat, "%d repeats: %zu frames, one pass %zu", (int)repeat,
              out.size / 4, once);
        /* The comparison stops 100 frames before the pass's computed end, so the millisecond
           tolerance above cannot move the compared region past the boundary. */
        CHECK(memcmp(out.bytes, pcm.bytes, (size_t)(pass - 100) * 4) == 0, "the first pass is the song");
        free(out.bytes);
        zpm_song_close(r);
    }
    zpm_song *forever = open_song(song_path, 0);
    /* -1 repeats without end, and a zero tail removes the tail. */
    zpm_song_set_repeat(forever, -1);
    zpm_song_set_tail_ms(forever, 0);
    /* One second of stereo s16 (176400 bytes) is static, which keeps it off the stack. */
    static int16_t block[2 * 44100];
    /* For a 1000 ms song, pass is 44100, so calls = 3 * (1 + 2) = 9 one-second requests, more than
       three passes. */
    const size_t calls = 3 * ((size_t)pass / 44100 + 2);   /* three passes and more */
    size_t total = 0;
    for (size_t k = 0; k < calls; ++k) total += zpm_song_render_s16(forever, block, 44100);
    /* Every call must return the full 44100 frames; any short call makes total smaller. */
    CHECK(total == calls * 44100, "endless repeat keeps rendering (%zu frames)", total);
    zpm_song_close(forever);

    /* Load failures: status and a one-line reason. */
    int status = -1;
    char reason[128];
    CHECK(zpm_song_open_file("/nonexistent/x.zpm", 44100, 0, &status, reason, sizeof reason) == NULL, "missing");
    CHECK(status == ZPM_NOT_LOADED && strstr(reason, "cannot open") != NULL, "missing: %d %s", status, reason);
    CHECK(zpm_song_open_memory("", 0, 44100, 0, &status, reason, sizeof reason) == NULL, "empty");
    CHECK(status == ZPM_NOT_LOADED && reason[0] != '\0', "empty: %d %s", status, reason);
    /* The song file is read whole so that half of it can be offered from memory; a cut image is a
       load fault, not "not loaded". */
    const Buffer image = read_file(song_path);
    CHECK(zpm_song_open_memory(image.bytes, image.size / 2, 44100, 0, &status, reason, sizeof reason) == NULL,
          "half a file");
    CHECK(status == ZPM_LOAD_FAULT && reason[0] != '\0', "half a file: %d %s", status, reason);
    /* The bytes are valid, so only the 22050 Hz rate causes the refusal. */
    CHECK(zpm_song_open_memory(image.bytes, image.size, 22050, 0, &status, reason, sizeof reason) == NULL, "rate");
    CHECK(status == ZPM_INVALID_ARGUMENT, "rate: %d %s", status, reason);
    /* This checks the reason from the rate failure, the last open made. */
    CHECK(strchr(reason, '\n') == NULL, "one line");
    CHECK(strcmp(zpm_status_text(ZPM_LOAD_FAULT), "load fault") == 0, "status text");

    /* Two songs on two threads render what one renders alone. */
    Job jobs[2] = {{song_path, {NULL, 0}}, {song_path, {NULL, 0}}};
    pthread_t threads[2];
    for (int k = 0; k < 2; ++k) pthread_create(&threads[k], NULL, render_job, &jobs[k]);
    for (int k = 0; k < 2; ++k) pthread_join(threads[k], NULL);
    for (int k = 0; k < 2; ++k) {
        /* Concurrent renders must not change a single byte of either output. */
        CHECK(same(jobs[k].result, ref_s16), "thread %d", k);
        free(jobs[k].result.bytes);
    }

    /* 1.1: the timeline's length is what a render writes, and a seek past
     * the first pass continues as the uninterrupted render does. */
    zpm_song *t = zpm_song_open_file_ex(song_path, 44100, 0, ZPM_OPEN_CONVERT_OLDER, &status, reason, sizeof reason);
    CHECK(t != NULL, "open_file_ex: %s", reason);
    if (t) {
        CHECK(zpm_song_sample_rate(t) == 44100, "sample rate");
        /* One repeat makes the timeline two passes and then the tail. */
        zpm_song_set_repeat(t, 1);
        /* Read before rendering; it must still equal the number of frames the render writes. */
        const int64_t duration = zpm_song_duration_frames(t);
        Buffer twice = render_all(t, 4096, 0);
        CHECK(duration == (int64_t)(twice.size / 4), "duration %lld, rendered %zu", (long long)duration,
              twice.size / 4);
        /* After the whole render, the position is at the end of the timeline. */
        CHECK(zpm_song_tell_frames(t) == duration, "tell at the end");
        /* The duration covers a second pass, so it exceeds the length of one. */
        CHECK(zpm_song_duration_ms(t) > zpm_song_length_ms(t), "duration in ms");
        /* A frame 4410 frames (100 ms) past the end of the first pass. */
        const int64_t into_pass_2 = (int64_t)pass + 4410;
        CHECK(zpm_song_seek_frames(t, into_pass_2) == ZPM_OK, "seek_frames");
        Buffer rest = render_all(t, 4096, 0);
        /* The rest must be exactly the part of the uninterrupted render that starts at that frame,
           both in size and in bytes. */
        CHECK(rest.size == twice.size - (size_t)into_pass_2 * 4 &&
                  memcmp(rest.bytes, twice.bytes + (size_t)into_pass_2 * 4, rest.size) == 0,
              "a seek into pass 2 renders what the whole render has there");
        CHECK(zpm_song_seek_time_ms(t, 0) == ZPM_OK && zpm_song_set_silence_cut(t, 1) == ZPM_OK, "seek_time_ms");
        zpm_song_info ti;
        /* A file already in the current format reports no conversion, even with the flag set. */
        CHECK(zpm_song_get_info(t, &ti) == ZPM_OK && ti.converted == 0 && ti.converted_from == 0, "not converted");
        free(rest.bytes);
        free(twice.bytes);
        zpm_song_close(t);
    }

    zpm_song_info info;
    /* The first song, already rendered, seeked and rendered again, still reports the same length
       in its info as it does directly. */
    CHECK(zpm_song_get_info(s, &info) == ZPM_OK && info.length_ms == zpm_song_length_ms(s), "info");
    zpm_song_close(s);
    zpm_song_close(NULL);
    free(pcm.bytes);
    free(image.bytes);
    free(ref_s16.bytes);
    free(ref_f32.bytes);
    if (failures) fprintf(stderr, "%d checks failed\n", failures);
    /* The exit status is 1 if any check failed and 0 if none did. */
    return failures ? 1 : 0;
}
