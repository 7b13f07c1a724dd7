// The synthesizer: 64 voices on 16 channels with their effects, the global
// effects and the speech synthesizer, in one record. Events arrive as MIDI-like
// byte streams; audio leaves in control frames of frame_length samples (128 at
// 44100 Hz), handed out in any portion by synth_render.
//
// One instance is not re-entrant: one operation at a time. Separate instances
// share nothing and may run on separate threads, at separate sample rates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "format/patch_layout.h"
#include "format/patch_table.h"
#include "synth/channel.h"
#include "synth/counter_source.h"
#include "synth/engine_counts.h"
#include "synth/global_fx.h"
#include "synth/rate_constants.h"
#include "synth/speech/speech.h"
#include "synth/units/compressor.h"
#include "synth/units/dc_filter.h"
#include "synth/units/mod_delay.h"
#include "synth/voice.h"
#include "synth/worker_pool.h"

namespace zpm {

constexpr int cache_row(int floats) { return (floats + 15) / 16 * 16; }
inline constexpr int kVoiceParamRow = cache_row(kVoiceParamCount);
inline constexpr int kChannelParamRow = cache_row(kChannelParamCount);
inline constexpr int kSourceRow = cache_row(kModNote + 1);
inline constexpr int kStereoDelayLineLength = 32768;
// Frames a channel may be rendered ahead of the mix while no event comes.
inline constexpr int kBatchFrames = 8;

// Event stream bytes.
inline constexpr uint8_t kStreamEnd = 0xFD;
inline constexpr uint8_t kStreamReset = 0xFF;

struct ChannelControls {
    uint8_t program;
    uint8_t controller[8];  // [1..7] used; controller 7 starts at 127
};

// A channel's frame as the mix finds it, on a cache line of its own since
// render threads write it frame by frame.
struct alignas(kCacheLine) ChannelFrame {
    float* samples;       // the channel's buffer, or a frame of a batch
    bool has_voice;       // whether the channel sounded in the frame
    // In meter mode 1 a meter is a function of its last frame alone, which
    // stays where samples points until the next frame: it is computed when
    // asked for, not in every frame.
    bool vu_in_buffer;
    float vu[2];
    // Each frame of a batch: whether the channel sounded, and its sends.
    bool has_voice_ahead[kBatchFrames];
    ChannelSends sends_ahead[kBatchFrames];
};

// Whether the worker threads render batches or the caller's thread renders
// alone, chosen by the time each way takes; see threads_pay.
struct ThreadingChoice {
    bool threaded;              // in the current window
    int32_t windows_left;       // of the comparison (> 0) or of the choice (< 0)
    int32_t frames;             // frames of the current window
    int64_t load;               // sounding voices summed over its frames
    int64_t start_ns;           // when it began, on the steady clock
    double seconds[2], loads[2];  // the comparison so far: alone, threaded
};

// How many frames of a batch a part has rendered, on a line of its own.
struct alignas(kCacheLine) PartProgress {
    std::atomic<int32_t> frames;
};

// Its delay lines are attached by pointer into the record itself, so a copy
// would render through the original's lines: instances are never copied.
struct SynthInstance {
    SynthInstance() = default;
    SynthInstance(const SynthInstance&) = delete;
    SynthInstance& operator=(const SynthInstance&) = delete;

    const PatchTable* patches;
    int32_t running_status;
    uint32_t note_counter;
    int32_t sample_rate;
    RateConstants rc;
    int32_t voice_channel[kVoiceCount];   // -1 when free
    uint32_t voice_stamp[kVoiceCount];
    int32_t last_voice[kChannelCount];
    int32_t frame_remainder;
    ChannelControls controls[kChannelCount];
    alignas(kCacheLine) float voice_params[kVoiceCount][kVoiceParamRow];
    SynthVoice voices[kVoiceCount];
    // What each voice's units were last set from, so that a frame converts
    // only the parameters that moved (not valid after an init or a note-on).
    alignas(kCacheLine) float voice_applied[kVoiceCount][kVoiceParamRow];
    // Each channel's patch, decoded at load. Each program change to another
    // patch gives the channel's values a new generation, which is the
    // channel's number modulo kChannelCount, so no two channels share one:
    // a voice last applied from other values compares every parameter, else
    // only those its modulation moves.
    const DecodedPatch* channel_patch[kChannelCount];
    uint32_t channel_patch_generation[kChannelCount];
    alignas(kCacheLine) float voice_applied_sources[kVoiceCount][kSourceRow];
    int32_t voice_applied_note[kVoiceCount];
    uint32_t voice_applied_generation[kVoiceCount];
    bool voice_applied_valid[kVoiceCount];
    alignas(kCacheLine) float channel_params[kChannelCount][kChannelParamRow];
    // What each channel's parameters were last set from, as for the voices.
    alignas(kCacheLine) float channel_applied_sources[kChannelCount][kSourceRow];
    uint32_t channel_applied_generation[kChannelCount];
    bool channel_applied_valid[kChannelCount];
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
    // Each channel has its own buffer, so that channels can be rendered on
    // several threads.
    alignas(kCacheLine) float channel_buffers[kChannelCount][2 * kMaxFrameLength];
    float reverb_bus[kMaxFrameLength];
    float delay_bus[kMaxFrameLength];
    float mix_buffer[2 * kMaxFrameLength];
    // Voices rendered ahead of the channels, in lanes: their scratch and the
    // stereo samples each adds into its channel.
    alignas(kCacheLine) float voice_work[kVoiceCount][kMaxFrameLength];
    float voice_work2[kVoiceCount][kMaxFrameLength];
    float voice_out[kVoiceCount][2 * kMaxFrameLength];
    bool voice_ahead[kVoiceCount];
    // The frame's plan: which of its channels depend on nothing but their
    // own voices, and go ahead of the channel order.
    bool channel_ahead[kChannelCount];
    ChannelFrame channel_frame[kChannelCount];
    // With worker threads, the channels that depend on no other channel
    // render the frames up to the next event (a batch) ahead of the rest,
    // each part of them on its own thread, frame after frame; the caller's
    // thread renders part 0 and mixes each frame once every part has
    // rendered it. channel_part and batch_voice_part name the part whose
    // thread owns a channel or a voice for the batch (-1: the mix's).
    bool channel_batched[kChannelCount];
    int32_t channel_part[kChannelCount];
    int32_t batch_voice_part[kVoiceCount];
    int32_t batch_parts;
    int32_t batch_frames;   // frames in the batch
    int32_t batch_mixed;    // frames of it mixed
    int32_t batch_next;     // the next mixed frame to hand out
    PartProgress batch_progress[kChannelCount];
    ThreadingChoice threading;
    alignas(kCacheLine) float batch_channel[kBatchFrames][kChannelCount][2 * kMaxFrameLength];
    float batch_mix[kBatchFrames][2 * kMaxFrameLength];
    float aux_a_bus[2 * kMaxFrameLength];
    float aux_b_bus[2 * kMaxFrameLength];
    alignas(kCacheLine) SpeechState speech;
    alignas(kCacheLine) int32_t vu_mode;
    float main_vu[2];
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

// Resets the instance completely for a song's decoded patches and a sample
// rate (44100..96000 Hz). The table must outlive the instance's use of it;
// it may be null while no note plays.
void synth_init(SynthInstance& s, const PatchTable* patches, int32_t sample_rate);
// Converts and applies the 22 global parameter bytes.
void synth_set_globals(SynthInstance& s, const uint8_t* globals);
// The song's table of 256 speech text pointers (entries may be null).
void synth_set_speech(SynthInstance& s, const char* const* texts);
// Applies the events of size bytes of a stream (running status; 0xFD ends
// it early). A message cut off by the end is dropped.
void synth_process_events(SynthInstance& s, const uint8_t* stream, size_t size);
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
const DecodedPatch& synth_channel_patch(const SynthInstance& s, int channel);

}  // namespace zpm
