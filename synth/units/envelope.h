// Control-rate envelope generator (Amp EG and EG 2 of every voice): Attack,
// Decay, Sustain with its own slope, Release; ticked once per frame.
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

void env_init(Envelope& env);
// params: Attack, Decay, Sustain, SusTime, Release, Amplify.
void env_set(Envelope& env, const float params[6]);
void env_tick(Envelope& env, int32_t gate);

}  // namespace zpm
