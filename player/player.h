// The song player: loads a ZPM file, measures it, sequences its tracks into
// the synthesizer and renders audio for the sound output (or a file).
//
// Threads: every operation but player_render runs on the application's
// thread; player_render runs on the output thread. The player's lock keeps
// them apart, so a control operation never resets or fast-forwards the
// synthesizer while a render is in progress. The getters (playing state,
// position, levels) read a published status and never wait for a render.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/song_module.h"
#include "synth/counter_source.h"
#include "synth/synth.h"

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
    int32_t tempo_factor;      // microseconds per quarter * (sample_rate / 100)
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
    std::atomic<int32_t> position_frames{0};
    std::atomic<float> channel_vu[16][2];
};

struct SongPlayer {
    std::vector<uint8_t> image;
    SongModule module;
    Sequencer seq;
    std::unique_ptr<SynthInstance> synth;
    int32_t is_open = 0;
    int32_t sample_rate = 0;
    int32_t position_frames = 0;
    int32_t frames_to_tick = 0;
    uint32_t frame_remainder = 0;
    float fade_volume = 1.0f;
    float fade_step = 0.0f;
    int32_t length_ms = 0;
    // Rate used by the next load (44100 for playback; offline renders may choose).
    int32_t rate_setting = 44100;
    std::string load_reason;   // why the last load failed
    PlayerOutput* output = nullptr;
    std::mutex lock;
    PlayerStatus status;
};

// A player whose sample-and-hold counter is the processor's time stamp.
std::unique_ptr<SongPlayer> player_create();
// A player whose counter returns seed + 0x9E3779B9 * k at its k-th read, so
// that renders are reproducible.
std::unique_ptr<SongPlayer> player_create_seeded(uint32_t seed);

// Attaches the sound output opened by later loads (nullptr: none).
void player_set_output(SongPlayer& p, PlayerOutput* output);

LoadResult player_load_file(SongPlayer& p, const std::string& path);
// Takes the image over and runs the load sequence on it.
LoadResult player_load_image(SongPlayer& p, std::vector<uint8_t> image);
void player_play(SongPlayer& p, int32_t ms);
void player_stop(SongPlayer& p, int32_t fade_ms);
void player_close(SongPlayer& p);
bool player_is_playing(const SongPlayer& p);
int32_t player_position_ms(const SongPlayer& p);
int32_t player_length_ms(const SongPlayer& p);
void player_set_volume(SongPlayer& p, float volume);
void player_get_channel_vu(const SongPlayer& p, int channel, float* left, float* right);
void player_get_main_vu(const SongPlayer& p, float* left, float* right);
// The render callback: userdata is the SongPlayer.
void player_render(void* userdata, float* buffer, int32_t frames);

// Sequencer.
void player_reset(SongPlayer& p);
void player_tick(SongPlayer& p);
// Frames from current_time to next_time; false on a timing fault.
bool player_frames_until_next(int32_t next_time, int32_t current_time, int32_t tempo_factor,
                              int32_t tick_divisor, uint32_t& remainder, int32_t& frames);

}  // namespace zpm
