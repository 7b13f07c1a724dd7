// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The filter bank: every resonator's peak, bandwidth and gain measured from
// its impulse response against the frame table, the sample-by-sample ramp,
// and what the whole render makes of a voiced source and of silence.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <ostream>
#include <string>

#include "speech_fixture.h"
#include "synth/speech/phoneme_tables.h"

namespace zpm {
namespace {

using test::dtft_magnitude;
using test::kRate;
using test::rms;
using test::SpeechFixture;

// Impulse response of the resonator step y = a x + b y1 + c y2, run in single
// precision as the engine runs it.
std::vector<double> impulse_response(const float* abc, int length) {
    std::vector<double> h(length);
    float y1 = 0.0f, y2 = 0.0f;
    for (int n = 0; n < length; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const float y = abc[0] * x + abc[1] * y1 + abc[2] * y2;
        y2 = y1;
        y1 = y;
        h[n] = y;
    }
    return h;
}

// The frequency in [lo, hi] where |H| is largest, for a response with one
// peak there (golden-section search).
double peak_frequency(const std::vector<double>& h, double lo, double hi) {
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = lo, b = hi;
    while (b - a > 0.01) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (dtft_magnitude(h, c) > dtft_magnitude(h, d)) b = d;
        else a = c;
    }
    return (a + b) / 2.0;
}

// The frequency between `inside` and `outside` where |H| falls to `level`.
double crossing(const std::vector<double>& h, double inside, double outside, double level) {
    while (std::fabs(outside - inside) > 0.01) {
        const double mid = (inside + outside) / 2.0;
        if (dtft_magnitude(h, mid) > level) inside = mid;
        else outside = mid;
    }
    return (inside + outside) / 2.0;
}

struct ResonatorSpec {
    double frequency, bandwidth, db;
};

// What the frame table asks of R0..R6 for one frame.
std::vector<ResonatorSpec> table_resonators(int frame, double scale) {
    const SpeechFrame& f = kSpeechFrames[frame];
    return {{f.fn * scale, 100, double(f.an)},    {f.f1 * scale, double(f.b1), double(f.a1)},
            {f.f2 * scale, double(f.b2), double(f.a2)}, {f.f3 * scale, double(f.b3), double(f.a3)},
            {3200 * scale, 200, double(f.a4)},    {4000 * scale, 500, double(f.a56)},
            {6000 * scale, 800, double(f.a56)}};
}

struct PeakCase {
    const char* text;     // a phoneme reached at once from the rest frame
    int frame;
    int controller5;      // formant shift
};

void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" controller 5 at " << c.controller5;
}

class ResonatorPeaks : public ::testing::TestWithParam<PeakCase> {};

TEST_P(ResonatorPeaks, each_resonator_peaks_at_its_formant_with_its_bandwidth_and_gain) {
    const PeakCase& c = GetParam();
    SpeechFixture f({c.text});
    speech_control(f.s, 5, c.controller5);
    speech_frame(f.s);
    const double scale = std::pow(2.0, (c.controller5 - 64) / 128.0);
    const auto specs = table_resonators(c.frame, scale);
    for (int k = 0; k < kSpeechResonatorCount; ++k) {
        const ResonatorSpec& r = specs[k];
        const auto h = impulse_response(f.s.target + 3 * k, 8192);
        const double peak = peak_frequency(h, r.frequency - r.bandwidth / 2, r.frequency + r.bandwidth / 2);
        // A two-pole resonator peaks a little below its pole angle, the more
        // so the wider and lower it is.
        EXPECT_NEAR(peak, r.frequency, 4.0 + 0.03 * r.bandwidth) << "R" << k;
        const double half_power = dtft_magnitude(h, peak) / std::sqrt(2.0);
        const double upper = crossing(h, peak, peak + 2 * r.bandwidth, half_power);
        const double lower = crossing(h, peak, std::max(1.0, peak - 2 * r.bandwidth), half_power);
        EXPECT_NEAR(upper - lower, r.bandwidth, 0.1 * r.bandwidth) << "R" << k;
        // The gain at DC is the amplitude's gain: 70 dB is 1, 6 dB doubles.
        double dc = 0.0;
        for (double v : h) dc += v;
        EXPECT_NEAR(dc, std::pow(2.0, (r.db - 70.0) / 6.0), 2e-3 * std::pow(2.0, (r.db - 70.0) / 6.0))
            << "R" << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ResonatorPeaks,
                         ::testing::Values(PeakCase{"ae", 1, 64}, PeakCase{"iy", 17, 64},
                                           PeakCase{"m", 36, 64}, PeakCase{"ae", 1, 127},
                                           PeakCase{"iy", 17, 0}));

TEST(SpeechRender, the_ramp_reaches_the_target_at_the_end_of_the_frame) {
    SpeechFixture f({"ae"});
    std::vector<float> buffer(2 * 128, 0.0f);
    speech_frame(f.s);
    float start[kSpeechParamCount];
    std::memcpy(start, f.s.current, sizeof start);
    speech_render(f.s, buffer.data(), 128);
    for (int p = 0; p < kSpeechParamCount; ++p) {
        const float span = std::fabs(f.s.target[p] - start[p]);
        // 128 additions of the step leave a few units in the last place.
        EXPECT_NEAR(f.s.current[p], f.s.target[p], 1e-5f * (span + std::fabs(f.s.target[p]))) << p;
    }
}

// Output of a 100 Hz pulse train through a held phoneme: left and right
// samples equal, the left kept.
std::vector<double> sing(const char* text, int frames, int skip_frames, bool voiced) {
    SpeechFixture f({text});
    std::vector<double> out;
    std::vector<float> buffer(2 * 128);
    int n = 0;
    for (int frame = 0; frame < frames; ++frame) {
        speech_frame(f.s);
        for (int i = 0; i < 128; ++i, ++n) {
            buffer[2 * i] = voiced && n % 441 == 0 ? 1.0f : 0.0f;
            buffer[2 * i + 1] = 123.0f;  // the right input is not used
        }
        speech_render(f.s, buffer.data(), 128);
        for (int i = 0; i < 128; ++i) {
            EXPECT_EQ(buffer[2 * i], buffer[2 * i + 1]);
            if (frame >= skip_frames) out.push_back(buffer[2 * i]);
        }
    }
    return out;
}

// Mean power of y at the multiples of 100 Hz from lo to hi.
double band_power(const std::vector<double>& y, int lo, int hi) {
    double sum = 0.0;
    int count = 0;
    for (int hz = lo; hz <= hi; hz += 100, ++count) {
        const double m = dtft_magnitude(y, hz) / double(y.size());
        sum += m * m;
    }
    return sum / count;
}

struct VowelCase {
    const char* text;  // held by the trailing "_"
    int lo, hi;        // where its strongest harmonic lies (F1)
};

void PrintTo(const VowelCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class VoicedVowels : public ::testing::TestWithParam<VowelCase> {};

TEST_P(VoicedVowels, peak_at_the_first_formant_and_fall_silent_without_voice) {
    const VowelCase& c = GetParam();
    const auto voiced = sing(c.text, 80, 40, true);
    int strongest = 0;
    double best = 0.0;
    for (int hz = 100; hz <= 4000; hz += 100) {
        const double m = dtft_magnitude(voiced, hz);
        if (m > best) best = m, strongest = hz;
    }
    EXPECT_GE(strongest, c.lo);
    EXPECT_LE(strongest, c.hi);
    const auto unvoiced = sing(c.text, 80, 40, false);
    EXPECT_LT(rms(unvoiced), rms(voiced) / 20.0);
}

INSTANTIATE_TEST_SUITE_P(Vowels, VoicedVowels,
                         ::testing::Values(VowelCase{"ae_", 700, 900}, VowelCase{"aa_", 700, 900},
                                           VowelCase{"iy_", 200, 300}, VowelCase{"uw_", 200, 300}));

TEST(SpeechRender, fricatives_hiss_without_voice_and_above_two_kilohertz) {
    for (const char* text : {"s_", "sh_", "f_"}) {
        const auto y = sing(text, 80, 40, false);
        EXPECT_GT(rms(y), 5e-3) << text;
        EXPECT_GT(band_power(y, 2000, 8000), 3.0 * band_power(y, 100, 1000)) << text;
        for (double v : y) ASSERT_LT(std::fabs(v), 1.0) << text;
    }
}

TEST(SpeechRender, instances_share_nothing) {
    auto render_frame = [](SpeechState& s, std::vector<float>& out) {
        std::vector<float> buffer(2 * 128);
        for (int i = 0; i < 128; ++i) buffer[2 * i] = (i % 50 == 0) ? 1.0f : 0.0f;
        speech_frame(s);
        speech_render(s, buffer.data(), 128);
        out.insert(out.end(), buffer.begin(), buffer.end());
    };
    std::vector<float> alone, together, other;
    {
        SpeechFixture a({"2ae r iy"});
        for (int frame = 0; frame < 40; ++frame) render_frame(a.s, alone);
    }
    SpeechFixture a({"2ae r iy"});
    SpeechFixture b({"sh oh"}, 96000);
    speech_control(b.s, 5, 100);
    speech_control(b.s, 4, 70);
    for (int frame = 0; frame < 40; ++frame) {
        render_frame(b.s, other);
        render_frame(a.s, together);
    }
    ASSERT_EQ(alone.size(), together.size());
    EXPECT_EQ(std::memcmp(alone.data(), together.data(), alone.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace zpm
