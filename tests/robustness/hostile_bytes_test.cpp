// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A damaged or hostile song must never drive the engine to NaN or infinity:
// such a value sticks in a filter or a gain and pins the output for good.
// Parameter bytes above 127 play as 127, and speech step counts cannot
// overflow however many digits a lyric's multiplier has.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/song_builder.h"
#include "synth/speech/speech.h"
#include "synth/synth.h"

namespace zpm {
namespace {

// Every unit of a voice and a channel in use, with sends into the reverb and
// the stereo delay, so that any byte reaches a unit that runs.
test::PatchSpec busy_patch() {
    test::PatchSpec p = test::simple_patch();
    auto& b = p.params;
    b[8] = 2; b[13] = 80;                      // Osc 2 pulse
    b[14] = 4; b[18] = 70; b[19] = 60;         // Osc 3 coloured noise
    b[20] = 6; b[21] = 80; b[22] = 90;         // VCF 1 MoogL
    b[23] = 1; b[24] = 70; b[25] = 100;        // VCF 2 low
    b[26] = 1;                                 // serial
    b[28] = 1; b[29] = 50; b[30] = 100; b[31] = 64;   // OD
    b[44] = 3; b[47] = 80; b[50] = 40;         // LFO 1 sine
    b[64] = 80; b[65] = 80;                    // reverb and delay sends
    b[67] = 60;                                // boost
    b[68] = 2; b[69] = 40; b[70] = 100;        // channel clip
    b[72] = 90;                                // chorus
    b[79] = 2; b[83] = 60; b[84] = 90;         // RMS compressor
    p.mods = {{10, 90, 5}, {9, 100, 21}, {0, 90, 37}};
    return p;
}

std::vector<uint8_t> busy_globals() {
    std::vector<uint8_t> g = test::neutral_globals();
    g[0] = 80; g[1] = 90; g[2] = 30; g[3] = 90;    // reverb
    g[4] = 100; g[5] = 90; g[6] = 20; g[7] = 30;   // stereo delay
    g[13] = 2; g[17] = 60; g[18] = 80;             // sum compressor, RMS
    return g;
}

struct Engine {
    Engine(const test::PatchSpec& patch, const std::vector<uint8_t>& globals_bytes,
           const char* text = nullptr) {
        test::put_i32(map, 4);
        const auto b = patch.bytes();
        map.insert(map.end(), b.begin(), b.end());
        globals = globals_bytes;
        texts[0] = text;
        s = std::make_unique<SynthInstance>();
        s->counter = counter_seeded(1);
        patch_table_decode(table, map.data());
        synth_init(*s, &table, 44100);
        synth_set_globals(*s, globals.data());
        synth_set_speech(*s, texts.data());
    }
    void events(std::vector<uint8_t> bytes) {
        bytes.push_back(0xFD);
        synth_process_events(*s, bytes.data(), bytes.size());
    }
    // Renders whole engine frames; true when every sample is finite.
    bool render_finite(int frames) {
        float out[2 * 128];
        for (int f = 0; f < frames; ++f) {
            synth_render(*s, out, 128);
            for (float x : out)
                if (!std::isfinite(x)) return false;
        }
        return true;
    }
    std::vector<uint8_t> map, globals;
    PatchTable table;
    std::array<const char*, 256> texts{};
    std::unique_ptr<SynthInstance> s;
};

TEST(HostileBytes, StoredBytesAbove127PlayAs127) {
    test::PatchSpec p = busy_patch();
    p.params[6] = 200;     // Osc 1 Color
    p.params[72] = 255;    // chorus Amount
    std::vector<uint8_t> g = busy_globals();
    g[12] = 128;           // post high cut
    Engine e(p, g);
    e.events({0x90, 60, 100});
    refresh_voice_params(*e.s, 0);
    refresh_channel_params(*e.s, 0);
    EXPECT_EQ(e.s->mod.voice_params[0][6], 127.0f);
    EXPECT_EQ(e.s->mod.channel_params[0][72 - kVoiceParamCount], 127.0f);
    EXPECT_EQ(e.s->frame.global_params[12], 127.0f);
    EXPECT_EQ(e.s->voices[0].osc[0].gain, 100.0f / 128.0f);
    EXPECT_EQ(e.s->voices[0].osc[0].noise_damp, 1.0f - sqrtf(127.0f / 128.0f));
}

TEST(HostileBytes, EveryPatchByteAbove127StaysFinite) {
    // Each parameter byte in turn at the values a byte can hold beyond 127,
    // on a note of channel 0 and one of the speech channel.
    for (int index = 0; index < kPatchParamTotal - 1; ++index) {
        for (uint8_t value : {uint8_t{128}, uint8_t{192}, uint8_t{255}}) {
            test::PatchSpec p = busy_patch();
            p.params[static_cast<size_t>(index)] = value;
            Engine e(p, busy_globals(), "ae!ih_");
            e.events({0x90, 60, 127, 0x9F, 64, 127});
            ASSERT_TRUE(e.render_finite(24)) << "patch byte " << index << " = " << int(value);
            e.events({0x80, 60, 0, 0x8F, 64, 0});
            ASSERT_TRUE(e.render_finite(8)) << "patch byte " << index << " = " << int(value);
        }
    }
}

TEST(HostileBytes, EveryGlobalByteAbove127StaysFinite) {
    for (int index = 0; index < kGlobalParamCount; ++index) {
        for (uint8_t value : {uint8_t{128}, uint8_t{192}, uint8_t{255}}) {
            std::vector<uint8_t> g = busy_globals();
            g[static_cast<size_t>(index)] = value;
            Engine e(busy_patch(), g);
            e.events({0x90, 60, 127});
            ASSERT_TRUE(e.render_finite(32)) << "global byte " << index << " = " << int(value);
        }
    }
}

TEST(HostileBytes, HugeLyricMultipliersStayFiniteAndBounded) {
    // Multipliers beyond what a frame can hold play the longest frame; the
    // step arithmetic times the largest speed still fits in 32 bits.
    const char* texts[] = {
        "50000000000ae", "99999999999999999999x", "2147483647ae", "4294967296ae",
        "11184811ae", "699051ae", "0000000000000000000000001ae", "4294967295!",
    };
    for (const char* text : texts) {
        for (uint8_t speed : {uint8_t{66}, uint8_t{127}, uint8_t{255}}) {
            Engine e(busy_patch(), busy_globals(), text);
            e.events({0xBF, 4, speed, 0x9F, 60, 127});
            ASSERT_TRUE(e.render_finite(40)) << text << " at speed byte " << int(speed);
            EXPECT_GE(e.s->speech.steps_left, 0) << text;
            EXPECT_LT(e.s->speech.steps_left, kSpeechMaxSteps) << text;
        }
    }
}

}  // namespace
}  // namespace zpm
