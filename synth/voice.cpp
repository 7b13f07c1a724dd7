// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/voice.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "synth/numerics.h"

namespace zpm {

namespace {

enum KeySync : int32_t { kSyncNone = 0, kSyncOsc = 1, kSyncFull = 2 };

void set_oscillator_notes(SynthVoice& v) {
    const float note = static_cast<float>(v.note) + v.transpose;
    for (Oscillator& o : v.osc) o.note = note;
}

}  // namespace

void voice_init(SynthVoice& v, CounterSource& counter) {
    for (int i = 0; i < 3; ++i) osc_init(v.osc[i], i);
    env_init(v.amp_eg);
    env_init(v.eg2);
    vcf_init(v.vcf[0]);
    vcf_init(v.vcf[1]);
    lfo_init(v.lfo[0], counter_read(counter));
    lfo_init(v.lfo[1], counter_read(counter));
    dist_init(v.dist);
    dc_init(v.dc);
}

namespace {

// Sets the voice from its parameters. The units' own conversions (the costly
// part: powers of two and roots) run only where unit_changed(first, count)
// says their parameters differ from those they were last set from, or, for
// the oscillators' steps, where the pitch moved; every unit set is a pure
// function of its parameters, so the others already hold what they would
// compute.
template <typename UnitChanged>
void set_voice(SynthVoice& v, const RateConstants& rc, const float params[kVoiceParamCount],
               UnitChanged unit_changed, bool pitch_changed) {
    v.transpose = params[kTranspose] - 64.0f;
    set_oscillator_notes(v);
    v.routing = to_int(params[kFilterRouting]);
    v.key_sync = to_int(params[kKeySync]);

    // Equal-power panning: the two gains' squares sum to 1.
    const float pan = params[kPanning] / 128.0f;
    v.left_gain = sqrtf(1.0f - pan);
    v.right_gain = sqrtf(pan);

    // Balance turns one filter down and leaves the other at full level. A
    // modulated value just below 64 rounds to 0 and lifts VCF 1 a little
    // above 1, as the rounding decides.
    const float b = params[kFilterBalance] - 64.0f;
    const float x = b / 64.0f;
    if (to_int(b) >= 0) {
        v.vcf1_gain = 1.0f - x;
        v.vcf2_gain = 1.0f;
    } else {
        v.vcf1_gain = 1.0f;
        v.vcf2_gain = 1.0f + x;
    }

    for (int i = 0; i < 3; ++i) {
        if (unit_changed(kOscParamStart[i], 6)) osc_set(v.osc[i], rc, params + kOscParamStart[i]);
        else if (pitch_changed) osc_update_pitch(v.osc[i], rc);
    }
    if (unit_changed(kAmpEgAttack, 6)) env_set(v.amp_eg, params + kAmpEgAttack);
    if (unit_changed(kEg2Attack, 6)) env_set(v.eg2, params + kEg2Attack);
    for (int i = 0; i < 2; ++i)
        if (unit_changed(kVcfParamStart[i], 3)) vcf_set(v.vcf[i], rc, params + kVcfParamStart[i]);
    for (int i = 0; i < 2; ++i)
        if (unit_changed(kLfoParamStart[i], 7)) lfo_set(v.lfo[i], params + kLfoParamStart[i]);
    if (unit_changed(kVoiceDistMode, 4)) dist_set(v.dist, rc, params + kVoiceDistMode);
}

}  // namespace

void voice_set(SynthVoice& v, const RateConstants& rc, const float params[kVoiceParamCount]) {
    set_voice(v, rc, params, [](int, int) { return true; }, true);
}

void voice_update(SynthVoice& v, const RateConstants& rc, const float params[kVoiceParamCount],
                  const float previous[kVoiceParamCount], uint64_t may_differ, bool note_changed) {
    // Bit i: parameter i differs, bit for bit, from the one applied before.
    uint64_t differs = 0;
    for (uint64_t m = may_differ & kAllVoiceParams; m != 0; m &= m - 1) {
        const int i = std::countr_zero(m);
        uint32_t now, before;
        std::memcpy(&now, params + i, sizeof now);
        std::memcpy(&before, previous + i, sizeof before);
        if (now != before) differs |= uint64_t{1} << i;
    }
    auto changed = [differs](int first, int count) {
        return ((differs >> first) & ((uint64_t{1} << count) - 1)) != 0;
    };
    set_voice(v, rc, params, changed, note_changed || changed(kTranspose, 1));
}

void voice_tick(SynthVoice& v, const RateConstants& rc) {
    env_tick(v.amp_eg, v.gate);
    env_tick(v.eg2, v.gate);
    lfo_tick(v.lfo[0]);
    lfo_tick(v.lfo[1]);
    // The amplitude slides linearly to the envelope's value over the frame,
    // so envelope steps between frames do not click.
    v.amp_step = (v.amp_eg.output / 128.0f - v.amp) * rc.inv_frame_length;
}

void voice_note_on(SynthVoice& v, const RateConstants& rc, int32_t note, int32_t velocity) {
    v.note = note;
    set_oscillator_notes(v);
    v.velocity = static_cast<float>(velocity);
    v.gate = 1;
    // Envelopes attack from wherever they are, unless the sync is full.
    v.amp_eg.state = kEnvAttack;
    v.eg2.state = kEnvAttack;
    if (v.key_sync != kSyncNone) {
        for (Oscillator& o : v.osc) o.phase = 0;
    }
    if (v.key_sync == kSyncFull) {
        v.amp_eg.level = 0.0f;
        v.eg2.level = 0.0f;
        v.amp = 0.0f;
        for (int i = 0; i < 3; ++i) osc_init(v.osc[i], i);
        vcf_init(v.vcf[0]);
        vcf_init(v.vcf[1]);
        dist_init(v.dist);
    }
    for (Oscillator& o : v.osc) osc_update_pitch(o, rc);
    lfo_key_sync(v.lfo[0]);
    lfo_key_sync(v.lfo[1]);
    dc_init(v.dc);
}

void voice_note_off(SynthVoice& v) { v.gate = 0; }

void voice_clear_signal(SynthVoice& v) {
    vcf_init(v.vcf[0]);
    vcf_init(v.vcf[1]);
    dist_init(v.dist);
    dc_init(v.dc);
    v.amp = 0.0f;
}

}  // namespace zpm
