// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/mod_matrix.h"

#include <bit>
#include <cstring>

#include "synth/synth.h"

namespace zpm {

float mod_source(const SynthInstance& s, int channel, int voice, uint8_t source) {
    const SynthVoice& v = s.voices[voice];
    switch (source) {
    case kModVelocity: return v.velocity;
    case kModController1: case kModController2: case kModController3: case kModController4:
    case kModController5: case kModController6: case kModController7:
        return static_cast<float>(s.alloc.controls[channel].controller[source]);
    case kModAmpEg: return v.amp_eg.output;
    case kModEg2: return v.eg2.output;
    case kModLfo1: return v.lfo[0].output;
    case kModLfo2: return v.lfo[1].output;
    default: return static_cast<float>((v.note - 48) * 2);  // kModNote and up: key tracking
    }
}

namespace {

// The values of the sources in the set (bit k: source k) for one voice, as
// mod_source gives them, at the source's byte (all notes at kModNote).
// Only those: a channel's last voice may belong to another thread's part
// when its moving sources do not reach the channel.
void read_sources(const SynthInstance& s, int channel, int voice, uint32_t set, float values[kModNote + 1]) {
    for (; set != 0; set &= set - 1) {
        const int k = std::countr_zero(set);
        values[k] = mod_source(s, channel, voice, static_cast<uint8_t>(k));
    }
}

// Whether a[i] and b[i] have the same bits for every i in the set.
bool same_bits(const float* a, const float* b, uint32_t set) {
    for (; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        uint32_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void add_mod(float& target, float source_value, float factor) {
    const float x = target + source_value * factor;
    // Without branches: the sign bit turns every bit off, and 128 < x
    // (false for NaN, as x > 128 is) takes the bound.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= ~static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    target = 128.0f < y ? 128.0f : y;
}

void forget_voice_params(SynthInstance& s, int voice) { s.mod.voice_applied_valid[voice] = false; }

void forget_channel_params(SynthInstance& s, int channel) { s.mod.channel_applied_valid[channel] = false; }

void refresh_voice_params(SynthInstance& s, int voice) {
    ModMatrix& m = s.mod;
    const int c = s.alloc.voice_channel[voice];
    const DecodedPatch& patch = synth_channel_patch(s, c);
    SynthVoice& v = s.voices[voice];
    float sources[kModNote + 1] = {};
    read_sources(s, c, voice, patch.voice_sources, sources);
    const uint32_t generation = s.alloc.channel_patch_generation[c];
    // The plain path sets every unit each time, as the reference.
    const bool applied = m.voice_applied_valid[voice] && !s.kernels->set_every_unit &&
                         m.voice_applied_generation[voice] == generation && m.voice_applied_note[voice] == v.note;
    // From the same values, note and sources the parameters come out as they
    // were applied last time, and setting them again would change nothing.
    if (applied && same_bits(sources, m.voice_applied_sources[voice], patch.voice_sources)) return;

    float* p = m.voice_params[voice];
    std::memcpy(p, patch.values, sizeof(float) * kVoiceParamCount);
    uint64_t moved = 0;   // the parameters modulation moves from their stored values
    for (int k = 0; k < patch.voice_count; ++k) {
        const ModStep& step = patch.voice_steps()[k];
        add_mod(p[step.destination], sources[step.source], step.factor);
        moved |= uint64_t{1} << step.destination;
    }
    if (m.voice_applied_valid[voice] && !s.kernels->set_every_unit) {
        const uint64_t may_differ = m.voice_applied_generation[voice] == generation ? moved : kAllVoiceParams;
        voice_update(v, s.rc, p, m.voice_applied[voice], may_differ, v.note != m.voice_applied_note[voice]);
    } else {
        voice_set(v, s.rc, p);
    }
    std::memcpy(m.voice_applied[voice], p, sizeof(float) * kVoiceParamCount);
    std::memcpy(m.voice_applied_sources[voice], sources, sizeof sources);
    // Written only when they change: neighbouring voices share their lines.
    if (m.voice_applied_note[voice] != v.note) m.voice_applied_note[voice] = v.note;
    if (m.voice_applied_generation[voice] != generation) m.voice_applied_generation[voice] = generation;
    if (!m.voice_applied_valid[voice]) m.voice_applied_valid[voice] = true;
}

void refresh_channel_params(SynthInstance& s, int channel) {
    ModMatrix& m = s.mod;
    const DecodedPatch& patch = synth_channel_patch(s, channel);
    float sources[kModNote + 1] = {};
    read_sources(s, channel, s.alloc.last_voice[channel], patch.channel_sources, sources);
    const uint32_t generation = s.alloc.channel_patch_generation[channel];
    // As for the voices: the same values and sources give the parameters
    // the channel already has, except on the plain path.
    if (m.channel_applied_valid[channel] && !s.kernels->set_every_unit &&
        m.channel_applied_generation[channel] == generation &&
        same_bits(sources, m.channel_applied_sources[channel], patch.channel_sources))
        return;
    float* p = m.channel_params[channel];
    std::memcpy(p, patch.values + kChannelParamBase, sizeof(float) * kChannelParamCount);
    for (int k = 0; k < patch.channel_count; ++k) {
        const ModStep& step = patch.channel_steps()[k];
        add_mod(p[step.destination - kChannelParamBase], sources[step.source], step.factor);
    }
    channel_set_params(s.channels[channel], s.rc, p);
    std::memcpy(m.channel_applied_sources[channel], sources, sizeof sources);
    // Written only when they change: neighbouring channels share their lines.
    if (m.channel_applied_generation[channel] != generation) m.channel_applied_generation[channel] = generation;
    if (!m.channel_applied_valid[channel]) m.channel_applied_valid[channel] = true;
}

}  // namespace zpm
