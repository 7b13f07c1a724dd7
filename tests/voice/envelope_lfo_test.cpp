// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Envelopes and LFOs: tick sequences, state changes, the parameter laws and
// the one-shot and sample-and-hold behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "synth/numerics.h"
#include "synth/units/envelope.h"
#include "synth/units/lfo.h"

namespace zpm {
namespace {

// Fields are in the order `env_set` reads them (see `make_env`). The defaults give an instant
// attack and decay, full sustain, a `sus_time` of 64 (a sustain factor of exactly 1) and an
// amplify of 128, which leaves the output equal to the level.
struct EnvParams {
    float attack = 0, decay = 0, sustain = 127, sus_time = 64, release = 0, amplify = 128;
};

// Calls `env_init` and then `env_set`, so the six values must follow the `EnvParams` field order.
Envelope make_env(const EnvParams& p) {
    Envelope e{};
    env_init(e);
    const float params[6] = {p.attack, p.decay, p.sustain, p.sus_time, p.release, p.amplify};
    env_set(e, params);
    return e;
}

// Records the level after each tick, so element 0 already includes the first tick's step.
std::vector<float> levels(Envelope& e, int ticks, int gate = 1) {
    std::vector<float> out;
    for (int i = 0; i < ticks; ++i) {
        env_tick(e, gate);
        out.push_back(e.level);
    }
    return out;
}

// An attack of 0 reaches 128 on tick 1, and a decay of 0 drops straight to the sustain of 127 on
// tick 2.
TEST(Envelope, InstantAttackAndDecaySettleOnSustain) {
    Envelope e = make_env({0, 0, 127, 64});
    const auto l = levels(e, 5);
    EXPECT_EQ(l[0], 128.0f);
    EXPECT_EQ(l[1], 127.0f);
    EXPECT_EQ(l[4], 127.0f);
    EXPECT_EQ(e.state, kEnvSustain);
}

TEST(Envelope, AttackDurations) {
    struct Case { float attack; int ticks; };
    // Each case gives the exact tick count for reaching 128: 0 takes 1 tick, 64 takes 64 and 127
    // takes 3839. The check on the second-to-last level proves the count is not one too many, and
    // Decay begins on the same tick the top is reached.
    for (const Case c : {Case{0, 1}, Case{64, 64}, Case{127, 3839}}) {
        Envelope e = make_env({c.attack, 64, 127});
        const auto l = levels(e, c.ticks);
        EXPECT_EQ(l.back(), 128.0f) << c.attack;
        if (c.ticks > 1) {
            EXPECT_LT(l[c.ticks - 2], 128.0f) << c.attack;
        }
        EXPECT_EQ(e.state, kEnvDecay) << c.attack;
    }
}

TEST(Envelope, DecayAndReleaseLaw) {
    struct Case { float value, factor; };
    // Decay and release follow the same law; a value of 0 gives a factor of 0, which means an
    // instant drop.
    for (const Case c : {Case{0, 0.0f}, Case{64, 0.97790f}, Case{127, 0.99948f}}) {
        const Envelope e = make_env({0, c.value, 0, 64, c.value});
        EXPECT_NEAR(e.decay_factor, c.factor, 1e-5f);
        EXPECT_NEAR(e.release_factor, c.factor, 1e-5f);
    }
    // `sus_time` sets the per-tick sustain factor: 0 shrinks the level, 127 grows it, and 64 holds
    // it exactly.
    EXPECT_NEAR(make_env({0, 0, 0, 0}).sustain_factor, 0.91764f, 1e-5f);
    EXPECT_NEAR(make_env({0, 0, 0, 127}).sustain_factor, 1.08829f, 1e-5f);
    EXPECT_EQ(make_env({0, 0, 0, 64}).sustain_factor, 1.0f);
}

TEST(Envelope, SustainZeroEndsAtTheFloorWhileHeld) {
    Envelope e = make_env({64, 64, 0, 64});
    // The count starts at 1 because the tick just below is outside the loop.
    int ticks = 1;
    env_tick(e, 1);
    float before = e.level;
    // The 2000-tick bound keeps a stuck envelope from looping forever, so the assert can report
    // it.
    while (e.state != kEnvOff && ticks < 2000) {
        before = e.level;
        env_tick(e, 1);
        ++ticks;
    }
    ASSERT_EQ(e.state, kEnvOff);
    EXPECT_EQ(e.level, 0.0f);
    EXPECT_EQ(e.output, 0.0f);
    // The last level above the 2^-13 floor is in `before`; one more decay step would land at or
    // under the floor, so the envelope switches off instead of taking it.
    EXPECT_GT(before, 0.0001220703125f);
    EXPECT_LE(before * e.decay_factor, 0.0001220703125f);
    // With the key still held the next tick starts a new attack (EG 2's case;
    // for the Amp EG the voice has ended by then).
    env_tick(e, 1);
    EXPECT_EQ(e.state, kEnvAttack);
    EXPECT_GT(e.level, 0.0f);
}

TEST(Envelope, RisingSustainIsCappedWithoutLeavingSustain) {
    Envelope e = make_env({0, 0, 50, 127});
    auto l = levels(e, 2);
    // With an instant attack and decay, the second tick lands exactly on the sustain of 50.
    ASSERT_EQ(l[1], 50.0f);
    l = levels(e, 3);
    EXPECT_NEAR(l[0], 50.0f * 1.08829f, 0.001f);
    EXPECT_NEAR(l[1], 50.0f * 1.08829f * 1.08829f, 0.002f);
    // 50 × 1.08829^k passes 128 at about k = 11, so 20 ticks are enough to hit the cap.
    levels(e, 20);
    EXPECT_EQ(e.level, 128.0f);
    EXPECT_EQ(e.state, kEnvSustain);
}

TEST(Envelope, FallingSustainEndsTheEnvelope) {
    // A `sus_time` of 0 multiplies the level by 0.91764 on every sustain tick.
    Envelope e = make_env({0, 0, 100, 0});
    levels(e, 2);
    int ticks = 0;
    while (e.state == kEnvSustain && ticks < 1000) {
        env_tick(e, 1);
        ++ticks;
    }
    EXPECT_EQ(e.state, kEnvOff);
    // 100 * 0.91764^k falls under 2^-13 (0.000122) at k = 159.
    EXPECT_EQ(ticks, 159);
}

TEST(Envelope, ReleaseFromTheLevelReached) {
    // An attack of 64 climbs 2 per tick (128 / 64), so 10 ticks reach 20, still inside Attack.
    Envelope e = make_env({64, 64, 100, 64, 64});
    levels(e, 10);
    const float reached = e.level;
    EXPECT_NEAR(reached, 20.0f, 1e-4f);
    // Gate 0 enters Release and applies one release step on that same tick.
    env_tick(e, 0);
    EXPECT_EQ(e.state, kEnvRelease);
    EXPECT_FLOAT_EQ(e.level, reached * e.release_factor);
    // Gate again: back to Attack in the same tick, from the current level.
    const float released = e.level;
    env_tick(e, 1);
    EXPECT_EQ(e.state, kEnvAttack);
    EXPECT_FLOAT_EQ(e.level, released + 2.0f);
    levels(e, 2000, 0);
    EXPECT_EQ(e.state, kEnvOff);
    EXPECT_EQ(e.level, 0.0f);
}

TEST(Envelope, OutputIsLevelTimesAmplify) {
    // The output is level × amplify / 128: 128 × 32 / 128 = 32, then 127 × 32 / 128 on the next
    // tick.
    Envelope e = make_env({0, 0, 127, 64, 0, 32});
    env_tick(e, 1);
    EXPECT_EQ(e.output, 32.0f);
    env_tick(e, 1);
    EXPECT_EQ(e.output, 127.0f * 0.25f);
}

TEST(Envelope, InitKeepsTheLevel) {
    Envelope e = make_env({0, 0, 100, 64});
    levels(e, 3);
    // Only the state goes back to Off. A tick with gate 0 from Off then clears the level.
    env_init(e);
    EXPECT_EQ(e.state, kEnvOff);
    EXPECT_EQ(e.level, 100.0f);
    env_tick(e, 0);
    EXPECT_EQ(e.level, 0.0f);
}

// Fields are in the order `lfo_set` reads them.
struct LfoParams {
    float mode = kLfoSaw, key_sync = 0, env_mode = 0, rate = 64, phase = 0, polarity = 0, amplify = 128;
};

// The seed given to `lfo_init` drives the sample-and-hold draws.
Lfo make_lfo(const LfoParams& p, uint32_t seed = 1) {
    Lfo l{};
    lfo_init(l, seed);
    const float params[7] = {p.mode, p.key_sync, p.env_mode, p.rate, p.phase, p.polarity, p.amplify};
    lfo_set(l, params);
    return l;
}

std::vector<float> outputs(Lfo& l, int ticks) {
    std::vector<float> out;
    for (int i = 0; i < ticks; ++i) {
        lfo_tick(l);
        out.push_back(l.output);
    }
    return out;
}

TEST(Lfo, RateLaw) {
    struct Case { float rate; uint32_t step; };
    // The step doubles over every 12.8 rate steps: 2^20 at 0, 2^25 at 64 and 2^30 at 128.
    for (const Case c : {Case{0, 1u << 20}, Case{64, 1u << 25}, Case{128, 1u << 30}})
        EXPECT_EQ(make_lfo({kLfoSaw, 0, 0, c.rate}).phase_step, c.step) << c.rate;
    // 81.6 Hz at Rate 127: ticks at 44100 / 128 per second.
    EXPECT_NEAR(make_lfo({kLfoSaw, 0, 0, 127}).phase_step / 4294967296.0 * 44100.0 / 128.0, 81.6, 0.1);
}

TEST(Lfo, Shapes) {
    // Rate 64: 128 ticks per cycle.
    Lfo saw = make_lfo({kLfoSaw});
    // Element k shows phase k / 128, since the first output is taken at phase 0. 129 ticks cover
    // one wrap.
    const auto s = outputs(saw, 129);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[64], 64.0f);
    EXPECT_EQ(s[128], 0.0f);
    Lfo tri = make_lfo({kLfoTri});
    const auto t = outputs(tri, 129);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[32], 64.0f);
    EXPECT_NEAR(t[64], 128.0f, 1e-4f);
    EXPECT_NEAR(t[96], 64.0f, 1e-4f);
    Lfo pulse = make_lfo({kLfoPulse});
    const auto p = outputs(pulse, 128);
    EXPECT_EQ(p[63], 0.0f);
    // The high half is 128 times the largest float below 1, which is 1 - 2^-23.
    EXPECT_EQ(p[64], 128.0f * (1.0f - 1.0f / 8388608.0f));
    Lfo sine = make_lfo({kLfoSin});
    const auto n = outputs(sine, 128);
    // In the unipolar default the sine is centred on half the amplify, peaks at a quarter cycle
    // and bottoms out at three quarters.
    EXPECT_NEAR(n[0], 64.0f, 1e-3f);
    EXPECT_NEAR(n[32], 128.0f, 0.02f);
    EXPECT_NEAR(n[96], 0.0f, 0.02f);
    Lfo seven = make_lfo({7});  // 5..7 play as Saw
    EXPECT_EQ(outputs(seven, 129), s);
}

TEST(Lfo, Polarity) {
    struct Case { float polarity, lowest, highest; };
    // Polarity 0 gives 0 to amplify, 1 gives -amplify to 0, and 2 is centred on zero.
    for (const Case c : {Case{0, 0, 100}, Case{1, -100, 0}, Case{2, -50, 50}}) {
        Lfo l = make_lfo({kLfoTri, 0, 0, 64, 0, c.polarity, 100});
        const auto o = outputs(l, 128);
        EXPECT_NEAR(*std::min_element(o.begin(), o.end()), c.lowest, 1e-3f) << c.polarity;
        EXPECT_NEAR(*std::max_element(o.begin(), o.end()), c.highest, 1e-3f) << c.polarity;
    }
}

TEST(Lfo, EnvModeHoldsTheEndOfTheFirstCycle) {
    const float top = 1.0f - 1.0f / 8388608.0f;
    struct Case { float mode, hold; };
    for (const Case c : {Case{kLfoSaw, top * 100.0f}, Case{kLfoTri, 0.0f}, Case{kLfoPulse, top * 100.0f},
                         Case{kLfoSin, 50.0f}}) {
        Lfo l = make_lfo({c.mode, 0, 1, 64, 0, 0, 100});
        const auto o = outputs(l, 400);
        // In envelope mode the phase stops at all ones once the first cycle ends. Each shape then
        // holds its value there: Saw and Pulse near the top, Tri back at 0, and Sin at half the
        // amplify.
        EXPECT_EQ(l.phase, 0xFFFFFFFFu);
        for (int i = 129; i < 400; ++i) ASSERT_NEAR(o[i], c.hold, 0.01f) << c.mode << " " << i;
    }
    Lfo plus_minus = make_lfo({kLfoSaw, 0, 1, 64, 0, 2, 100});
    // The bipolar setting shifts the held value down by half the amplify.
    EXPECT_EQ(outputs(plus_minus, 300).back(), top * 100.0f - 50.0f);
    Lfo free_running = make_lfo({kLfoSaw, 0, 0, 64, 0, 0, 100});
    EXPECT_EQ(outputs(free_running, 129).back(), 0.0f);
}

TEST(Lfo, SampleAndHoldDrawsAtEveryWrap) {
    // A step of 2^30 is a quarter cycle, so the output can only change on ticks 0, 4, 8 and so on.
    // 40 ticks make 10 cycles and give 10 distinct draws.
    Lfo l = make_lfo({kLfoSampleHold, 0, 0, 128, 0, 0, 128}, 777);  // 4 ticks per cycle
    const auto o = outputs(l, 40);
    EXPECT_EQ(o[0], 128.0f * phase_fraction(777u));  // no wrap yet
    std::set<float> values;
    for (int i = 0; i < 40; ++i) {
        if (i % 4 != 0) {
            EXPECT_EQ(o[i], o[i - 1]) << i;
        }
        values.insert(o[i]);
    }
    EXPECT_EQ(values.size(), 10u);
    Lfo again = make_lfo({kLfoSampleHold, 0, 0, 128, 0, 0, 128}, 777);
    // The same seed replays the same draws, and a different seed changes them.
    EXPECT_EQ(outputs(again, 40), o);
    Lfo other = make_lfo({kLfoSampleHold, 0, 0, 128, 0, 0, 128}, 778);
    EXPECT_NE(outputs(other, 40), o);
}

TEST(Lfo, KeySyncRestartsAtThePhaseAndDrawsANewValue) {
    Lfo l = make_lfo({kLfoSampleHold, 1, 0, 20, 64, 0, 128}, 5);
    const float first = outputs(l, 1)[0];
    // The phase of 64 becomes a half cycle (0x80000000). `last_phase` is set to all ones so the
    // next tick counts as a wrap.
    lfo_key_sync(l);
    EXPECT_EQ(l.phase, 0x80000000u);
    EXPECT_EQ(l.last_phase, 0xFFFFFFFFu);
    EXPECT_NE(outputs(l, 1)[0], first);  // phase < all ones: a new draw
    Lfo saw = make_lfo({kLfoSaw, 1, 0, 64, 32, 0, 128});
    outputs(saw, 50);
    lfo_key_sync(saw);
    // A phase of 32 restarts the saw at a quarter cycle, giving 32 at amplify 128.
    EXPECT_EQ(outputs(saw, 1)[0], 32.0f);
    Lfo unsynced = make_lfo({kLfoSaw, 0, 0, 64, 32, 0, 128});
    outputs(unsynced, 50);
    lfo_key_sync(unsynced);
    // With `key_sync` 0 the call has no effect: the 51st tick of the free run gives 50.
    EXPECT_EQ(outputs(unsynced, 1)[0], 50.0f);
}

}  // namespace
}  // namespace zpm
