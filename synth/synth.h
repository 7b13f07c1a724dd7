// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The synthesizer: 64 voices on 16 channels with their effects, the global
// effects and the speech synthesizer, in one record. Events arrive as MIDI-like
// byte streams; audio leaves in control frames of frame_length samples (128 at
// 44100 Hz), handed out in any portion by synth_render.
//
// One instance is not re-entrant: one operation at a time. Separate instances
// share nothing and may run on separate threads, at separate sample rates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/patch_layout.h"
#include "format/patch_table.h"
#include "synth/batch_scheduler.h"
#include "synth/channel.h"
#include "synth/counter_source.h"
#include "synth/engine_counts.h"
#include "synth/frame_plan.h"
#include "synth/mod_matrix.h"
#include "synth/rate_constants.h"
#include "synth/speech/speech.h"
#include "synth/voice.h"
#include "synth/voice_alloc.h"
#include "synth/worker_pool.h"

namespace zpm {

// Event stream bytes.
inline constexpr uint8_t kStreamEnd = 0xFD;
inline constexpr uint8_t kStreamReset = 0xFF;

// Made of the records its jobs own: the events and voice allocation
// (voice_alloc), the modulation matrix (mod_matrix), the frame graph with
// the global effects and meters (frame_plan) and the render threads'
// batches (batch_scheduler); the voices, channels and speech they share.
// Its delay lines are attached by pointer into the record itself, so a copy
// would render through the original's lines: instances are never copied.
struct SynthInstance {
    SynthInstance() = default;
    SynthInstance(const SynthInstance&) = delete;
    SynthInstance& operator=(const SynthInstance&) = delete;

    int32_t sample_rate;
    RateConstants rc;
    int32_t frame_remainder;
    VoiceAllocation alloc;
    ModMatrix mod;
    SynthVoice voices[kVoiceCount];
    SynthChannel channels[kChannelCount];
    FrameGraph frame;
    BatchSchedule batch;
    alignas(kCacheLine) SpeechState speech;
    // Seeds the LFOs' sample-and-hold; survives synth_init.
    CounterSource counter;
    // Threads that render the channels (null: the caller's alone); not
    // owned, survives synth_init.
    WorkerPool* workers = nullptr;
    // The lanes or the plain path (see EngineKernels); survives synth_init.
    const EngineKernels* kernels = &kEngineLanes;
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

// Renders through the plain path, every unit on its own (true), or through
// the lanes (false, the default); the bytes are the same.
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
