// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A state that holds infinity or NaN must not silence the instance for good:
// the channel or the mix it reaches plays silence for that frame and starts
// again from rest, and the rest of the song plays on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "support/song_builder.h"
#include "synth/synth.h"

namespace zpm {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Frames per render call. Each render fills 2 * kFrames interleaved floats.
constexpr int kFrames = 128;

// A named way to corrupt one piece of the running state.
struct Poison {
    const char* where;
    std::function<void(SynthInstance&)> apply;
};

// Returns the first voice assigned to the channel, or -1.
int voice_of(const SynthInstance& s, int channel) {
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.alloc.voice_channel[v] == channel) return v;
    return -1;
}

TEST(Recovery, APoisonedStateCostsOneFrameAndTheSongPlaysOn) {
    const Poison cases[] = {
        {"voice DC blocker", [](SynthInstance& s) { s.voices[voice_of(s, 0)].dc.last_output = kNaN; }},
        {"channel DC blocker", [](SynthInstance& s) { s.channels[0].dc1.last_output = kInf; }},
        {"speech resonator", [](SynthInstance& s) { s.speech.resonators[1].y1 = kNaN; }},
        {"speech ramp", [](SynthInstance& s) { s.speech.current[3] = kInf; }},
        {"reverb comb", [](SynthInstance& s) { s.frame.reverb.comb_state[5] = kNaN; }},
        {"reverb all-pass line", [](SynthInstance& s) { for (float& x : s.frame.reverb.lines) x = kInf; }},
        {"stereo delay line",
         [](SynthInstance& s) { for (float& x : s.frame.stereo_delay_lines[1]) x = kInf; }},
        {"output DC blocker", [](SynthInstance& s) { s.frame.output_dc.right_last_output = kNaN; }},
        {"post filter", [](SynthInstance& s) { s.frame.post.low_state[0] = kNaN; }},
        {"sum compressor", [](SynthInstance& s) { s.frame.sum_compressor.gain_left = kNaN; }},
    };
    std::vector<uint8_t> map;
    test::put_i32(map, 4);
    const auto patch = test::simple_patch().bytes();
    map.insert(map.end(), patch.begin(), patch.end());
    PatchTable table;
    patch_table_decode(table, map.data());
    auto globals = test::neutral_globals();
    globals[kSumCompMode] = 1;   // peak: the sum compressor runs
    globals[kDelayVolume] = 90;  // the stereo delay is heard
    // Only text 0 is set; the other 255 entries are null.
    const char* texts[256] = {"aeiy"};

    for (const Poison& c : cases) {
        SCOPED_TRACE(c.where);
        auto s = std::make_unique<SynthInstance>();
        s->counter = counter_seeded(0);
        synth_init(*s, &table, 44100);
        synth_set_globals(*s, globals.data());
        synth_set_speech(*s, texts);
        // Notes on channels 0, 1 and 15 (0x9F), so voices on more than one channel are busy.
        const uint8_t notes[] = {0x90, 60, 100, 0x91, 64, 100, 0x9F, 67, 100, kStreamEnd};
        synth_process_events(*s, notes, sizeof notes);
        std::vector<float> out(2 * kFrames);
        // Twenty frames bring every unit into play. Zero recoveries here means any recovery
        // counted later comes from the poison.
        for (int k = 0; k < 20; ++k) synth_render(*s, out.data(), kFrames);
        ASSERT_EQ(synth_recoveries(*s), 0u);

        c.apply(*s);
        // Every sample of every frame after the poison must be finite.
        for (int k = 0; k < 20; ++k) {
            synth_render(*s, out.data(), kFrames);
            for (float x : out) ASSERT_TRUE(std::isfinite(x)) << "frame " << k;
        }
        EXPECT_GE(synth_recoveries(*s), 1u);
        // The energy of the last frame shows the held notes still sound after the recovery.
        double energy = 0;
        for (float x : out) energy += double(x) * x;
        EXPECT_GT(energy, 0.0) << "silent after the recovery";
    }
}

}  // namespace
}  // namespace zpm
