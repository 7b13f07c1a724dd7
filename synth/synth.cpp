// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/synth.h"

#include <cstring>

#include "synth/numerics.h"

namespace zpm {

// The three fields saved here are the ones the memset would wipe but that survive synth_init; the
// rest of the record starts from zero.
void synth_init(SynthInstance& s, const PatchTable* patches, int32_t sample_rate) {
    const CounterSource counter = s.counter;
    WorkerPool* const workers = s.workers;
    const EngineKernels* const kernels = s.kernels;
    std::memset(static_cast<void*>(&s), 0, sizeof(SynthInstance));
    s.counter = counter;
    s.workers = workers;
    s.kernels = kernels;
    s.sample_rate = sample_rate;
    // The rate constants are filled first, before the initialisers below that are given the
    // instance or the speech state.
    rate_constants_init(s.rc, sample_rate);
    // speech_init sets every field except the rate values, so speech_set_rate must run before it.
    speech_set_rate(s.speech, sample_rate);
    voice_alloc_init(s, patches);
    batch_scheduler_init(s);
    frame_plan_init(s);
    for (SynthVoice& v : s.voices) voice_init(v, s.counter);
    speech_init(s.speech);
}

void synth_set_globals(SynthInstance& s, const uint8_t* globals) {
    // Each of the global bytes is converted once; each effect then reads its own run of the
    // converted values, starting at its first parameter's index.
    for (int i = 0; i < kGlobalParamCount; ++i) s.frame.global_params[i] = stored_param(globals[i]);
    const float* g = s.frame.global_params;
    reverb_set(s.frame.reverb, s.rc, g + kReverbTime);
    mod_delay_set(s.frame.stereo_delay, s.rc, g + kDelayVolume);
    compressor_set(s.frame.sum_compressor, g + kSumCompMode);
    post_filters_set(s.frame.post, g + kPostLowCut);
}

void synth_set_speech(SynthInstance& s, const char* const* texts) {
    speech_set_texts(s.speech, texts);
}

namespace {

// The mix's n interleaved frames added to interleaved ones, or copied or
// added to a left and a right row: one loop each, so that the choice is
// made once a portion and not once a sample.
void add_interleaved(float* out, const float* src, int n) {
    for (int i = 0; i < 2 * n; ++i) out[i] += src[i];
}
void copy_planar(float* left, float* right, const float* src, int n) {
    for (int i = 0; i < n; ++i) {
        left[i] = src[2 * i];
        right[i] = src[2 * i + 1];
    }
}
void add_planar(float* left, float* right, const float* src, int n) {
    for (int i = 0; i < n; ++i) {
        left[i] += src[2 * i];
        right[i] += src[2 * i + 1];
    }
}

}  // namespace

// Empty or negative requests return before the floating-point mode guard is taken.
void synth_render(SynthInstance& s, float* out, int count, float* right, int add) {
    if (count <= 0) return;
    FpModeGuard fp_mode;
    while (count > 0) {
        if (s.frame_remainder == 0) {
            // A new control frame is mixed only when the last one is used up; the argument is the
            // number of frames count spans, rounded up, e.g. count 300 with frame_length 128 gives
            // 3.
            mix_frame(s, (count + s.rc.frame_length - 1) / s.rc.frame_length);
            s.frame_remainder = s.rc.frame_length;
        }
        // A portion never crosses a frame boundary, so one request may loop through several
        // frames.
        const int n = count < s.frame_remainder ? count : s.frame_remainder;
        // Frames already handed out are skipped, two floats each: with frame_length 128 and
        // remainder 28, reading starts at frame 100, float 200.
        const float* src = s.frame.mix_buffer + 2 * (s.rc.frame_length - s.frame_remainder);
        if (right == nullptr) {
            if (add) add_interleaved(out, src, n);
            else std::memcpy(out, src, sizeof(float) * 2 * n);
            out += 2 * n;
        } else {
            if (add) add_planar(out, right, src, n);
            else copy_planar(out, right, src, n);
            // Planar rows advance by frames, the interleaved buffer above by two floats per frame.
            out += n;
            right += n;
        }
        count -= n;
        s.frame_remainder -= n;
    }
}

void synth_set_workers(SynthInstance& s, WorkerPool* workers) { s.workers = workers; }

void synth_set_scalar_voices(SynthInstance& s, bool scalar) { s.kernels = scalar ? &kEnginePlain : &kEngineLanes; }

void synth_set_vu_mode(SynthInstance& s, int32_t mode) { s.frame.vu_mode = mode; }

}  // namespace zpm
