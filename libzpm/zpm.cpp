// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The C API over the song player. Every entry point catches what the C++
// below may throw (allocation failures): nothing unwinds into C code.
#include "zpm/zpm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "audio/pcm16.h"
#include "format/module_convert.h"
#include "format/song_walk.h"
#include "player/player.h"

#ifndef ZPM_LIBRARY_VERSION
#error "the build defines ZPM_LIBRARY_VERSION"
#endif

// The handle C callers hold. open_with creates it and releases it to the caller only after a
// successful load, and zpm_song_close deletes it. converted_from stays -1 unless load_converted
// succeeded; zpm_song_get_info turns that into the converted flag and a version of 0.
struct zpm_song {
    zpm::PlayerPtr player;
    std::vector<float> scratch;   // float frames on their way to 16 bits
    int converted_from = -1;      // the older version the module was converted from, or -1
};

namespace {

// Requests are split into calls of at most this many frames: the player
// counts frames in 32 bits.
constexpr size_t kMaxCall = size_t{1} << 20;
// Frames per pass of zpm_song_render_s16. There are two samples per frame, so scratch holds 2 *
// 4096 floats and each pass converts at most 8192 samples.
constexpr size_t kS16Block = 4096;
constexpr float kFullScale = 32768.0f;

// The status pointer is optional: a null one is skipped.
void set_status(int* status, int value) {
    if (status) *status = value;
}

// A view, so that a literal reason costs no allocation: the messages of the
// error paths must not throw themselves (out of memory included).
void set_reason(char* reason, size_t reason_size, std::string_view text) {
    // A null or zero-sized buffer gets nothing. Otherwise the text is cut to reason_size - 1 bytes
    // and always terminated: with reason_size 5, "out of memory" becomes "out " and a NUL.
    if (reason == nullptr || reason_size == 0) return;
    const size_t n = std::min(text.size(), reason_size - 1);
    std::memcpy(reason, text.data(), n);
    reason[n] = '\0';
}

// Returns null so that each failing open path can return this call directly.
zpm_song* fail(int* status, char* reason, size_t reason_size, int code, std::string_view why) {
    set_status(status, code);
    set_reason(reason, reason_size, why);
    return nullptr;
}

// The return after the switch covers a value outside the three named results.
int status_of(zpm::LoadResult r) {
    switch (r) {
    case zpm::LoadResult::loaded: return ZPM_OK;
    case zpm::LoadResult::not_loaded: return ZPM_NOT_LOADED;
    case zpm::LoadResult::load_fault: return ZPM_LOAD_FAULT;
    }
    return ZPM_LOAD_FAULT;
}

// Runs body, turning whatever it throws into the given result: nothing may
// unwind into the C caller.
template <typename Result, typename Body>
Result guarded(Result on_failure, Body body) noexcept {
    // Because the function is noexcept, a throw must be caught here; any exception, not only
    // bad_alloc, becomes on_failure.
    try {
        return body();
    } catch (...) {
        return on_failure;
    }
}

// Any other bit is refused in open_with before anything is allocated, so a flag this build does
// not know is never ignored silently.
constexpr uint32_t kKnownOpenFlags = ZPM_OPEN_CONVERT_OLDER;

// A module that faults as it stands may be one of an older sound-bank
// version: converted in memory, it loads as the current layout. The first
// reason stands when the conversion does not load either.
zpm::LoadResult load_converted(zpm_song& song, zpm::LoadResult first) {
    // Only a load fault is retried; not_loaded is returned as it came.
    if (first != zpm::LoadResult::load_fault) return first;
    // The conversion works on the image the player kept from the failed load.
    const std::vector<uint8_t>& image = zpm::player_image(*song.player);
    zpm::ConvertResult older = zpm::convert_module(image.data(), image.size());
    if (older.status != zpm::ConvertStatus::converted) return first;
    // Saved before the second load can overwrite it, and put back if that load fails, so the
    // caller reads why the module as given failed.
    const std::string first_reason = zpm::player_load_reason(*song.player);
    if (zpm::player_load_image(*song.player, std::move(older.bytes)) != zpm::LoadResult::loaded) {
        zpm::player_set_load_reason(*song.player, first_reason);
        return first;
    }
    // Set only here, after the converted image has loaded.
    song.converted_from = older.from_version;
    return zpm::LoadResult::loaded;
}

// Creates the song, lets load() fill it, and starts it at 0.
template <typename Load>
zpm_song* open_with(int32_t sample_rate, uint32_t seed, uint32_t flags, int* status, char* reason,
                    size_t reason_size, Load load) {
    if ((flags & ~kKnownOpenFlags) != 0)
        return fail(status, reason, reason_size, ZPM_INVALID_ARGUMENT, "unknown open flags");
    try {
        // Held in a unique_ptr, so every early return below frees the song; release() hands it
        // over only on success.
        auto song = std::make_unique<zpm_song>();
        song->player = zpm::player_create_seeded(seed);
        // A rate the player refuses is an invalid argument. Building the message can throw
        // bad_alloc, which the handler below catches.
        if (!zpm::player_set_rate(*song->player, sample_rate))
            return fail(status, reason, reason_size, ZPM_INVALID_ARGUMENT,
                        "the sample rate " + std::to_string(sample_rate) + " is outside 44100..96000");
        zpm::LoadResult r = load(*song->player);
        // Conversion is tried only when the caller asked for it.
        if ((flags & ZPM_OPEN_CONVERT_OLDER) != 0) r = load_converted(*song, r);
        if (r != zpm::LoadResult::loaded)
            return fail(status, reason, reason_size, status_of(r), zpm::player_load_reason(*song->player));
        // Starts playback at 0 ms, so a new song renders from its beginning.
        zpm::player_play(*song->player, 0);
        set_status(status, ZPM_OK);
        // On success the reason buffer is cleared, not left with old text.
        set_reason(reason, reason_size, "");
        return song.release();
    } catch (const std::bad_alloc&) {
        return fail(status, reason, reason_size, ZPM_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        return fail(status, reason, reason_size, ZPM_NOT_LOADED, "cannot load the song");
    }
}

}  // namespace

extern "C" {

const char* zpm_version(void) { return ZPM_LIBRARY_VERSION; }

const char* zpm_status_text(int status) {
    switch (status) {
    case ZPM_OK: return "ok";
    case ZPM_NOT_LOADED: return "not loaded";
    case ZPM_LOAD_FAULT: return "load fault";
    case ZPM_INVALID_ARGUMENT: return "invalid argument";
    case ZPM_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown status";
    }
}

zpm_song* zpm_song_open_memory_ex(const void* data, size_t size, int32_t sample_rate, uint32_t seed, uint32_t flags,
                                  int* status, char* reason, size_t reason_size) {
    // Null data with size 0 is allowed: it makes an empty image, and the load decides what that
    // means.
    if (data == nullptr && size > 0)
        return fail(status, reason, reason_size, ZPM_INVALID_ARGUMENT, "no data");
    return open_with(sample_rate, seed, flags, status, reason, reason_size, [&](zpm::SongPlayer& p) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied into a vector, so the player is handed its own image, not the
        // caller's buffer.
        return zpm::player_load_image(p, std::vector<uint8_t>(bytes, bytes + size));
    });
}

zpm_song* zpm_song_open_file_ex(const char* path, int32_t sample_rate, uint32_t seed, uint32_t flags, int* status,
                                char* reason, size_t reason_size) {
    if (path == nullptr) return fail(status, reason, reason_size, ZPM_INVALID_ARGUMENT, "no file name");
    return open_with(sample_rate, seed, flags, status, reason, reason_size,
                     [&](zpm::SongPlayer& p) { return zpm::player_load_file(p, path); });
}

// Passes flags 0, so no conversion of older modules is tried.
zpm_song* zpm_song_open_memory(const void* data, size_t size, int32_t sample_rate, uint32_t seed, int* status,
                               char* reason, size_t reason_size) {
    return zpm_song_open_memory_ex(data, size, sample_rate, seed, 0, status, reason, reason_size);
}

zpm_song* zpm_song_open_file(const char* path, int32_t sample_rate, uint32_t seed, int* status, char* reason,
                             size_t reason_size) {
    return zpm_song_open_file_ex(path, sample_rate, seed, 0, status, reason, reason_size);
}

// Deleting null does nothing; deleting a song destroys its player with it.
void zpm_song_close(zpm_song* song) { delete song; }

// A null song reads as 0 here and in the other getters.
int32_t zpm_song_length_ms(const zpm_song* song) { return song ? zpm::player_length_ms(*song->player) : 0; }

int32_t zpm_song_position_ms(const zpm_song* song) {
    return song ? zpm::player_position_ms(*song->player) : 0;
}

// Seeking restarts playback at ms through player_play. Negative times are refused. A throw during
// the restart gives ZPM_OUT_OF_MEMORY.
int zpm_song_seek_ms(zpm_song* song, int32_t ms) {
    if (song == nullptr || ms < 0) return ZPM_INVALID_ARGUMENT;
    return guarded(ZPM_OUT_OF_MEMORY, [&] {
        zpm::player_play(*song->player, ms);
        return ZPM_OK;
    });
}

// -1 is the lowest count accepted; anything below it is refused.
int zpm_song_set_repeat(zpm_song* song, int32_t count) {
    if (song == nullptr || count < -1) return ZPM_INVALID_ARGUMENT;
    zpm::player_set_repeat(*song->player, count);
    return ZPM_OK;
}

int zpm_song_set_tail_ms(zpm_song* song, int32_t ms) {
    if (song == nullptr || ms < 0) return ZPM_INVALID_ARGUMENT;
    zpm::player_set_tail_ms(*song->player, ms);
    return ZPM_OK;
}

// Renders in calls of at most kMaxCall frames, moving out on by two floats per frame. It stops
// early when the player returns fewer frames than asked. For 3,000,000 frames the calls are
// 1,048,576, 1,048,576 and 902,848. The result counts the frames written, which may be fewer than
// requested.
size_t zpm_song_render_f32(zpm_song* song, float* out, size_t frames) {
    if (song == nullptr || out == nullptr) return 0;
    size_t done = 0;
    try {
        while (done < frames) {
            // The cast cannot overflow because n is at most kMaxCall.
            const auto n = static_cast<int32_t>(std::min(frames - done, kMaxCall));
            const int32_t got = zpm::player_render_to_end(*song->player, out + 2 * done, n);
            done += static_cast<size_t>(got);
            if (got < n) break;
        }
    } catch (...) {
        // What was written stays counted; nothing unwinds into C.
    }
    return done;
}

// Renders up to 4096 frames into scratch, then converts 2 * got samples into out, and repeats. For
// 10,000 frames the passes are 4096, 4096 and 1808. A short pass ends the loop.
size_t zpm_song_render_s16(zpm_song* song, int16_t* out, size_t frames) {
    if (song == nullptr || out == nullptr) return 0;
    size_t done = 0;
    try {
        // Scratch is grown on the first call and reused after that. If the resize throws, the call
        // returns 0.
        if (song->scratch.size() < 2 * kS16Block) song->scratch.resize(2 * kS16Block);
        while (done < frames) {
            const auto n = static_cast<int32_t>(std::min(frames - done, kS16Block));
            const int32_t got = zpm::player_render_to_end(*song->player, song->scratch.data(), n);
            int16_t* dst = out + 2 * done;
            for (int32_t i = 0; i < 2 * got; ++i)
                dst[i] = zpm::to_pcm16(song->scratch[static_cast<size_t>(i)], kFullScale);
            done += static_cast<size_t>(got);
            if (got < n) break;
        }
    } catch (...) {
        // What was written stays counted; nothing unwinds into C.
    }
    return done;
}

// Channels run from 0 to ZPM_CHANNELS - 1. Any nonzero muted value mutes.
int zpm_song_set_channel_mute(zpm_song* song, int32_t channel, int muted) {
    if (song == nullptr || channel < 0 || channel >= ZPM_CHANNELS) return ZPM_INVALID_ARGUMENT;
    zpm::player_set_channel_mute(*song->player, channel, muted != 0);
    return ZPM_OK;
}

// Either array may be null and is then skipped. channel_levels needs 2 * ZPM_CHANNELS floats, one
// pair per channel. The main pair is zeroed first.
int zpm_song_levels(const zpm_song* song, float* main_levels, float* channel_levels) {
    if (song == nullptr) return ZPM_INVALID_ARGUMENT;
    if (main_levels) {
        main_levels[0] = main_levels[1] = 0.0f;
        zpm::player_get_main_vu(*song->player, &main_levels[0], &main_levels[1]);
    }
    if (channel_levels)
        for (int c = 0; c < ZPM_CHANNELS; ++c)
            zpm::player_get_channel_vu(*song->player, c, &channel_levels[2 * c], &channel_levels[2 * c + 1]);
    return ZPM_OK;
}

int zpm_song_get_info(const zpm_song* song, zpm_song_info* info) {
    if (song == nullptr || info == nullptr) return ZPM_INVALID_ARGUMENT;
    // Cleared first, so when the facts cannot be read the caller still gets zeros, not stale data.
    std::memset(info, 0, sizeof *info);
    zpm::SongFacts f;
    if (!zpm::player_song_facts(*song->player, f)) return ZPM_INVALID_ARGUMENT;
    info->length_ms = f.length_ms;
    info->time_division = f.time_division;
    info->max_time = f.max_time;
    info->tempo_events = f.tempo_events;
    info->patch_count = f.patch_count;
    info->channels_used = f.channels_used;
    info->note_count = f.note_count;
    info->text_count = f.text_count;
    info->struck_notes = f.struck_notes;
    info->converted = song->converted_from >= 0 ? 1 : 0;
    info->converted_from = std::max(0, song->converted_from);
    for (int c = 0; c < ZPM_CHANNELS; ++c) {
        info->channel_notes[c] = f.channels[c].notes;
        info->channel_programs[c] = f.channels[c].programs;
        info->channel_controllers[c] = f.channels[c].controllers;
        info->channel_bends[c] = f.channels[c].bends;
    }
    return ZPM_OK;
}

// struck needs ZPM_CHANNELS entries, one per channel.
int zpm_song_get_struck_notes(const zpm_song* song, int32_t* struck) {
    if (song == nullptr || struck == nullptr) return ZPM_INVALID_ARGUMENT;
    zpm::SongFacts f;
    if (!zpm::player_song_facts(*song->player, f)) return ZPM_INVALID_ARGUMENT;
    for (int c = 0; c < ZPM_CHANNELS; ++c) struck[c] = f.channels[c].struck;
    return ZPM_OK;
}

// The static_assert keeps the public probe size equal to the head size the checker reads. The
// result is always 1 or 0.
int zpm_probe(const void* head, size_t size, uint64_t file_size) {
    static_assert(ZPM_PROBE_BYTES == zpm::kSongHeadSize);
    return zpm::song_head_plausible(static_cast<const uint8_t*>(head), size, file_size) ? 1 : 0;
}

// A null song gives a null pointer.
const char* zpm_song_text(const zpm_song* song, int32_t index) {
    return song ? zpm::player_song_text(*song->player, index) : nullptr;
}

// Accepts 1 to ZPM_MAX_THREADS threads. A refusal from the player and a throw both give
// ZPM_OUT_OF_MEMORY.
int zpm_song_set_threads(zpm_song* song, int32_t threads) {
    static_assert(ZPM_MAX_THREADS == zpm::kMaxThreads);
    if (song == nullptr || threads < 1 || threads > ZPM_MAX_THREADS) return ZPM_INVALID_ARGUMENT;
    return guarded(ZPM_OUT_OF_MEMORY, [&] {
        return zpm::player_set_threads(*song->player, threads) ? ZPM_OK : ZPM_OUT_OF_MEMORY;
    });
}

int32_t zpm_song_sample_rate(const zpm_song* song) { return song ? zpm::player_rate(*song->player) : 0; }

int64_t zpm_song_duration_frames(const zpm_song* song) {
    return song ? zpm::player_duration_frames(*song->player) : 0;
}

int64_t zpm_song_duration_ms(const zpm_song* song) {
    if (song == nullptr) return 0;
    const int64_t frames = zpm::player_duration_frames(*song->player);
    if (frames < 0) return -1;
    // The duration in frames is converted to milliseconds and rounded to the nearest value: 44,100
    // frames at 48,000 Hz is 918.75 ms, returned as 919.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(frames) * 1000.0 / zpm::player_rate(*song->player)));
}

int64_t zpm_song_tell_frames(const zpm_song* song) { return song ? zpm::player_tell_frames(*song->player) : 0; }

// Negative frames are refused here; a frame the player rejects gives ZPM_INVALID_ARGUMENT.
int zpm_song_seek_frames(zpm_song* song, int64_t frame) {
    if (song == nullptr || frame < 0) return ZPM_INVALID_ARGUMENT;
    return guarded(ZPM_OUT_OF_MEMORY, [&] {
        return zpm::player_seek_frames(*song->player, frame) ? ZPM_OK : ZPM_INVALID_ARGUMENT;
    });
}

// Works like zpm_song_seek_frames, but takes its position in milliseconds.
int zpm_song_seek_time_ms(zpm_song* song, int64_t ms) {
    if (song == nullptr || ms < 0) return ZPM_INVALID_ARGUMENT;
    return guarded(ZPM_OUT_OF_MEMORY, [&] {
        return zpm::player_seek_time_ms(*song->player, ms) ? ZPM_OK : ZPM_INVALID_ARGUMENT;
    });
}

// Any nonzero value turns the cut on.
int zpm_song_set_silence_cut(zpm_song* song, int on) {
    if (song == nullptr) return ZPM_INVALID_ARGUMENT;
    zpm::player_set_silent_tail_cut(*song->player, on != 0);
    return ZPM_OK;
}

}  // extern "C"
