// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The song player's insides, for the player's own sources and white-box
// tests only: front ends use player/player.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/player.h"
#include "format/patch_table.h"
#include "player/song_module.h"
#include "synth/counter_source.h"
#include "synth/synth.h"

namespace zpm {

struct TrackCursor {
    int32_t index;             // events of the track already emitted
    const uint8_t* position;   // next event in the first time plane
    int32_t time;              // tick at which the next event is due
    uint8_t last[2];           // last value of each value plane
};

struct ChannelCursors {
    TrackCursor note, program, bend;
    TrackCursor controller[kControllerTracks];
};

struct Sequencer {
    int32_t play_state;
    int32_t current_time;
    int32_t next_time;         // -1 when nothing is pending
    int32_t global_index;
    int32_t global_time;
    uint64_t tempo_factor;     // microseconds per quarter * (sample_rate / 100), as 44100 Hz plays the tempo
    ChannelCursors cursors[16];
    std::vector<uint8_t> stream;  // the latest tick's event stream
    bool timing_fault;
};

// What the display polls while the output thread renders: published under
// the player's lock at the end of every render request and control
// operation, read without it.
struct PlayerStatus {
    std::atomic<int32_t> is_open{0};
    std::atomic<int32_t> play_state{kStopped};
    std::atomic<int64_t> position_frames{0};
    std::atomic<float> channel_vu[16][2];
};

struct SongPlayer {
    std::vector<uint8_t> image;
    SongModule module;
    PatchTable patches;   // the module's patches, decoded at load
    Sequencer seq;
    std::unique_ptr<SynthInstance> synth;
    int32_t is_open = 0;
    int32_t sample_rate = 0;
    // Frames in 64 bits: a long rest or a long song at 96000 Hz passes 2^31
    // frames where the same song at 44100 Hz does not.
    int64_t position_frames = 0;
    int64_t frames_to_tick = 0;
    uint32_t frame_remainder = 0;
    float fade_volume = 1.0f;
    float fade_step = 0.0f;
    int32_t length_ms = 0;
    double length_frames = 0.0;    // of a whole pass from 0, as the length scan found it
    // Rate used by the next load (44100 for playback; offline renders may choose).
    int32_t rate_setting = 44100;
    std::string load_reason;   // why the last load failed
    // The end-of-song policy: the current pass, its frames so far and the
    // frames it has before it is over (tail included).
    int32_t tail_ms = kDefaultTailMs;
    int32_t repeat = 0;        // passes still to come, -1 endless
    int32_t pass_start_ms = 0;
    // A pass begun at a frame of the output (a frame seek) rather than at a
    // millisecond: its end is then the timeline's end, counted from there.
    int64_t pass_start_frame = -1;
    int64_t pass_frames = 0;
    int64_t pass_end_frames = 0;
    // The output's timeline: every pass from the last play position and the
    // tail. The frame the next render writes, and the passes begun before
    // the current one since then.
    int64_t timeline_frames = 0;
    int32_t passes_done = 0;
    bool cut_silent_tail = false;
    int64_t silent_frames = 0;  // at the end of what was rendered, all below kSilenceLevel
    uint32_t muted_channels = 0;   // bit c: channel c starts no notes
    int32_t threads = 1;
    // The synthesizer's render threads beside the caller's (null for 1).
    std::unique_ptr<WorkerPool> workers;
    PlayerOutput* output = nullptr;
    mutable std::mutex lock;   // also taken by const getters that read the render state
    PlayerStatus status;
};

// Sequencer.
// Rewinds every track to its start (the synthesizer keeps sounding).
void player_rewind(SongPlayer& p);
// Rewinds and re-initialises the synthesizer for the song.
void player_reset(SongPlayer& p);
void player_tick(SongPlayer& p);
// Frames from current_time to next_time at sample_rate; false on a timing
// fault: a gap whose frames at 44100 Hz do not fit an int32, whatever rate
// plays it, so a song loads (or not) alike at every rate.
bool player_frames_until_next(int32_t next_time, int32_t current_time, uint64_t tempo_factor,
                              int32_t tick_divisor, int32_t sample_rate, uint32_t& remainder, int64_t& frames);
// The tempo factor of a tempo event's value at sample_rate.
uint64_t player_tempo_factor(int32_t tempo, int32_t sample_rate);

}  // namespace zpm
