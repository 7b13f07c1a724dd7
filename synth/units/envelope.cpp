// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/envelope.h"

#include <cmath>

namespace zpm {

namespace {

constexpr float kFullLevel = 128.0f;
constexpr float kFloor = 0.0001220703125f;  // 2^-13: below it a falling level is 0
constexpr float kSusTimeSlope = 0.0019375f;

// Decay and Release share one law: factor 0 at 0, close to 1 at 127.
inline float fall_factor(float value) { return 1.0f - exp2f(-11.0f * value / 128.0f); }

}  // namespace

void env_init(Envelope& env) { env.state = kEnvOff; }

void env_set(Envelope& env, const float params[6]) {
    env.attack_step = exp2f(7.0f - 0.09375f * params[0]);
    env.decay_factor = fall_factor(params[1]);
    env.sustain_level = params[2];
    env.sustain_factor = exp2f((params[3] - 64.0f) * kSusTimeSlope);
    env.release_factor = fall_factor(params[4]);
    env.gain = params[5] / 128.0f;
}

void env_tick(Envelope& env, int32_t gate) {
    float level = env.level;
    int32_t state = env.state;
    // A change of state runs the new state's step in the same tick.
    if (gate) {
        if (state == kEnvOff || state == kEnvRelease) state = kEnvAttack;
    } else if (state != kEnvOff) {
        state = kEnvRelease;
    }
    switch (state) {
    case kEnvOff:
        level = 0.0f;
        break;
    case kEnvAttack:
        level += env.attack_step;
        if (level >= kFullLevel) {
            level = kFullLevel;
            state = kEnvDecay;
        }
        break;
    case kEnvDecay:
        level *= env.decay_factor;
        if (level <= env.sustain_level) {
            level = env.sustain_level;
            state = kEnvSustain;
        } else if (level <= kFloor) {
            level = 0.0f;
            state = kEnvOff;
        }
        break;
    case kEnvSustain:
        level *= env.sustain_factor;
        if (level <= kFloor) {
            level = 0.0f;
            state = kEnvOff;
        } else if (level >= kFullLevel) {
            level = kFullLevel;
        }
        break;
    default:  // Release
        level *= env.release_factor;
        if (level <= kFloor) {
            level = 0.0f;
            state = kEnvOff;
        }
        break;
    }
    env.level = level;
    env.state = state;
    env.output = level * env.gain;
}

}  // namespace zpm
