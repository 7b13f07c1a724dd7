/* SPDX-License-Identifier: BSD-3-Clause */
/* SPDX-FileCopyrightText: 2026 The ZPM player authors */

/* Renders a ZPM song into a raw file of 16-bit stereo frames at 44100 Hz
 * (little-endian, left first), the song plus libzpm's 3-second tail:
 *
 *     zpm_render song.zpm song.raw
 *     aplay -f cd song.raw          # or: sox -t raw -r 44100 -e signed -b 16 -c 2 song.raw song.wav
 *
 * Build against an installed libzpm with
 *     cc -std=c99 zpm_render.c $(pkg-config --cflags --libs zpm) -o zpm_render
 */
#include <stdio.h>

#include <zpm/zpm.h>

enum { kRate = 44100, kBlockFrames = 4096 };

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: zpm_render SONG.zpm OUT.raw\n");
        return 1;
    }
    int status;
    char reason[256];
    zpm_song *song = zpm_song_open_file(argv[1], kRate, 0, &status, reason, sizeof reason);
    if (!song) {
        fprintf(stderr, "zpm_render: %s: %s (%s)\n", argv[1], reason, zpm_status_text(status));
        return 2;
    }
    FILE *out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        zpm_song_close(song);
        return 3;
    }
    static int16_t block[2 * kBlockFrames];
    size_t frames, total = 0;
    while ((frames = zpm_song_render_s16(song, block, kBlockFrames)) > 0) {
        /* The samples are in the machine's order, little-endian on the
         * machines this example is meant for. */
        if (fwrite(block, 2 * sizeof block[0], frames, out) != frames) break;
        total += frames;
    }
    int failed = ferror(out);
    if (fclose(out) != 0) failed = 1;
    printf("%s: %d ms, %zu frames written with libzpm %s\n", argv[1], (int)zpm_song_length_ms(song), total,
           zpm_version());
    zpm_song_close(song);
    if (failed) {
        fprintf(stderr, "zpm_render: %s: cannot write the file\n", argv[2]);
        remove(argv[2]);
        return 3;
    }
    return 0;
}
