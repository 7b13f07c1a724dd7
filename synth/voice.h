// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// One sounding note: three oscillators into two filters, distortion, DC
// blocker, amplitude ramp from the Amp EG and equal-power panning, added into
// its channel's stereo buffer.
#pragma once

#include <cstdint>

#include "format/patch_layout.h"
#include "synth/counter_source.h"
#include "synth/rate_constants.h"
#include "synth/units/dc_filter.h"
#include "synth/units/distortion.h"
#include "synth/units/envelope.h"
#include "synth/units/lfo.h"
#include "synth/units/oscillator.h"
#include "synth/units/voice_filter.h"

namespace zpm {

struct alignas(64) SynthVoice {   // a cache line of its own: voices render on several threads
    int32_t note;
    float velocity;
    int32_t gate;          // 1 while the key is held
    float amp;             // output amplitude, carried from frame to frame
    float amp_step;        // per-sample increment in the current frame
    float transpose;       // voice Txpose - 64
    int32_t routing;       // 0 single, 1 serial, 2 parallel
    float left_gain, right_gain;
    float vcf1_gain, vcf2_gain;
    int32_t key_sync;      // 0 None, 1 Osc, 2 Full
    Oscillator osc[3];
    VoiceFilter vcf[2];
    Envelope amp_eg, eg2;
    Lfo lfo[2];
    Distortion dist;
    DcFilter dc;
};

// The end of a voice after its distortion, one sample, written once for the
// plain path and the lanes (T float or a vector of floats): the DC blocker,
// then the amplitude ramp and the two pan gains. Every voice adds the guard
// value on both sides, even when silent; the DC filters after the voices
// take the offset away again.
template <typename T>
inline void voice_out_step(T x, T R, T& last_input, T& last_output, T& amp, T amp_step, T left_gain,
                           T right_gain, T& left, T& right) {
    const T s = dc_step(R, last_input, last_output, x) * amp;
    amp = amp + amp_step;
    left = s * left_gain + kEpsilon;
    right = s * right_gain + kEpsilon;
}

// Voice ends side by side in the lanes, giving the left and right samples
// each voice adds into its channel.
struct VoiceOutLanes {
    float coefficient;
    float last_input[kLanes], last_output[kLanes];
    float amp[kLanes], amp_step[kLanes];
    float left_gain[kLanes], right_gain[kLanes];
};

// The instance's buffers a voice renders with.
struct VoiceBuffers {
    float* voice_buffer;        // mono scratch, frame_length samples
    float* voice_buffer2;       // second mono scratch (parallel routing)
    float* channel_buffer;      // interleaved stereo; the voice adds into it
    const float* aux_a_bus;     // interleaved stereo, read by AuxA oscillators
    const float* aux_b_bus;
};

void voice_init(SynthVoice& v, CounterSource& counter);
void voice_set(SynthVoice& v, const RateConstants& rc, const float params[kVoiceParamCount]);
// Bit i of a set of voice parameters stands for parameter i.
inline constexpr uint64_t kAllVoiceParams = (uint64_t{1} << kVoiceParamCount) - 1;

// voice_set for a voice last set (by voice_set or voice_update, at the same
// rate, with nothing initialised since) from previous; may_differ holds the
// parameters that may differ from previous (the others are the same), and
// note_changed is set when the voice's note is not the one it had then.
// Gives the voice_set result while converting only the units whose
// parameters changed.
void voice_update(SynthVoice& v, const RateConstants& rc, const float params[kVoiceParamCount],
                  const float previous[kVoiceParamCount], uint64_t may_differ, bool note_changed);
void voice_tick(SynthVoice& v, const RateConstants& rc);
void voice_note_on(SynthVoice& v, const RateConstants& rc, int32_t note, int32_t velocity);
void voice_note_off(SynthVoice& v);
inline void voice_out_pack(const SynthVoice& v, VoiceOutLanes& l, int lane) {
    l.last_input[lane] = v.dc.last_input;
    l.last_output[lane] = v.dc.last_output;
    l.amp[lane] = v.amp;
    l.amp_step[lane] = v.amp_step;
    l.left_gain[lane] = v.left_gain;
    l.right_gain[lane] = v.right_gain;
}
inline void voice_out_unpack(SynthVoice& v, const VoiceOutLanes& l, int lane) {
    v.dc.last_input = l.last_input[lane];
    v.dc.last_output = l.last_output[lane];
    v.amp = l.amp[lane];
}

// The signal states to rest (filters, distortion, DC blocker, amplitude);
// note, envelopes, LFOs and oscillators carry on.
void voice_clear_signal(SynthVoice& v);

}  // namespace zpm
