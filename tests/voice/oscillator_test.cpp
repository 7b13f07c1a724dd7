// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Oscillators: pitch law, the box-filtered waveforms against the mean of
// the ideal waveform, measured frequencies, noise, FM, aux and ring, and the
// low-step mend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/numerics.h"
#include "synth/rate_constants.h"
#include "synth/units/oscillator.h"

namespace zpm {
namespace {

// Defaults to 44100 Hz, the rate that every pitch expectation below assumes unless a case passes
// its own rate.
RateConstants rate(int hz = 44100) { return rate_constants_for(hz); }

// The field order matches the six-value array that make_osc hands to osc_set, so only mode must be
// given. Txpose, detune and color default to 64, which the pitch tests treat as the neutral Txpose
// and Detune. Volume defaults to 128, the value the waveform tests use for a gain of 1.
struct OscParams {
    float mode, ring = 0, txpose = 64, detune = 64, color = 64, volume = 128;
};

// The note is stored before osc_set runs, because osc_set derives phase_step from o.note. PitchLaw
// shows the step following the note passed here.
Oscillator make_osc(const OscParams& p, float note = 60.0f, int index = 0, int hz = 44100) {
    Oscillator o{};
    osc_init(o, index);
    o.note = note;
    const float params[6] = {p.mode, p.ring, p.txpose, p.detune, p.color, p.volume};
    osc_set(o, rate(hz), params);
    return o;
}

// An empty buffer becomes n zeros. A filled buffer is passed through unchanged, so tests can see
// how each mode combines with existing content; it must hold at least n samples. Both bus pointers
// are null, so only modes that do not read a bus belong here.
std::vector<float> render(Oscillator& o, int n, std::vector<float> buffer = {}) {
    if (buffer.empty()) buffer.assign(n, 0.0f);
    osc_render(o, buffer.data(), n, nullptr, nullptr);
    return buffer;
}

// Frequency from the rising zero crossings, interpolated between samples.
double measured_frequency(const std::vector<float>& x, int hz) {
    // The first crossing only anchors the count, and each later crossing adds one whole cycle.
    // Cycles divided by elapsed samples, times the rate, gives Hz. With fewer than two crossings
    // the quotient is 0/0.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // Linear interpolation gives where the line through the two samples meets zero. For
            // example, -0.2 then 0.6 puts the crossing 0.25 of a sample after i-1.
            const double t = (i - 1) + x[i - 1] / double(x[i - 1] - x[i]);
            if (first < 0) first = t;
            else ++crossings;
            last = t;
        }
    }
    return crossings * double(hz) / (last - first);
}

// Note 60 sounds at 130.8128 Hz, and its step is that frequency times 2^32 / 44100. This equals
// 261.6256 * 2^31 / 44100, as used below.
TEST(Oscillator, MiddleCPhaseStep) {
    // 261.6256 * 2^31 / 44100 = 12740060.6: rounding once gives 12740061, so
    // the often quoted 12740060 is one below; either is within one step.
    Oscillator o = make_osc({kOscSawTri});
    EXPECT_NEAR(static_cast<double>(o.phase_step), 12740060.0, 1.0);
    EXPECT_EQ(o.phase_step, 12740061u);
}

TEST(Oscillator, PitchLaw) {
    struct Case { float note, txpose, detune; double steps_per_cycle; };
    // Each expectation is samples per cycle, 2^32 / phase_step. Txpose counts semitones from 64,
    // so 76 is +12 and 52 is -12. Detune 128 adds half a semitone.
    const Case cases[] = {
        {60, 64, 64, 4294967296.0 / 12740061.0},        // 130.81 Hz, 337.1 samples
        {72, 64, 64, 4294967296.0 / 12740061.0 / 2.0},  // one octave up
        {60, 76, 64, 4294967296.0 / 12740061.0 / 2.0},  // Txpose +12 does the same
        {60, 64, 128, 4294967296.0 / 12740061.0 / std::pow(2.0, 0.5 / 12.0)},  // +half a semitone
        {60, 52, 64, 4294967296.0 / 12740061.0 * 2.0},
    };
    for (const auto& c : cases) {
        Oscillator o = make_osc({kOscSawTri, 0, c.txpose, c.detune}, c.note);
        // The tolerance is relative, 1e-5 of the cycle length, so it scales from the octave down
        // to the octave up.
        EXPECT_NEAR(4294967296.0 / o.phase_step, c.steps_per_cycle, c.steps_per_cycle * 1e-5)
            << c.note << " " << c.txpose << " " << c.detune;
    }
}

TEST(Oscillator, TooHighPitchBecomesHalfACyclePerSample) {
    // Note 127 with every transpose at its highest lies far above half the sample rate. The step
    // is clamped to 2^31, exactly half a cycle per sample.
    Oscillator o = make_osc({kOscSawTri, 0, 127, 127}, 127.0f);
    EXPECT_EQ(o.phase_step, 0x80000000u);
}

TEST(Oscillator, RenderedFrequencies) {
    struct Case { float mode, note; int hz; double expected; };
    const Case cases[] = {
        {kOscSin, 69, 44100, 220.0},         // 130.8128 * 2^(9/12)
        {kOscSawTri, 72, 44100, 261.6256},
        {kOscPulse, 81, 44100, 440.0},
        {kOscSin, 69, 48000, 220.0},         // the pitch follows the rate
        {kOscFm, 57, 96000, 110.0},
    };
    for (const auto& c : cases) {
        // Rendering c.hz samples gives one second of audio, for example about 219 measured cycles
        // at 220 Hz. The 48000 and 96000 rows check that the step is derived from the rate
        // actually used.
        Oscillator o = make_osc({c.mode}, c.note, 0, c.hz);
        const auto x = render(o, c.hz);
        EXPECT_NEAR(measured_frequency(x, c.hz), c.expected, 0.01) << c.mode << " " << c.note;
    }
}

// The ideal waveforms, and their mean over the phase interval [p - f, p]
// (wrapping through 1), by fine midpoint integration in double.
double ideal_saw_tri(double phi, double c) {
    // The waveform rises from -1 at phase 0 to +1 at the break point c, then falls back to -1 at
    // phase 1. c = 0.5 gives a symmetric triangle. With c = 0 the test phi < c is never true, so
    // only the falling saw remains and the division by c is never reached.
    return phi < c ? -1.0 + 2.0 * phi / c : 1.0 - 2.0 * (phi - c) / (1.0 - c);
}
// The output is +1 before the break point and -1 after it, so c is the duty cycle.
double ideal_pulse(double phi, double c) { return phi < c ? 1.0 : -1.0; }

template <typename W>
double interval_mean(W w, double p, double f, double c) {
    const int steps = 20000;
    double sum = 0.0;
    for (int k = 0; k < steps; ++k) {
        double phi = p - f + (k + 0.5) * f / steps;
        if (phi < 0.0) phi += 1.0;
        sum += w(phi, c);
    }
    return sum / steps;
}

TEST(Oscillator, SawTriAndPulseAreTheMeanOfTheIdealWaveform) {
    uint32_t lcg = 12345;
    // A fixed seed makes the 60 trials identical on every run. The uint32_t arithmetic wraps
    // modulo 2^32.
    auto next = [&] { return lcg = lcg * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 60; ++trial) {
        const bool is_pulse = trial % 2;
        // Color runs from 1 to 126, which avoids 0 and 128. Both of those put the break point at
        // 0, as Color128BehavesLikeColor0 shows.
        const float color = 1.0f + static_cast<float>(next() % 126);
        Oscillator o = make_osc({is_pulse ? float(kOscPulse) : float(kOscSawTri), 0, 64, 64, color, 100});
        // The step is overwritten after osc_set, so the pitch comes from here and not from the
        // note.
        o.phase_step = (next() % (1u << 30)) + (1u << 25);  // f from 0.008 to 0.26
        // A random start phase places wraps and break crossings anywhere within the 48 samples.
        o.phase = next();
        const uint32_t start = o.phase;
        const auto out = render(o, 48);
        const double f = phase_fraction(o.phase_step);
        const double c = phase_fraction(o.break_point);
        for (int i = 0; i < 48; ++i) {
            // Sample i is compared with the step ending at start + i * step, so the first sample
            // uses the stored phase before any advance. The unsigned product wraps just as the
            // oscillator's phase does.
            const double p = phase_fraction(start + static_cast<uint32_t>(i) * o.phase_step);
            const double mean = is_pulse ? interval_mean(ideal_pulse, p, f, c)
                                         : interval_mean(ideal_saw_tri, p, f, c);
            // Volume 100 scales the ideal mean by 100/128.
            ASSERT_NEAR(out[i], 100.0 / 128.0 * mean, 5e-4)
                << (is_pulse ? "pulse" : "saw/tri") << " color " << color << " f " << f << " p " << p;
        }
    }
}

TEST(Oscillator, EveryCrossingCaseIsTheMeanOfTheIdealWaveform) {
    // One sample per row of the flag table: previous phase below the break
    // point, wrap since the previous sample, current phase below it.
    struct Case { const char* name; double c, f, p; };
    const Case cases[] = {
        {"inside_falling", 0.25, 0.1, 0.6},
        {"inside_rising", 0.7, 0.1, 0.3},
        {"across_wrap_and_break", 0.05, 0.2, 0.1},
        {"across_wrap", 0.6, 0.2, 0.1},
        {"across_break", 0.4, 0.2, 0.5},
        {"across_break_and_wrap", 0.95, 0.2, 0.1},
    };
    // Truncates x * 2^32 to a phase. Every input is below 1, so the value fits in 32 bits.
    auto to_phase = [](double x) { return static_cast<uint32_t>(x * 4294967296.0); };
    for (const auto& c : cases) {
        for (bool is_pulse : {false, true}) {
            // Color does not matter here because break_point is overwritten next. Volume 128 makes
            // the output equal the bare mean.
            Oscillator o = make_osc({is_pulse ? float(kOscPulse) : float(kOscSawTri), 0, 64, 64, 64, 128});
            o.break_point = to_phase(c.c);
            o.phase_step = to_phase(c.f);
            o.phase = to_phase(c.p);
            const float out = render(o, 1)[0];
            const double mean = is_pulse ? interval_mean(ideal_pulse, c.p, c.f, c.c)
                                         : interval_mean(ideal_saw_tri, c.p, c.f, c.c);
            EXPECT_NEAR(out, mean, 2e-4) << c.name << (is_pulse ? " pulse" : " saw/tri");
        }
    }
}

TEST(Oscillator, TriangleWithWholeCycleIsSymmetric) {
    Oscillator o = make_osc({kOscSawTri, 0, 64, 64, 64, 128});
    // At 64 samples per cycle each sample covers 1/64 of a cycle.
    o.phase_step = 1u << 26;  // 64 samples per cycle
    const auto x = render(o, 64);
    float lo = 1, hi = -1;
    for (float v : x) lo = std::min(lo, v), hi = std::max(hi, v);
    // The extremes are means over 1/64 of a cycle around the corners, so they fall slightly short
    // of ±1.
    EXPECT_NEAR(hi, 1.0f, 0.05f);
    EXPECT_NEAR(lo, -1.0f, 0.05f);
    // Each sample is the mean over the step that ends at it, so the mirror
    // axis lies half a sample before the peak phase.
    for (int i = 1; i < 32; ++i) EXPECT_NEAR(x[32 + i], x[33 - i], 1e-5f) << i;
}

TEST(Oscillator, SawWithColorZeroFalls) {
    Oscillator o = make_osc({kOscSawTri, 0, 64, 64, 0, 128});
    // With Color 0 the break point is 0, so this is a pure falling saw.
    o.phase_step = 1u << 26;
    const auto x = render(o, 128);
    // x[0] covers the last 1/64 of the previous cycle, the bottom of the ramp, and x[1] jumps back
    // near the top. The fall is therefore checked from x[2] onward.
    for (int i = 2; i < 64; ++i) EXPECT_LT(x[i], x[i - 1]) << i;
    EXPECT_NEAR(x[1], 1.0f - 1.0f / 64.0f, 1e-5f);   // mean of 1 - 2 phi over [0, 1/64]
    // x[63] covers [62/64, 63/64], and the mean of 1 - 2 phi over it is 1 - 125/64.
    EXPECT_NEAR(x[63], 1.0f - 125.0f / 64.0f, 1e-5f);
    EXPECT_NEAR(x[64], 1.0f - 127.0f / 64.0f, 1e-5f);  // the step across the reset
}

TEST(Oscillator, PulseShapes) {
    Oscillator low = make_osc({kOscPulse, 0, 64, 64, 0, 64});
    // Color 0 leaves no high part, so every sample is -1 times the gain 64/128.
    for (float v : render(low, 500)) ASSERT_EQ(v, -0.5f);
    Oscillator square = make_osc({kOscPulse, 0, 64, 64, 64, 128});
    square.phase_step = 1u << 26;
    const auto x = render(square, 64);
    // The square's break point lies at half a cycle. x[1] and x[31] lie wholly below it, and x[33]
    // covers [32/64, 33/64], which lies wholly above it.
    EXPECT_EQ(x[1], 1.0f);
    EXPECT_EQ(x[31], 1.0f);
    EXPECT_EQ(x[33], -1.0f);
}

TEST(Oscillator, Color128BehavesLikeColor0) {
    for (float mode : {float(kOscSawTri), float(kOscPulse)}) {
        Oscillator a = make_osc({mode, 0, 64, 64, 0, 100}, 50);
        Oscillator b = make_osc({mode, 0, 64, 64, 128, 100}, 50);
        // Color 128 wraps the break point to 0, so both renders must match to the bit.
        EXPECT_EQ(b.break_point, 0u);
        EXPECT_EQ(render(a, 1000), render(b, 1000)) << mode;
    }
}

TEST(Oscillator, StepsBelow512StayFinite) {
    // Note 0 with every transpose at its lowest moves less than one fraction
    // unit per sample. Across the wrap and the break point the output is the
    // waveform's value at the phase instead of a division by zero.
    for (float mode : {float(kOscSawTri), float(kOscPulse)}) {
        for (float color : {0.0f, 30.0f, 64.0f, 128.0f}) {
            Oscillator o = make_osc({mode, 0, 0, 0, color, 128}, -64.0f);
            ASSERT_LT(o.phase_step, 512u);
            ASSERT_GT(o.phase_step, 0u);
            // Subtracting 20 steps from 0 wraps modulo 2^32, which puts the phase 20 steps before
            // the cycle's end.
            o.phase = 0u - 20 * o.phase_step;  // wraps after 20 samples
            auto x = render(o, 40);
            // With a break point of 0 this repeats the wrap case. With any other break point it
            // crosses the break.
            o.phase = o.break_point - 20 * o.phase_step;  // crosses the break point
            auto y = render(o, 40);
            x.insert(x.end(), y.begin(), y.end());
            for (float v : x) {
                ASSERT_TRUE(std::isfinite(v)) << mode << " " << color;
                // Besides staying finite, the samples must not overshoot the waveform's ±1 range
                // at gain 1.
                ASSERT_LE(std::fabs(v), 1.0f);
            }
        }
    }
    Oscillator pulse = make_osc({kOscPulse, 0, 0, 0, 64, 128}, -64.0f);
    // Starts two steps before half a cycle. p[0] still lies in the high part, and p[3] lies in the
    // low part.
    pulse.phase = 0x80000000u - 2 * pulse.phase_step;
    const auto p = render(pulse, 4);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[3], -1.0f);
    Oscillator tri = make_osc({kOscSawTri, 0, 0, 0, 64, 128}, -64.0f);
    tri.phase = 0u - tri.phase_step;
    const auto t = render(tri, 2);
    EXPECT_NEAR(t[0], -1.0f, 1e-5f);  // just before the wrap: the falling end
    EXPECT_NEAR(t[1], -1.0f, 1e-5f);  // at phase 0: the rising start
}

// The box-filtered rows are evaluated in their written order of operations;
// a regrouped sum or a hoisted quotient moves the last bit of these samples.
TEST(Oscillator, RowsKeepTheirWrittenOrderToTheBit) {
    struct Case { const char* row; int mode; float gain; uint32_t step, break_point, phase; float expected; };
    const Case cases[] = {
        // Color 0 saw: across the wrap and the break point, then inside the falling part.
        {"saw wrap", kOscSawTri, 127.0f / 128.0f, 0x309800u, 0u, 0u, -0x1.fba0cp-1f},
        {"saw falling", kOscSawTri, 127.0f / 128.0f, 0x309800u, 0u, 0xad22a00u, 0x1.d16e56p-1f},
        // Pulse rising through the wrap: (2p * g)/f - g.
        {"pulse wrap", kOscPulse, 0x1.2p-2f, 6708u << 9, 0x80000000u, 958u << 9, -0x1.9b7a48p-3f},
    };
    for (const auto& c : cases) {
        // No osc_set call is made, so mode, gain, step, break point and phase are exactly the
        // row's values. The expected hexadecimal floats are compared bit for bit.
        Oscillator o{};
        osc_init(o, 0);
        o.mode = c.mode;
        o.gain = c.gain;
        o.phase_step = c.step;
        o.break_point = c.break_point;
        o.phase = c.phase;
        EXPECT_EQ(render(o, 1)[0], c.expected) << c.row;
    }
}

TEST(Oscillator, SineStartsAtZeroAndPeaksAtAQuarter) {
    Oscillator o = make_osc({kOscSin, 0, 64, 64, 64, 64});
    // A quarter cycle per sample samples the sine at 0, 1/4, 1/2 and 3/4 of a cycle. Volume 64
    // gives a peak of 0.5.
    o.phase_step = 1u << 30;
    const auto x = render(o, 4);
    // The sine is read at the stored phase with no box filter, so the first sample is exactly at
    // phase 0.
    EXPECT_NEAR(x[0], 0.0f, 1e-6f);
    EXPECT_NEAR(x[1], 0.5f, 1e-5f);
    EXPECT_NEAR(x[2], 0.0f, 1e-5f);
    EXPECT_NEAR(x[3], -0.5f, 1e-5f);
}

TEST(FastSin, FollowsTheSineOverTheFoldedRange) {
    // The range begins at -1.5, just above -pi/2, because lower negative inputs are not folded, as
    // the next test shows.
    for (float x = -1.5f; x < 20.0f; x += 0.01f) ASSERT_NEAR(fast_sin(x), std::sin(x), 2e-4) << x;
}

TEST(FastSin, NegativeRemaindersBelowMinusHalfPiAreNotFolded) {
    // -3 stays -3 and enters the polynomial unfolded.
    const double y = -3.0;
    // These are the polynomial coefficients the next assertion expects fast_sin to apply to an
    // unfolded argument.
    const double poly = y - 0.16666 * y * y * y + 0.0083143 * std::pow(y, 5) - 0.00018542 * std::pow(y, 7);
    EXPECT_NEAR(fast_sin(-3.0f), poly, 1e-4);
    // At -3 the unfolded polynomial differs from the true sine by more than 0.01.
    EXPECT_GT(std::fabs(fast_sin(-3.0f) - std::sin(-3.0)), 0.01);
}

TEST(Oscillator, NoiseIsRepeatableAndLeavesThePhase) {
    Oscillator a = make_osc({kOscNoise, 0, 64, 64, 0, 128}, 60, 1);
    Oscillator b = make_osc({kOscNoise, 0, 64, 64, 0, 128}, 60, 1);
    Oscillator c = make_osc({kOscNoise, 0, 64, 64, 0, 128}, 60, 2);
    const auto xa = render(a, 2000), xb = render(b, 2000), xc = render(c, 2000);
    // Equal indices give equal noise, and a different index gives different noise.
    EXPECT_EQ(xa, xb);
    EXPECT_NE(xa, xc);
    // Noise does not advance the phase, which stays at its initial 0.
    EXPECT_EQ(a.phase, 0u);
    double mean = 0, power = 0;
    for (float v : xa) mean += v, power += v * v;
    // Uniform noise on [-1, 1] has mean 0 and mean square 1/3.
    EXPECT_NEAR(mean / 2000, 0.0, 0.05);
    EXPECT_NEAR(power / 2000, 1.0 / 3.0, 0.05);  // nearly white: uniform noise at Color 0
}

TEST(Oscillator, NoiseColourIgnoresTheNote) {
    Oscillator a = make_osc({kOscNoise, 0, 64, 64, 100, 128}, 30);
    Oscillator b = make_osc({kOscNoise, 0, 64, 64, 100, 128}, 90);
    // The noise frequency depends on Txpose and not on the note: 1/32 at Txpose 64, and about 0.95
    // at Txpose 127.
    EXPECT_FLOAT_EQ(a.noise_freq, 1.0f / 32.0f);
    EXPECT_EQ(a.noise_freq, b.noise_freq);
    EXPECT_NEAR(make_osc({kOscNoise, 0, 127, 64}).noise_freq, 0.95f, 0.01f);
    // The damping is 1 - sqrt(Color/128). For example, Color 100 gives about 0.116.
    EXPECT_NEAR(a.noise_damp, 1.0f - std::sqrt(100.0f / 128.0f), 1e-6f);
}

TEST(Oscillator, FmOnSilenceIsASine) {
    Oscillator fm = make_osc({kOscFm, 0, 64, 64, 64, 96});
    Oscillator sine = make_osc({kOscSin, 0, 64, 64, 64, 96});
    const auto a = render(fm, 1000), b = render(sine, 1000);
    // The zero buffer is FM's modulation input, so with no modulation FM must match the plain sine
    // within 2e-4.
    for (int i = 0; i < 1000; ++i) ASSERT_NEAR(a[i], b[i], 2e-4f) << i;
}

TEST(Oscillator, FmShiftsThePhaseByTwoCyclesPerUnit) {
    Oscillator o = make_osc({kOscFm, 0, 64, 64, 64, 128});
    o.phase = 0x40000000u;  // a quarter cycle: sine 1
    // 0.125 of input times two cycles per unit adds a quarter cycle. A quarter plus a quarter is
    // half a cycle, where the sine is 0.
    std::vector<float> buf = {0.125f};  // shifts a further quarter
    osc_render(o, buf.data(), 1, nullptr, nullptr);
    EXPECT_NEAR(buf[0], 0.0f, 1e-4f);
}

TEST(Oscillator, AuxReplacesUnlessRing) {
    const std::vector<float> bus = {0.25f, 0.5f, -1.0f, 0.0f};
    Oscillator a = make_osc({kOscAuxA, 0, 64, 64, 64, 64});
    std::vector<float> buf = {9.0f, 9.0f};
    osc_render(a, buf.data(), 2, bus.data(), nullptr);
    // The bus is read as stereo pairs, and each pair's sum is used: 0.25 + 0.5 = 0.75, times the
    // gain 64/128 and the factor 0.6. The 9.0 already in the buffer is discarded.
    EXPECT_FLOAT_EQ(buf[0], 0.75f * 0.5f * 0.6f);
    EXPECT_FLOAT_EQ(buf[1], -1.0f * 0.5f * 0.6f);
    Oscillator b = make_osc({kOscAuxB, 1, 64, 64, 64, 64});
    buf = {2.0f, 2.0f};
    // Aux B reads the second bus pointer. With Ring set, it multiplies the 2.0 already in the
    // buffer.
    osc_render(b, buf.data(), 2, nullptr, bus.data());
    EXPECT_FLOAT_EQ(buf[0], 2.0f * 0.75f * 0.5f * 0.6f);
}

TEST(Oscillator, CombiningWithTheBuffer) {
    struct Case { float mode, ring; bool keeps_input; };
    const Case cases[] = {
        {kOscSawTri, 0, true}, {kOscPulse, 0, true}, {kOscSin, 0, true}, {kOscNoise, 0, true},
        {kOscFm, 0, false},
    };
    for (const auto& c : cases) {
        Oscillator alone = make_osc({c.mode, c.ring, 64, 64, 40, 100}, 64);
        Oscillator mixed = make_osc({c.mode, c.ring, 64, 64, 40, 100}, 64);
        const auto solo = render(alone, 200);
        const auto sum = render(mixed, 200, std::vector<float>(200, 0.0f));
        // Rendering onto explicit zeros must match the helper's own zero buffer bit for bit.
        ASSERT_EQ(solo, sum);
        // FM reads the buffer as its modulation input, so the offset check does not apply to it.
        if (!c.keeps_input) continue;
        Oscillator added = make_osc({c.mode, c.ring, 64, 64, 40, 100}, 64);
        const auto with_offset = render(added, 200, std::vector<float>(200, 0.5f));
        // The other modes add to the buffer exactly, so each sample equals its solo value plus
        // 0.5.
        for (int i = 0; i < 200; ++i) ASSERT_EQ(with_offset[i], solo[i] + 0.5f) << c.mode;
    }
}

TEST(Oscillator, RingMultipliesAndSilencesAnEmptyBuffer) {
    for (float mode = 1; mode <= 7; ++mode) {
        Oscillator o = make_osc({mode, 1, 64, 64, 40, 100});
        // The bus holds 400 values, 200 stereo pairs, which covers the aux modes.
        const std::vector<float> bus(400, 0.3f);
        std::vector<float> buf(200, 0.0f);
        osc_render(o, buf.data(), 200, bus.data(), bus.data());
        // With Ring set, every mode from 1 to 7 multiplies the buffer, so a zero buffer stays
        // zero.
        for (float v : buf) ASSERT_EQ(v, 0.0f) << mode;
    }
    Oscillator sine = make_osc({kOscSin, 0, 64, 64, 64, 100});
    Oscillator ring = make_osc({kOscSin, 1, 64, 64, 64, 100});
    const auto s = render(sine, 100);
    const auto r = render(ring, 100, std::vector<float>(100, -2.0f));
    // Ring multiplies exactly, so each result equals -2 times the solo sine to the bit.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r[i], -2.0f * s[i]);
}

TEST(Oscillator, OffAndOnlyLowThreeBitsSelect) {
    Oscillator off = make_osc({kOscOff});
    const auto x = render(off, 10, std::vector<float>(10, 0.7f));
    // The Off mode leaves the buffer untouched and does not advance the phase.
    for (float v : x) EXPECT_EQ(v, 0.7f);
    EXPECT_EQ(off.phase, 0u);
    // Only the low three bits select the mode, so 9 renders the same as Saw/Tri.
    Oscillator nine = make_osc({9});  // 9 & 7 = Saw/Tri
    Oscillator one = make_osc({kOscSawTri});
    EXPECT_EQ(render(nine, 300), render(one, 300));
}

}  // namespace
}  // namespace zpm
