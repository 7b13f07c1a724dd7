// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Byte-to-float conversion and the modulation matrix of the parameter
// refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/song_builder.h"
#include "synth/synth.h"

namespace zpm {
namespace {

// Builds a table with one patch and an instance set up from it. The map starts with the 32-bit
// value 4 and is followed by the patch bytes, so patch byte i sits at map[4 + i]; the tests below
// read the stored parameters from there.
struct Refresh {
    explicit Refresh(const test::PatchSpec& p) {
        test::put_i32(map, 4);
        const auto b = p.bytes();
        map.insert(map.end(), b.begin(), b.end());
        s = std::make_unique<SynthInstance>();
        // The counter is seeded before synth_init, so every Refresh starts from the same seed.
        s->counter = counter_seeded(0);
        patch_table_decode(table, map.data());
        synth_init(*s, &table, 44100);
    }
    // Status 0x90 addresses channel 0; the tests below use 0x91 and 0x92 for channels 1 and 2.
    void note(uint8_t n, uint8_t velocity) {
        uint8_t ev[] = {0x90, n, velocity, 0xFD};
        synth_process_events(*s, ev, sizeof ev);
    }
    std::vector<uint8_t> map;
    PatchTable table;
    std::unique_ptr<SynthInstance> s;
};

// Each mod entry is {source, amount, destination}. Source 0 is the velocity, as the cases below
// show.
test::PatchSpec with_mods(std::vector<std::array<uint8_t, 3>> mods) {
    test::PatchSpec p = test::simple_patch();
    p.mods = std::move(mods);
    return p;
}

// With no mods, refresh only converts bytes to floats. Channel parameters start at patch offset
// 59, right after the voice parameters, which is the same split that the destinations use below.
TEST(Params, StoredBytesBecomeFloatsOfTheSameValue) {
    Refresh r(test::simple_patch());
    r.note(60, 100);
    refresh_voice_params(*r.s, 0);
    for (int i = 0; i < kVoiceParamCount; ++i) EXPECT_EQ(r.s->mod.voice_params[0][i], float(r.map[4 + i]));
    refresh_channel_params(*r.s, 0);
    for (int j = 0; j < kChannelParamCount; ++j) EXPECT_EQ(r.s->mod.channel_params[0][j], float(r.map[4 + 59 + j]));
}

TEST(Params, ModulationCases) {
    struct Case {
        const char* name;
        uint8_t stored;      // stored value of the destination (Osc 1 Color, index 6)
        std::vector<std::array<uint8_t, 3>> mods;
        uint8_t velocity, note;
        float expected;
    };
    // Each entry adds the source times (amount - 64) / 64 and then clamps to [0, 128]. For
    // example, stored 100 with amount 0 and velocity 30 gives 100 - 30 = 70. A note source counts
    // 2 * (note - 48), so note 60 is 24. Controller 7 starts at 127, so amount 96 adds 127 * 0.5 =
    // 63.5.
    const Case cases[] = {
        {"amount 64 adds nothing", 100, {{0, 64, 6}}, 127, 60, 100.0f},
        {"amount 0 has factor -1", 100, {{0, 0, 6}}, 30, 60, 70.0f},
        {"amount 127 has factor 63/64", 0, {{0, 127, 6}}, 64, 60, 63.0f},
        {"upper bound is 128", 127, {{0, 127, 6}}, 127, 60, 128.0f},
        {"clamped before the next entry", 10, {{0, 0, 6}, {0, 96, 6}}, 100, 60, 50.0f},
        {"source 12 and above is the note", 0, {{200, 127, 6}}, 1, 60, 24.0f * 63.0f / 64.0f},
        {"note 48 gives 0", 5, {{12, 127, 6}}, 1, 48, 5.0f},
        {"controller 7 starts at 127", 0, {{7, 96, 6}}, 1, 60, 63.5f},
        {"destination 88 is ignored", 10, {{0, 0, 88}}, 100, 60, 10.0f},
    };
    // Clamping happens after each entry. In the second case, 10 - 100 = -90 is clamped to 0, and
    // then 100 * 32 / 64 adds 50.
    for (const Case& c : cases) {
        test::PatchSpec p = with_mods(c.mods);
        p.params[6] = c.stored;
        Refresh r(p);
        r.note(c.note, c.velocity);
        refresh_voice_params(*r.s, 0);
        EXPECT_EQ(r.s->mod.voice_params[0][6], c.expected) << c.name;
        // A clamp to zero must give +0.0, not -0.0.
        EXPECT_FALSE(std::signbit(r.s->mod.voice_params[0][6])) << c.name;
    }
}

// Destination 58 is the last voice parameter: 2 - 100 is clamped to 0. Destination 59 is channel
// parameter 0: 127 - 100 = 27.
TEST(Params, VoiceAndChannelDestinationsSplitAt59) {
    test::PatchSpec p = with_mods({{0, 0, 58}, {0, 0, 59}});
    p.params[58] = 2;
    p.params[59] = 127;
    Refresh r(p);
    r.note(60, 100);
    refresh_voice_params(*r.s, 0);
    refresh_channel_params(*r.s, 0);
    EXPECT_EQ(r.s->mod.voice_params[0][58], 0.0f);
    EXPECT_EQ(r.s->mod.channel_params[0][0], 27.0f);
}

// Destination 72 is channel parameter 72 - 59 = 13.
TEST(Params, ChannelPassUsesTheLastVoiceOrVoiceZero) {
    test::PatchSpec p = with_mods({{0, 127, 72}});  // velocity onto chorus Amount
    p.params[72] = 0;
    Refresh r(p);
    // Voice 0 belongs to channel 1; channel 2 never had a voice: it reads voice 0.
    uint8_t ev[] = {0x91, 60, 64, 0xFD};
    synth_process_events(*r.s, ev, sizeof ev);
    refresh_channel_params(*r.s, 2);
    EXPECT_EQ(r.s->mod.channel_params[2][72 - 59], 63.0f);
    // This note starts a voice on channel 2, and channel 2 now reads that voice: 32 * 63 / 64 =
    // 31.5.
    uint8_t ev2[] = {0x92, 60, 32, 0xFD};
    synth_process_events(*r.s, ev2, sizeof ev2);
    refresh_channel_params(*r.s, 2);
    EXPECT_EQ(r.s->mod.channel_params[2][72 - 59], 31.5f);
}

}  // namespace
}  // namespace zpm
