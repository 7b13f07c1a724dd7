// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Pins the sound of each unit on its own: a few hundred samples (or ticks) of
// every unit configuration below are hashed and compared with
// tests/golden/unit_vectors.txt. The whole-engine hashes say that something
// changed; these say which unit and which configuration. When a change is
// meant to alter the sound, run this program with ZPM_REGENERATE_GOLDEN=1 to
// rewrite the file, and explain the change in the commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "synth/global_fx.h"
#include "synth/numerics.h"
#include "synth/rate_constants.h"
#include "synth/speech/speech.h"
#include "synth/units/boost.h"
#include "synth/units/compressor.h"
#include "synth/units/dc_filter.h"
#include "synth/units/distortion.h"
#include "synth/units/envelope.h"
#include "synth/units/lfo.h"
#include "synth/units/mod_delay.h"
#include "synth/units/oscillator.h"
#include "synth/units/voice_filter.h"

namespace zpm {
namespace {

// Samples per vector; the oscillator below renders it as three blocks of 128, so any change here
// must stay a multiple of 128.
constexpr int kSamples = 384;   // three engine frames

// Every helper below calls this with the default, so all units are set up for 44100 Hz; the speech
// helper sets 44100 directly.
RateConstants rate(int hz = 44100) { return rate_constants_for(hz); }

// Hashes the bit pattern of each float rather than its value, so 0.0f and -0.0f, or two NaNs with
// different payloads, give different hashes.
uint64_t hash_floats(const std::vector<float>& x) {
    uint64_t h = 1469598103934665603ull;
    for (float v : x) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        // Bytes go in low byte first, taken by shift and not from memory, so the hash is the same
        // on any byte order: 1.0f (0x3F800000) feeds 00, 00, 80, 3F.
        for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xFF)) * 1099511628211ull;
    }
    return h;
}

// A test signal with a bit of everything: a falling saw, a louder burst and
// noise from the engine's own generator, interleaved stereo when asked
// (the right side runs a little ahead of the left).
std::vector<float> signal(int frames, int channels = 1, float level = 0.7f) {
    // Interleaved: sample c of frame i sits at i * channels + c, so a stereo call returns 2 *
    // frames floats.
    std::vector<float> x(static_cast<size_t>(frames * channels));
    // A fixed seed makes every call return the same samples for the same arguments; the helpers
    // that call this once per block feed the same block each time, differing only in level.
    uint32_t seed = 12345u;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // One linear congruential step per sample and channel, so the left and right samples
            // of a frame take successive values of one sequence.
            seed = seed * 196314165u + 907633515u;
            const float noise = phase_fraction(seed) - 0.5f;
            // A 97-sample saw from 1 down to 1 - 96/48.5 ≈ -0.98; the right channel's 17-sample
            // offset puts it ahead, e.g. i = 0, c = 1 gives 1 - 17/48.5 ≈ 0.65.
            const float saw = 1.0f - static_cast<float>((i + 17 * c) % 97) / 48.5f;
            // Every third run of 64 samples is louder: within 384 samples, i in [64, 128) and
            // [256, 320).
            const float burst = (i / 64) % 3 == 1 ? 1.5f : 1.0f;
            x[static_cast<size_t>(i * channels + c)] = (saw * 0.8f + noise * 0.4f) * level * burst;
        }
    }
    return x;
}

using Vector = std::function<std::vector<float>()>;

// A non-empty buffer is the signal the oscillator's add, ring, FM and aux modes work on; an empty
// one becomes silence.
std::vector<float> oscillator(std::vector<float> params, float note, std::vector<float> buffer = {},
                              uint32_t phase = 0) {
    Oscillator o{};
    osc_init(o, 1);
    o.note = note;
    // The phase is set after osc_set, so whatever osc_set leaves there is overwritten by the start
    // phase asked for.
    osc_set(o, rate(), params.data());
    o.phase = phase;
    if (buffer.empty()) buffer.assign(kSamples, 0.0f);
    // Stereo at half level: 256 floats per 128-frame block, hence the 256 * k offset. The same
    // slice is passed for both bus arguments.
    const std::vector<float> bus = signal(kSamples, 2, 0.5f);
    for (int k = 0; k < kSamples / 128; ++k)
        osc_render(o, buffer.data() + 128 * k, 128, bus.data() + 256 * k, bus.data() + 256 * k);
    return buffer;
}

// The gate is 1 for ticks below gate_ticks and 0 after, one output per tick; a gate of 384 or more
// never releases within the run.
std::vector<float> envelope(std::vector<float> params, int gate_ticks) {
    Envelope e{};
    env_init(e);
    env_set(e, params.data());
    std::vector<float> out;
    for (int t = 0; t < kSamples; ++t) {
        env_tick(e, t < gate_ticks ? 1 : 0);
        out.push_back(e.output);
    }
    return out;
}

// A fixed seed keeps the S+H output the same from run to run; key sync comes after lfo_set, so it
// starts from the configured phase.
std::vector<float> lfo(std::vector<float> params) {
    Lfo l{};
    lfo_init(l, 0x2468ACE1u);
    lfo_set(l, params.data());
    lfo_key_sync(l);
    std::vector<float> out;
    for (int t = 0; t < kSamples; ++t) {
        lfo_tick(l);
        out.push_back(l.output);
    }
    return out;
}

// One in-place call over all 384 samples; level scales the input, so 4.0 drives the filter far
// harder than the default 0.7.
std::vector<float> voice_filter(std::vector<float> params, float level = 0.7f) {
    VoiceFilter f{};
    vcf_init(f);
    vcf_set(f, rate(), params.data());
    std::vector<float> x = signal(kSamples, 1, level);
    vcf_render(f, x.data(), x.data(), kSamples);
    return x;
}

// In the stereo case x holds 768 interleaved floats, rendered in place over kSamples frames.
std::vector<float> distortion(std::vector<float> params, bool stereo) {
    Distortion d{};
    dist_init(d);
    dist_set(d, rate(), params.data());
    std::vector<float> x = signal(kSamples, stereo ? 2 : 1);
    if (stereo) dist_render_stereo(d, x.data(), x.data(), kSamples);
    else dist_render_mono(d, x.data(), x.data(), kSamples);
    return x;
}

std::vector<float> boost(float value) {
    BassBoost b{};
    boost_set(b, rate(), value);
    std::vector<float> x = signal(kSamples, 2);
    boost_process(b, x.data(), kSamples);
    return x;
}

// The delay lines belong to the two local vectors, which outlive d; they are attached before
// mod_delay_init runs.
std::vector<float> mod_delay(std::vector<float> params, bool send) {
    constexpr int kLength = 2048;
    std::vector<float> left(kLength), right(kLength);
    ModDelay d{};
    mod_delay_attach(d, left.data(), right.data(), kLength);
    mod_delay_init(d);
    mod_delay_set(d, rate(), params.data());
    std::vector<float> out;
    // Four blocks of 384 give 1536 frames; send mode keeps the stereo mix output, insert mode
    // keeps the processed input, 768 floats a block either way.
    for (int k = 0; k < 4; ++k) {   // long enough to hear the delayed signal
        if (send) {
            const std::vector<float> in = signal(kSamples, 1);
            std::vector<float> mix(2 * kSamples, 0.0f);
            mod_delay_send(d, in.data(), mix.data(), kSamples);
            out.insert(out.end(), mix.begin(), mix.end());
        } else {
            std::vector<float> x = signal(kSamples, 2);
            mod_delay_insert(d, x.data(), kSamples);
            out.insert(out.end(), x.begin(), x.end());
        }
    }
    return out;
}

std::vector<float> compressor(std::vector<float> params) {
    auto c = std::make_unique<Compressor>();
    // Zeroed bytewise before compressor_init, so every field, padding included, starts at zero
    // whatever its initializers.
    std::memset(static_cast<void*>(c.get()), 0, sizeof(Compressor));
    compressor_init(*c);
    compressor_set(*c, params.data());
    std::vector<float> out;
    for (int k = 0; k < 6; ++k) {
        // Three blocks at 1.5 then three at 0.2, so both the gain reduction and its recovery are
        // pinned; each block repeats the same waveform.
        std::vector<float> x = signal(128, 2, k < 3 ? 1.5f : 0.2f);
        compressor_process(*c, x.data(), 128);
        out.insert(out.end(), x.begin(), x.end());
    }
    return out;
}

std::vector<float> reverb(std::vector<float> params) {
    auto r = std::make_unique<Reverb>();
    // The reverb gets no init call: the zeroed state plus reverb_set is all it starts from.
    std::memset(static_cast<void*>(r.get()), 0, sizeof(Reverb));
    reverb_set(*r, rate(), params.data());
    std::vector<float> out;
    // Input for the first four blocks (512 frames), silence after; only blocks 3, 7, …, 23 are
    // kept, six stereo blocks of 256 floats.
    for (int k = 0; k < 24; ++k) {   // past the longest comb line
        const std::vector<float> bus = k < 4 ? signal(128) : std::vector<float>(128, 0.0f);
        std::vector<float> mix(256, 0.0f);
        reverb_process(*r, bus.data(), mix.data(), 128);
        if (k % 4 == 3) out.insert(out.end(), mix.begin(), mix.end());
    }
    return out;
}

std::vector<float> post_filters(float low_cut, float high_cut) {
    PostFilters p{};
    const float params[2] = {low_cut, high_cut};
    post_filters_set(p, params);
    std::vector<float> x = signal(kSamples, 2);
    post_filters_process(p, x.data(), kSamples);
    return x;
}

std::vector<float> dc_filter(bool stereo) {
    DcFilter d{};
    dc_init(d);
    std::vector<float> x = signal(kSamples, stereo ? 2 : 1);
    // The 0.3 offset gives the blocker a DC level to remove; without it there would be almost none
    // to show.
    for (float& v : x) v += 0.3f;
    if (stereo) dc_render_stereo(d, rate().dc_coefficient, x.data(), kSamples);
    else dc_render_mono(d, rate().dc_coefficient, x.data(), kSamples);
    return x;
}

std::vector<float> speech(const char* text, int speed_value, int formant_value) {
    auto s = std::make_unique<SpeechState>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof(SpeechState));
    speech_set_rate(*s, 44100);
    speech_init(*s);
    // Only the first of 256 text slots is set; the rest are null.
    const char* texts[256] = {text};
    speech_set_texts(*s, texts);
    // Control 4 takes the speed value and control 5 the formant value, both after speech_init.
    speech_control(*s, 4, speed_value);
    speech_control(*s, 5, formant_value);
    std::vector<float> out;
    // Forty frames, each advanced by speech_frame and then rendered in place over the test signal;
    // only frames 7, 15, …, 39 are kept.
    for (int k = 0; k < 40; ++k) {
        speech_frame(*s);
        std::vector<float> x = signal(128, 2);
        speech_render(*s, x.data(), 128);
        if (k % 8 == 7) out.insert(out.end(), x.begin(), x.end());
    }
    return out;
}

std::vector<float> curve(float (*f)(float), float from, float to) {
    std::vector<float> out;
    // Samples f on [from, to): the last point is from + (to - from) * 383/384, so to itself is
    // never reached; for fast_sin the step is 40/384 ≈ 0.104.
    for (int i = 0; i < kSamples; ++i) out.push_back(f(from + (to - from) * static_cast<float>(i) / kSamples));
    return out;
}

// Name -> samples. Names say unit, mode and the parameters that matter.
std::map<std::string, Vector> vectors() {
    // Ordered by name, so the regenerated file is sorted and two entries with the same name leave
    // only the later one; each lambda renders only when called.
    std::map<std::string, Vector> v;
    // Oscillator params: Mode, Ring, Txpose, Detune, Color, Volume.
    for (float color : {0.0f, 40.0f, 64.0f, 100.0f, 128.0f})
        v["osc saw/tri color " + std::to_string(int(color))] = [=] { return oscillator({1, 0, 64, 70, color, 110}, 71.0f); };
    for (float color : {0.0f, 30.0f, 64.0f, 120.0f})
        v["osc pulse color " + std::to_string(int(color))] = [=] { return oscillator({2, 0, 64, 60, color, 110}, 83.0f); };
    v["osc saw/tri high note"] = [] { return oscillator({1, 0, 100, 64, 50, 127}, 110.0f); };
    v["osc pulse high note"] = [] { return oscillator({2, 0, 100, 64, 50, 127}, 110.0f); };
    // 0u - 12000u wraps to 12000 short of a full 32-bit cycle, the start phase for the lowest
    // note.
    v["osc saw/tri step below 512"] = [] { return oscillator({1, 0, 0, 0, 64, 127}, -64.0f, {}, 0u - 40u * 300u); };
    // Starts 5000 short of half the 32-bit phase range.
    v["osc pulse step below 512"] = [] { return oscillator({2, 0, 0, 0, 64, 127}, -64.0f, {}, 0x80000000u - 5000u); };
    v["osc sin"] = [] { return oscillator({3, 0, 64, 64, 64, 127}, 69.0f); };
    for (float color : {0.0f, 64.0f, 120.0f})
        v["osc noise color " + std::to_string(int(color))] = [=] { return oscillator({4, 0, 70, 64, color, 100}, 60.0f); };
    v["osc fm"] = [] { return oscillator({5, 0, 76, 64, 64, 120}, 60.0f, signal(kSamples)); };
    v["osc aux a"] = [] { return oscillator({6, 0, 64, 64, 64, 100}, 60.0f, signal(kSamples)); };
    v["osc aux b ring"] = [] { return oscillator({7, 1, 64, 64, 64, 100}, 60.0f, signal(kSamples)); };
    v["osc saw/tri add"] = [] { return oscillator({1, 0, 64, 64, 20, 90}, 60.0f, signal(kSamples)); };
    v["osc pulse ring"] = [] { return oscillator({2, 1, 64, 64, 90, 90}, 60.0f, signal(kSamples)); };
    v["fast_sin"] = [] { return curve(fast_sin, -20.0f, 20.0f); };
    v["fast_atan"] = [] { return curve(fast_atan, -12.0f, 12.0f); };
    // Envelope params: Attack, Decay, Sustain, SusTime, Release, Amplify.
    v["env adsr"] = [] { return envelope({20, 60, 80, 64, 50, 120}, 200); };
    v["env sustain falls to off"] = [] { return envelope({0, 40, 0, 64, 40, 128}, 384); };
    v["env sustain rises"] = [] { return envelope({50, 30, 50, 127, 70, 100}, 300); };
    v["env release during attack"] = [] { return envelope({100, 60, 100, 20, 90, 127}, 40); };
    // LFO params: Mode, KeySync, EnvMode, Rate, Phase, Polarity, Amplify.
    v["lfo saw positive"] = [] { return lfo({0, 1, 0, 90, 20, 0, 100}); };
    v["lfo tri negative"] = [] { return lfo({1, 1, 0, 100, 64, 1, 90}); };
    v["lfo pulse both"] = [] { return lfo({2, 0, 0, 110, 0, 2, 127}); };
    v["lfo sin both"] = [] { return lfo({3, 1, 0, 95, 30, 2, 80}); };
    v["lfo s+h"] = [] { return lfo({4, 1, 0, 120, 0, 0, 127}); };
    v["lfo saw one shot"] = [] { return lfo({0, 1, 1, 110, 0, 0, 127}); };
    // Voice filter params: Mode, Cutoff, Reso.
    const char* vcf_names[] = {"off", "low", "band", "high", "notch", "all", "moog low", "moog high"};
    // Eight modes times two resonances make sixteen entries, each with cutoff 70.
    for (int mode = 0; mode < 8; ++mode)
        for (float reso : {0.0f, 100.0f})
            v["vcf " + std::string(vcf_names[mode]) + " reso " + std::to_string(int(reso))] = [=] {
                return voice_filter({float(mode), 70.0f, reso});
            };
    v["vcf moog low loud reso 128"] = [] { return voice_filter({6, 120, 128}, 4.0f); };
    v["vcf low cutoff 128"] = [] { return voice_filter({1, 128, 60}); };
    // Distortion params: Mode, InGain, Param 1, Param 2.
    const char* dist_names[] = {"off", "od", "clip", "crush", "dec", "lpf", "bpf", "hpf", "nof", "apf", "mol"};
    // Eleven modes times mono and stereo make twenty-two entries.
    for (int mode = 0; mode <= 10; ++mode)
        for (bool stereo : {false, true})
            v["dist " + std::string(dist_names[mode]) + (stereo ? " stereo" : " mono")] = [=] {
                return distortion({float(mode), 60.0f, 90.0f, 40.0f}, stereo);
            };
    v["dist od folds"] = [] { return distortion({1, 127, 100, 64}, false); };
    v["dist crush flips"] = [] { return distortion({3, 32, 100, 90}, false); };
    v["boost 60"] = [] { return boost(60.0f); };
    v["boost 127"] = [] { return boost(127.0f); };
    // ModDelay params: Amount, FeedBk, Delay L, Delay R, M. Rate, M.Depth, M.Phase.
    v["chorus"] = [] { return mod_delay({96, 80, 10, 12, 90, 60, 30}, false); };
    v["flanger inverted"] = [] { return mod_delay({20, 20, 1, 2, 110, 100, 100}, false); };
    v["delay send"] = [] { return mod_delay({110, 90, 30, 40, 60, 20, 64}, true); };
    // Compressor params: Mode, Couple, AutoGain, LkAhead, Threshd, Ratio, Attack, Release, OutGain.
    v["compressor peak mono"] = [] { return compressor({1, 0, 0, 2, 60, 100, 20, 40, 64}); };
    v["compressor rms mono"] = [] { return compressor({2, 0, 1, 1, 50, 127, 10, 30, 70}); };
    v["compressor peak stereo"] = [] { return compressor({1, 1, 1, 0, 70, 80, 0, 0, 60}); };
    v["compressor rms stereo"] = [] { return compressor({2, 1, 0, 3, 40, 90, 30, 60, 64}); };
    // Reverb params: Time, HighCut, LowCut, Volume.
    v["reverb"] = [] { return reverb({63, 90, 20, 100}); };
    v["reverb long bright"] = [] { return reverb({20, 127, 0, 127}); };
    v["post filters"] = [] { return post_filters(30, 90); };
    v["post filters high cut open"] = [] { return post_filters(10, 127); };
    v["dc filter mono"] = [] { return dc_filter(false); };
    v["dc filter stereo"] = [] { return dc_filter(true); };
    v["speech vowels"] = [] { return speech("2aeiyow", 64, 64); };
    v["speech consonants shifted"] = [] { return speech("shthchzhjsil", 65, 90); };
    return v;
}

// Without ZPM_SOURCE_DIR the path is relative to the working directory; from elsewhere the file is
// not found and the comparison below fails on an empty map.
std::string golden_path() {
    const char* root = std::getenv("ZPM_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/golden/unit_vectors.txt";
}

// Skips blank lines and lines opening with '#', and splits at the last tab; a malformed hex field
// makes std::stoull throw, and a repeated name keeps its last value.
std::map<std::string, uint64_t> read_golden() {
    std::map<std::string, uint64_t> pinned;
    std::ifstream in(golden_path());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        pinned[line.substr(0, tab)] = std::stoull(line.substr(tab + 1), nullptr, 16);
    }
    return pinned;
}

TEST(UnitVectors, EveryUnitConfigurationIsPinned) {
    FpModeGuard fp_mode;
    std::map<std::string, uint64_t> rendered;
    // Every vector is rendered before the environment is read, so regeneration and comparison hash
    // the same data.
    for (const auto& [name, render] : vectors()) rendered[name] = hash_floats(render());

    if (std::getenv("ZPM_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream out(golden_path());
        // The header opens with '#', so read_golden skips it.
        out << "# unit configuration<TAB>FNV-1a of its float samples (tests/golden/unit_vectors_test.cpp)\n";
        for (const auto& [name, h] : rendered) {
            char hex[17];
            // Sixteen zero-padded lowercase hex digits, which read_golden parses back with base
            // 16.
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
            out << name << '\t' << hex << '\n';
        }
        ASSERT_TRUE(out.good()) << "cannot write " << golden_path();
        // After rewriting, the test is skipped rather than compared with the file it has just
        // written.
        GTEST_SKIP() << "rewrote " << golden_path();
    }

    const auto pinned = read_golden();
    ASSERT_FALSE(pinned.empty()) << "no pinned vectors in " << golden_path();
    // The check runs both ways: a vector added without a pin fails here, and a renamed or removed
    // one also fails in the loop below until the file is regenerated.
    for (const auto& [name, h] : rendered) {
        const auto it = pinned.find(name);
        if (it == pinned.end()) ADD_FAILURE() << name << ": not pinned";
        else EXPECT_EQ(h, it->second) << name << ": the unit's output changed";
    }
    for (const auto& [name, h] : pinned)
        if (!rendered.count(name)) ADD_FAILURE() << name << ": pinned but no longer rendered";
}

TEST(UnitVectors, TheTestSignalIsLoudAndVaried) {
    // A near-silent or constant signal would pin nothing of the filters.
    const std::vector<float> x = signal(kSamples);
    // At level 0.7 the saw alone spans about 0.56 to -0.55 (0.84 at the top in burst blocks),
    // which these bounds expect.
    float lo = x[0], hi = x[0];
    for (float s : x) {
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_LT(lo, -0.5f);
    EXPECT_GT(hi, 0.5f);
}

}  // namespace
}  // namespace zpm
