// The synthesizer: 64 voices on 16 channels with their effects, the global
// effects and the speech synthesizer, in one record. Events arrive as MIDI-like
// byte streams; audio leaves in control frames of frame_length samples (128 at
// 44100 Hz), handed out in any portion by synth_render.
//
// One instance is not re-entrant: one operation at a time. Separate instances
// share nothing and may run on separate threads, at separate sample rates.
#pragma once

#include <cstdint>

#include "format/patch_layout.h"
#include "format/patch_map.h"
#include "synth/channel.h"
#include "synth/counter_source.h"
#include "synth/global_fx.h"
#include "synth/rate_constants.h"
#include "synth/speech/speech.h"
#include "synth/units/compressor.h"
#include "synth/units/dc_filter.h"
#include "synth/units/mod_delay.h"
#include "synth/voice.h"
#include "synth/worker_pool.h"

namespace zpm {

inline constexpr int kVoiceCount = 64;
inline constexpr int kChannelCount = 16;
inline constexpr int kSpeechChannel = 15;
inline constexpr int kMaxFrameLength = 280;     // capacity of every mix buffer
inline constexpr int kStereoDelayLineLength = 32768;

// Event stream bytes.
inline constexpr uint8_t kStreamEnd = 0xFD;
inline constexpr uint8_t kStreamReset = 0xFF;

struct ChannelControls {
    uint8_t program;
    uint8_t controller[8];  // [1..7] used; controller 7 starts at 127
};

// Its delay lines are attached by pointer into the record itself, so a copy
// would render through the original's lines: instances are never copied.
struct SynthInstance {
    SynthInstance() = default;
    SynthInstance(const SynthInstance&) = delete;
    SynthInstance& operator=(const SynthInstance&) = delete;

    const uint8_t* patch_map;
    int32_t patch_entries;      // offsets in the map's table (first offset / 4)
    int32_t running_status;
    uint32_t note_counter;
    int32_t sample_rate;
    RateConstants rc;
    int32_t voice_channel[kVoiceCount];   // -1 when free
    uint32_t voice_stamp[kVoiceCount];
    int32_t last_voice[kChannelCount];
    int32_t frame_remainder;
    ChannelControls controls[kChannelCount];
    float voice_params[kVoiceCount][kVoiceParamCount];
    SynthVoice voices[kVoiceCount];
    // What each voice's units were last set from, so that a frame converts
    // only the parameters that moved (not valid after an init or a note-on).
    float voice_applied[kVoiceCount][kVoiceParamCount];
    // Each channel's patch bytes as stored parameter values, converted again
    // only when the bytes differ from those converted last.
    uint8_t channel_patch_bytes[kChannelCount][kPatchParamTotal];
    float channel_patch_values[kChannelCount][kPatchParamTotal];
    bool channel_patch_valid[kChannelCount];
    int32_t voice_applied_note[kVoiceCount];
    bool voice_applied_valid[kVoiceCount];
    float channel_params[kChannelCount][kChannelParamCount];
    SynthChannel channels[kChannelCount];
    float global_params[kGlobalParamCount + 1];
    Reverb reverb;
    ModDelay stereo_delay;
    DcFilter output_dc;
    Compressor sum_compressor;
    PostFilters post;
    float stereo_delay_lines[2][kStereoDelayLineLength];
    float chorus_lines[kChannelCount][2][kChorusLineLength];
    float voice_buffers[2 * kMaxFrameLength];   // voice_buffer, then voice_buffer2
    float compressor_scratch[2 * kMaxFrameLength];   // detected levels, stereo
    // Each channel has its own buffer and compressor scratch, so that channels
    // can be rendered on several threads.
    float channel_buffers[kChannelCount][2 * kMaxFrameLength];
    float channel_scratch[kChannelCount][2 * kMaxFrameLength];
    float reverb_bus[kMaxFrameLength];
    float delay_bus[kMaxFrameLength];
    float mix_buffer[2 * kMaxFrameLength];
    // Voices rendered ahead of the channels, in lanes: their scratch and the
    // stereo samples each adds into its channel.
    float voice_work[kVoiceCount][kMaxFrameLength];
    float voice_work2[kVoiceCount][kMaxFrameLength];
    float voice_out[kVoiceCount][2 * kMaxFrameLength];
    bool voice_ahead[kVoiceCount];
    // The frame's plan: which channels sound, which of them depend on
    // nothing but their own voices, and which part of the frame renders them.
    bool channel_has_voice[kChannelCount];
    bool channel_ahead[kChannelCount];
    int32_t channel_part[kChannelCount];
    float aux_a_bus[2 * kMaxFrameLength];
    float aux_b_bus[2 * kMaxFrameLength];
    SpeechState speech;
    int32_t vu_mode;
    float channel_vu[kChannelCount][2];
    float main_vu[2];
    // In mode 1 a meter is a function of its last frame alone, which stays in
    // the channel buffer (or the mix) until the next frame: it is computed
    // when asked for, not in every frame.
    bool channel_vu_in_buffer[kChannelCount];
    bool main_vu_in_buffer;
    // Frames in which a channel (0..15) or the mix (16) came out not finite
    // and started again from rest; one counter per channel, so that the
    // render threads never share one.
    uint32_t recoveries[kChannelCount + 1];
    // Seeds the LFOs' sample-and-hold; survives synth_init.
    CounterSource counter;
    // Threads that render the channels (null: the caller's alone); not
    // owned, survives synth_init.
    WorkerPool* workers = nullptr;
    // Every voice on its own, in channel order, without the lanes: the
    // engine's plain path, kept to check the lanes against and to measure
    // them by. Survives synth_init.
    bool scalar_voices = false;
};

// Resets the instance completely for a patch map and a sample rate
// (44100..96000 Hz). The map must outlive the instance's use of it.
void synth_init(SynthInstance& s, const uint8_t* patch_map, int32_t sample_rate);
// Converts and applies the 22 global parameter bytes.
void synth_set_globals(SynthInstance& s, const uint8_t* globals);
// The song's table of 256 speech text pointers (entries may be null).
void synth_set_speech(SynthInstance& s, const char* const* texts);
// Applies one event stream, ended by 0xFD.
void synth_process_events(SynthInstance& s, const uint8_t* stream);
// Produces count stereo frames: interleaved into out when right is null,
// else left samples into out and right samples into right. add != 0 adds to
// what the buffers hold.
void synth_render(SynthInstance& s, float* out, int count, float* right = nullptr, int add = 0);

// Renders frames with the pool's threads from now on (null: one thread).
// The bytes rendered do not depend on the number of threads.
void synth_set_workers(SynthInstance& s, WorkerPool* workers);

// Renders every voice on its own (true) or eight at a time (false, the
// default); the bytes are the same.
void synth_set_scalar_voices(SynthInstance& s, bool scalar);

void synth_set_vu_mode(SynthInstance& s, int32_t mode);
void synth_get_channel_vu(const SynthInstance& s, int channel, float* left, float* right);
void synth_get_main_vu(const SynthInstance& s, float* left, float* right);
void synth_get_voice_counts(const SynthInstance& s, uint32_t counts[17]);
void synth_get_programs(const SynthInstance& s, uint32_t programs[16]);
// How many times since synth_init a channel's or the mix's frame came out
// infinite or NaN and was silenced, its effects, voices and filters started
// again from rest. A sound song never does this; a fuzzer treats it as a
// fault.
uint32_t synth_recoveries(const SynthInstance& s);

// One VU update over n interleaved frames: mode 0 a decaying peak, any other
// mode the mean square of the frame.
void synth_vu_update(float vu[2], int32_t mode, const float* buffer, int n);

// Parameter refresh with the modulation matrix (also used by the tests).
void refresh_voice_params(SynthInstance& s, int voice);
void refresh_channel_params(SynthInstance& s, int channel);
// The patch a channel plays now; programs beyond the map's entries play 0.
const uint8_t* synth_channel_patch(const SynthInstance& s, int channel);

}  // namespace zpm
