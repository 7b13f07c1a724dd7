// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Control-rate envelope generator (Amp EG and EG 2 of every voice): Attack,
// Decay, Sustain with its own slope, Release; ticked once per frame.
//
// Levels run 0..128. Attack adds a fixed step per tick; Decay, Sustain and
// Release multiply. Below the floor 2^-13 a falling level ends the envelope
// (state Off), even with the key held: for the Amp EG that ends the voice,
// while EG 2 starts a new attack at its next tick.
#pragma once

#include <cstdint>

namespace zpm {

enum EnvelopeState : int32_t { kEnvOff = 0, kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease };

struct Envelope {
    float output;          // level * gain after the last tick
    int32_t state;         // EnvelopeState
    float level;           // 0..128
    float attack_step;
    float decay_factor;
    float sustain_level;
    float sustain_factor;
    float release_factor;
    float gain;            // Amplify / 128
};

// State Off; the level is kept (a re-used voice attacks from where it was).
void env_init(Envelope& env);
// params: Attack, Decay, Sustain, SusTime, Release, Amplify.
void env_set(Envelope& env, const float params[6]);
void env_tick(Envelope& env, int32_t gate);

}  // namespace zpm
