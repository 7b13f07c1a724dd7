// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The voice: parameter conversion (panning, Balance), routing, the amplitude
// ramp, the guard value on every sample, note-on with each KeySync setting.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/song_builder.h"
#include "synth/counter_source.h"
#include "synth/rate_constants.h"
#include "synth/voice.h"
#include "synth/voice_batch.h"

namespace zpm {
namespace {

// Samples per frame. The channel and aux buffers hold twice this many values because they are
// interleaved stereo.
constexpr int kFrame = 128;

// A voice with the instance's buffers around it.
struct VoiceRig {
    RateConstants rc{};
    // voice_init takes the LFO random seeds from this counter, as LfoSeedsComeFromTheCounter
    // shows.
    CounterSource counter = counter_seeded(99);
    SynthVoice v{};
    std::vector<float> voice_buffer = std::vector<float>(kFrame), voice_buffer2 = std::vector<float>(kFrame);
    std::vector<float> channel_buffer = std::vector<float>(2 * kFrame);
    // The same buffer is passed as both aux buses.
    std::vector<float> aux = std::vector<float>(2 * kFrame);
    // This is a copy of the patch parameters, which tests edit before calling set().
    float params[kVoiceParamCount];

    explicit VoiceRig(const test::PatchSpec& patch = test::simple_patch()) {
        // 44100 Hz makes the pitch expectations match the oscillator tests.
        rate_constants_init(rc, 44100);
        voice_init(v, counter);
        for (int i = 0; i < kVoiceParamCount; ++i) params[i] = patch.params[i];
    }
    // voice_set re-reads the whole params array, so edits take effect on the next set(), note_on()
    // or frame().
    void set() { voice_set(v, rc, params); }
    void note_on(int note, int velocity = 100) {
        set();
        voice_note_on(v, rc, note, velocity);
    }
    // One frame as the frame driver runs it: refresh, tick, render.
    std::vector<float> frame() {
        set();
        voice_tick(v, rc);
        // Cleared each frame so that the returned frame holds only this frame's output.
        std::fill(channel_buffer.begin(), channel_buffer.end(), 0.0f);
        const VoiceBuffers b{voice_buffer.data(), voice_buffer2.data(), channel_buffer.data(), aux.data(),
                             aux.data()};
        voice_render(v, rc, b, kFrame);
        return channel_buffer;
    }
    std::vector<float> frames(int count) {
        std::vector<float> out;
        for (int i = 0; i < count; ++i) {
            const auto f = frame();
            out.insert(out.end(), f.begin(), f.end());
        }
        return out;
    }
};

TEST(Voice, EqualPowerPanning) {
    struct Case { float pan, left, right; };
    const Case cases[] = {
        {0, 1.0f, 0.0f}, {64, 0.70711f, 0.70711f}, {128, 0.0f, 1.0f}, {32, 0.86603f, 0.5f}, {127, 0.08839f, 0.99609f},
    };
    for (const auto& c : cases) {
        VoiceRig r;
        r.params[0] = c.pan;
        r.set();
        // Square-root panning: left is sqrt(1 - pan/128) and right is sqrt(pan/128). For example,
        // pan 32 gives sqrt(0.75) ≈ 0.866 and sqrt(0.25) = 0.5, and pan 127 gives about 0.0884 and
        // 0.9961.
        EXPECT_NEAR(r.v.left_gain, c.left, 1e-5f) << c.pan;
        EXPECT_NEAR(r.v.right_gain, c.right, 1e-5f) << c.pan;
    }
}

TEST(Voice, BalanceGains) {
    struct Case { float balance, vcf1, vcf2; };
    const Case cases[] = {
        {64, 1.0f, 1.0f}, {127, 0.015625f, 1.0f}, {0, 1.0f, 0.0f}, {96, 0.5f, 1.0f}, {32, 1.0f, 0.5f},
        {63.7f, 1.0f + 0.3f / 64.0f, 1.0f},  // rounds to 0: VCF 1 a little above 1
        {63.4f, 1.0f, 1.0f - 0.6f / 64.0f},
    };
    for (const auto& c : cases) {
        VoiceRig r;
        r.params[27] = c.balance;
        r.set();
        // With offset d = balance - 64, a rounded d of at least 0 gives VCF 1 the gain 1 - d/64. A
        // negative rounded d gives VCF 2 the gain 1 + d/64. The gain uses the unrounded d: 63.7
        // rounds to 0, so VCF 1 gets 1 + 0.3/64, while 63.4 rounds to -1, so VCF 2 gets 1 -
        // 0.6/64.
        EXPECT_NEAR(r.v.vcf1_gain, c.vcf1, 1e-6f) << c.balance;
        EXPECT_NEAR(r.v.vcf2_gain, c.vcf2, 1e-6f) << c.balance;
    }
}

TEST(Voice, EverySampleCarriesTheGuardValue) {
    VoiceRig r;
    // These parameters are the three oscillators' modes.
    r.params[2] = r.params[8] = r.params[14] = 0;  // all oscillators off
    r.note_on(60);
    // Even with no oscillator sounding, every output sample equals the guard value exactly.
    for (float x : r.frames(3)) ASSERT_EQ(x, 3.814697265625e-06f);
}

TEST(Voice, NoteSetsThePitchWithTheVoiceTranspose) {
    VoiceRig r;
    // A voice transpose of 76 is +12 semitones, so note 48 reaches the oscillators as 60, with the
    // middle-C step. v.note keeps the untransposed 48.
    r.params[1] = 76;  // +12
    r.note_on(48);
    EXPECT_EQ(r.v.osc[0].note, 60.0f);
    EXPECT_EQ(r.v.osc[0].phase_step, 12740061u);
    EXPECT_EQ(r.v.note, 48);
    EXPECT_EQ(r.v.velocity, 100.0f);
}

TEST(Voice, AmplitudeRampsToTheEnvelopeOverEachFrame) {
    VoiceRig r;
    r.params[32] = 64;   // attack in 64 ticks: 2 per tick
    r.params[37] = 128;  // Amplify 1 (reachable through modulation)
    r.note_on(60);
    r.frame();
    // After one tick the envelope is at 2 of 128. amp_step is that rise spread over the 128
    // samples of the frame.
    EXPECT_NEAR(r.v.amp, 2.0f / 128.0f, 1e-7f);
    EXPECT_NEAR(r.v.amp_step, 2.0f / 128.0f / 128.0f, 1e-9f);
    r.frame();
    EXPECT_NEAR(r.v.amp, 4.0f / 128.0f, 1e-7f);
}

TEST(Voice, PanningShapesTheStereoOutput) {
    VoiceRig r;
    r.params[0] = 32;
    r.note_on(60);
    const auto x = r.frames(4);
    const float eps = 3.814697265625e-06f;
    int checked = 0;
    // The first frame is skipped, and the guard value is subtracted from both sides. Near-zero
    // samples are skipped because the guard and rounding would dominate their ratio.
    for (size_t i = 256; i < x.size(); i += 2) {
        const float l = x[i] - eps, rr = x[i + 1] - eps;
        if (std::fabs(l) < 0.01f) continue;
        // The right-to-left ratio must equal 0.5 / 0.86603, the pan-32 gains.
        EXPECT_NEAR(rr / l, 0.5f / 0.86603f, 1e-3f);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// Oscillator output through the routing; the channel buffer's left side.
std::vector<float> routed(float routing, float balance, float vcf1_mode, float vcf2_mode) {
    test::PatchSpec p = test::simple_patch();
    // Index 2 is oscillator 1's mode. 26 and 27 set routing and Balance. 20 and 23 set the two
    // filters' modes, and 21 and 24 set a parameter for each filter.
    p.params[2] = 2;  // pulse: rich in harmonics
    p.params[26] = static_cast<uint8_t>(routing);
    p.params[27] = static_cast<uint8_t>(balance);
    p.params[20] = static_cast<uint8_t>(vcf1_mode);
    p.params[21] = 40;
    p.params[23] = static_cast<uint8_t>(vcf2_mode);
    p.params[24] = 90;
    VoiceRig r(p);
    r.note_on(57);
    const auto x = r.frames(6);
    std::vector<float> left;
    for (size_t i = 0; i < x.size(); i += 2) left.push_back(x[i]);
    return left;
}

TEST(Voice, Routing) {
    // Single runs VCF 1 only.
    EXPECT_EQ(routed(0, 64, kVcfLow, kVcfHigh), routed(0, 64, kVcfLow, kVcfOff));
    // Serial runs VCF 1, then VCF 2.
    EXPECT_EQ(routed(1, 64, kVcfLow, kVcfOff), routed(0, 64, kVcfLow, kVcfOff));
    // Adding a high-pass after the low-pass must change the output, which shows that Serial
    // reaches VCF 2.
    EXPECT_NE(routed(1, 64, kVcfLow, kVcfHigh), routed(0, 64, kVcfLow, kVcfOff));
    // Parallel with Balance 0 is VCF 1 alone.
    EXPECT_EQ(routed(2, 0, kVcfLow, kVcfHigh), routed(0, 0, kVcfLow, kVcfHigh));
    // Routing values above 2 run serially.
    EXPECT_EQ(routed(5, 64, kVcfLow, kVcfHigh), routed(1, 64, kVcfLow, kVcfHigh));
}

TEST(Voice, ParallelBalanceMixesBothFilters) {
    // With both filters off the mix is the signal times vcf1_gain + vcf2_gain.
    const auto single = routed(0, 64, kVcfOff, kVcfOff);
    const auto full = routed(2, 127, kVcfOff, kVcfOff);
    const auto even = routed(2, 64, kVcfOff, kVcfOff);
    const float eps = 3.814697265625e-06f;
    for (size_t i = 128; i < single.size(); ++i) {
        // Balance 127 gives gains of 1/64 and 1, and Balance 64 gives 1 and 1. The guard is
        // removed before scaling because it is not multiplied by the mix.
        ASSERT_NEAR(full[i] - eps, (single[i] - eps) * (1.0f + 1.0f / 64.0f), 1e-5f) << i;
        ASSERT_NEAR(even[i] - eps, (single[i] - eps) * 2.0f, 1e-5f) << i;
    }
}

TEST(Voice, KeySyncNoneKeepsThePhases) {
    VoiceRig r;
    // Index 58 is KeySync.
    r.params[58] = 0;
    r.note_on(60);
    r.frames(2);
    const uint32_t phase = r.v.osc[0].phase;
    r.note_on(64);
    // With KeySync 0 a new note leaves the oscillator phase where it was.
    EXPECT_EQ(r.v.osc[0].phase, phase);
}

TEST(Voice, KeySyncOscRestartsPhasesButNotNoise) {
    VoiceRig r;
    r.params[58] = 1;
    r.params[8] = 4;  // Osc 2 noise
    r.params[13] = 64;
    r.note_on(60);
    r.frames(2);
    const uint32_t seed = r.v.osc[1].noise_seed;
    r.note_on(64);
    EXPECT_EQ(r.v.osc[0].phase, 0u);
    // With KeySync 1 the phases restart at 0, but oscillator 2's noise seed keeps its running
    // value.
    EXPECT_EQ(r.v.osc[1].noise_seed, seed);
}

TEST(Voice, KeySyncFullRepeatsTheNoteExactly) {
    test::PatchSpec p = test::simple_patch();
    p.params[58] = 2;
    p.params[8] = 4;  p.params[13] = 64;              // noise
    p.params[20] = kVcfMoogL; p.params[21] = 60; p.params[22] = 80;
    p.params[28] = 1; p.params[29] = 50; p.params[30] = 100; p.params[31] = 64;  // OD
    VoiceRig r(p);
    r.note_on(60);
    const auto first = r.frames(5);
    voice_note_off(r.v);
    r.frames(3);
    r.note_on(60);
    const auto second = r.frames(5);
    // With KeySync 2 the noise, filter and overdrive state are all restored, so the repeated note
    // is bit-identical.
    EXPECT_EQ(first, second);
}

TEST(Voice, ReleaseFromAttackUsesTheLevelReached) {
    VoiceRig r;
    r.params[32] = 64;
    r.params[36] = 64;
    r.note_on(60);
    r.frames(5);
    // Attack 64 gains 2 per tick, so five frames reach a level of 10.
    EXPECT_EQ(r.v.amp_eg.level, 10.0f);
    voice_note_off(r.v);
    // voice_note_off only marks the release. The envelope changes state on the next tick.
    EXPECT_EQ(r.v.amp_eg.state, kEnvAttack);  // nothing happens before the tick
    r.frame();
    EXPECT_EQ(r.v.amp_eg.state, kEnvRelease);
    // The release starts from the level reached, 10, and applies one release_factor per tick.
    EXPECT_FLOAT_EQ(r.v.amp_eg.level, 10.0f * r.v.amp_eg.release_factor);
}

TEST(Voice, NoteOnClearsTheDcFilterWhateverTheSync) {
    VoiceRig r;
    r.params[58] = 0;
    r.note_on(60);
    r.frames(3);
    // Three frames leave a nonzero output in the DC filter, so clearing it can be observed.
    ASSERT_NE(r.v.dc.last_output, 0.0f);
    r.note_on(62);
    EXPECT_EQ(r.v.dc.last_input, 0.0f);
    EXPECT_EQ(r.v.dc.last_output, 0.0f);
}

TEST(Voice, LfoSeedsComeFromTheCounter) {
    CounterSource counter = counter_seeded(1000);
    SynthVoice v{};
    voice_init(v, counter);
    // LFO 1 takes the counter's value, and LFO 2 takes that value plus kCounterSeedStride.
    // Initialisation reads the counter exactly twice.
    EXPECT_EQ(v.lfo[0].random_seed, 1000u);
    EXPECT_EQ(v.lfo[1].random_seed, 1000u + kCounterSeedStride);
    EXPECT_EQ(counter.reads, 2u);
}

}  // namespace
}  // namespace zpm
