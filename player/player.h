// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The song player: loads a ZPM file, measures it, sequences its tracks into
// the synthesizer and renders audio for the sound output (or a file).
//
// A SongPlayer is opaque: front ends hold it through PlayerPtr and use only
// the operations below, so its insides can change without touching them.
//
// Threads: every operation but player_render runs on the application's
// thread; player_render runs on the output thread. The player's lock keeps
// them apart, so a control operation never resets or fast-forwards the
// synthesizer while a render is in progress. The getters (playing state,
// position, levels) read a published status and never wait for a render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/song_module.h"
#include "synth/rate_constants.h"

namespace zpm {

enum PlayState : int32_t { kStopped = 0, kEnded = 1, kPlaying = 2 };

using RenderCallback = void (*)(void* userdata, float* buffer, int32_t frames);

// The sound device as the player sees it: opened after a load with
// player_render as the callback, closed with the song. Offline rendering
// runs without one.
class PlayerOutput {
public:
    virtual ~PlayerOutput() = default;
    // Starts calling callback(userdata, ...) from the output's own thread.
    virtual bool open(RenderCallback callback, void* userdata) = 0;
    // Stops the thread; never called while the player's lock is held.
    virtual void close() = 0;
    virtual void set_volume(float volume) = 0;
};

struct SongPlayer;
struct SongPlayerDelete {
    void operator()(SongPlayer* p) const noexcept;
};
using PlayerPtr = std::unique_ptr<SongPlayer, SongPlayerDelete>;

// The end of a song: after the sequencer's last event the sound goes on for
// a tail of releases and effects, kDefaultTailMs unless set otherwise. Live
// playback may cut the tail short once the output has stayed below
// kSilenceLevel (-90 dBFS) for kSilentTailMs.
inline constexpr int32_t kDefaultTailMs = 3000;
inline constexpr int32_t kSilentTailMs = 500;
inline constexpr float kSilenceLevel = 3.16227766e-05f;

// A player whose sample-and-hold counter is the processor's time stamp.
PlayerPtr player_create();
// A player whose counter returns seed + 0x9E3779B9 * k at its k-th read, so
// that renders are reproducible.
PlayerPtr player_create_seeded(uint32_t seed);

// Attaches the sound output opened by later loads (nullptr: none).
void player_set_output(SongPlayer& p, PlayerOutput* output);
// Sample rate of the next load, kMinSampleRate..kMaxSampleRate (44100 until
// set); false, and nothing changed, for any other rate.
bool player_set_rate(SongPlayer& p, int32_t rate);
int32_t player_rate(const SongPlayer& p);

LoadResult player_load_file(SongPlayer& p, const std::string& path);
// Takes the image over and runs the load sequence on it.
LoadResult player_load_image(SongPlayer& p, std::vector<uint8_t> image);
// Whether a module that faults as it stands was written for an older
// sound-bank version, which the converter rewrites: that version (0..5),
// or -1 for a current module or one that is damaged or has no patches.
int player_older_module_version(const uint8_t* image, size_t size);

// Why the last load failed, in one line (empty after a successful load).
const std::string& player_load_reason(const SongPlayer& p);
// Replaces that reason: a caller that tried the image another way (converted)
// keeps the first reason.
void player_set_load_reason(SongPlayer& p, std::string reason);
// The image of the last load (also of a failed one, for a second try).
const std::vector<uint8_t>& player_image(const SongPlayer& p);
void player_play(SongPlayer& p, int32_t ms);
void player_stop(SongPlayer& p, int32_t fade_ms);
void player_close(SongPlayer& p);
bool player_is_open(const SongPlayer& p);
bool player_is_playing(const SongPlayer& p);
// The sequencer has passed the song's last event (its tail may still sound).
bool player_has_ended(const SongPlayer& p);
int32_t player_position_ms(const SongPlayer& p);
int32_t player_length_ms(const SongPlayer& p);
void player_set_volume(SongPlayer& p, float volume);
void player_get_channel_vu(const SongPlayer& p, int channel, float* left, float* right);
// Adds the main levels to *left and *right.
void player_get_main_vu(const SongPlayer& p, float* left, float* right);
// The render callback: userdata is the SongPlayer. Always fills the buffer.
void player_render(void* userdata, float* buffer, int32_t frames);

// The end-of-song policy. A pass runs from a play position to the song's
// end plus the tail; the song is over when its last pass is. Offline, the
// frames of a pass are (length - start) ms plus the tail, at the rate,
// rounded once to the nearest frame.
void player_set_tail_ms(SongPlayer& p, int32_t ms);
int32_t player_tail_ms(const SongPlayer& p);
// Live playback: the tail also ends once the output has stayed silent for
// kSilentTailMs after the song's last event.
void player_set_silent_tail_cut(SongPlayer& p, bool on);
// More passes from 0 after this one: 0 none (the default), -1 endless. A new
// pass starts at the song's end, without a tail; the tail follows the last.
void player_set_repeat(SongPlayer& p, int32_t count);
int32_t player_repeat(const SongPlayer& p);
// True once the song with its repeats and tail is over.
bool player_song_over(const SongPlayer& p);
// Renders like player_render but stops where the song is over: returns the
// frames written, fewer than asked only at the end (then 0 from there on).
int32_t player_render_to_end(SongPlayer& p, float* buffer, int32_t frames);

// The output's timeline: every pass from the last play position (or the
// start) and the tail after the last, as player_render_to_end writes it.
// Its frames for the current repeat count and tail: the passes that repeat
// run to the song's end, the last one to the end of its tail; -1 when it
// never ends. An upper bound while the silent tail cut is on.
int64_t player_duration_frames(const SongPlayer& p);
// The timeline's frame that the next render writes.
int64_t player_tell_frames(const SongPlayer& p);
// Plays from a frame of the timeline, keeping its repeat count (the passes
// begun since its start count again). Within the first pass the sequencer
// fast-forwards to the frame, as player_play does to a millisecond; later
// passes and the tail are reached by rendering up to the frame from the
// start, so that they sound as they do in an uninterrupted render. false
// for a negative frame or no open song.
bool player_seek_frames(SongPlayer& p, int64_t frame);
// The same for a millisecond: within the first pass exactly player_play(ms).
bool player_seek_time_ms(SongPlayer& p, int64_t ms);

// Mutes or sounds channel 0..15: a muted channel starts no notes (notes
// already sounding end as the song says).
void player_set_channel_mute(SongPlayer& p, int channel, bool muted);
bool player_channel_muted(const SongPlayer& p, int channel);
// Worker threads the engine may use for this song (1: render on the
// caller's thread), at most kMaxThreads. Stored for the engine; rendering is
// the same for any count. false, and the threads stay as they were, when
// the count is above kMaxThreads or the system cannot start that many.
inline constexpr int32_t kMaxThreads = 256;
bool player_set_threads(SongPlayer& p, int32_t threads);
int32_t player_threads(const SongPlayer& p);

// What the open song holds, for tools that describe it.
struct SongChannelFacts {
    int32_t notes, programs, controllers, bends;   // events; tracks of a channel without notes count 0
    int32_t struck;                                 // notes struck: note events that are not releases
};
struct SongFacts {
    int32_t length_ms;
    int32_t time_division;     // ticks per quarter note
    int32_t max_time;          // the last tick the song plays
    int32_t tempo_events;
    int32_t patch_count;       // entries of the patch map
    int32_t channels_used;     // channels with notes
    int32_t note_count;        // note events of all channels
    int32_t struck_notes;      // notes struck in all channels
    int32_t text_count;        // speech texts
    SongChannelFacts channels[16];
};
// false when no song is open.
bool player_song_facts(const SongPlayer& p, SongFacts& facts);
// Speech text 0..255 of the open song, nullptr when there is none.
const char* player_song_text(const SongPlayer& p, int index);

}  // namespace zpm
