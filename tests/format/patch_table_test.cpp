// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Patches decoded at load: the values, the modulation steps split by what
// they reach, the facts the frame planning asks, and the programs a map's
// table does not reach.
#include <gtest/gtest.h>

#include "format/patch_map.h"
#include "format/patch_table.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

// Encodes the spec to bytes and decodes them into a fresh DecodedPatch, as a song load would.
DecodedPatch decode(const test::PatchSpec& spec) {
    DecodedPatch d;
    patch_decode(d, spec.bytes().data());
    return d;
}

TEST(PatchTable, ValuesAreTheStoredBytesAndLargerBytesPlayAs127) {
    test::PatchSpec p = test::simple_patch();
    // 200 is above 127, so it exercises the clamping checked below.
    p.params[kOsc1Detune] = 200;
    p.params[kMaxPoly] = 200;
    const DecodedPatch d = decode(p);
    for (int i = 0; i < kPatchParamTotal; ++i)
        EXPECT_EQ(d.values[i], static_cast<float>(p.params[i] < 127 ? p.params[i] : 127)) << i;
    // max_poly is not capped: it keeps the raw byte 200.
    EXPECT_EQ(d.max_poly, 200);   // read as the byte it is
}

TEST(PatchTable, StepsSplitByWhatTheyReachInTheirOrder) {
    test::PatchSpec p = test::simple_patch();
    p.mods = {{kModLfo1, 96, kVcf1Cutoff},   // voice
              {kModController2, 0, kChanVol},  // channel
              {40, 64, kOsc2Volume},            // voice; every source from kModNote up is the note
              {kModVelocity, 80, kMaxPoly},     // neither: dropped
              {kModEg2, 32, kReverbSend}};      // channel
    // The mods resolve as follows: two reach voice parameters, two reach channel parameters, and
    // the one aimed at kMaxPoly is dropped.
    const DecodedPatch d = decode(p);
    ASSERT_EQ(d.voice_count, 2);
    ASSERT_EQ(d.channel_count, 2);
    EXPECT_EQ(d.voice_steps()[0].destination, kVcf1Cutoff);
    // The factors here follow (amount - 64) / 64: amount 96 gives 0.5, amount 0 gives -1.0, and
    // amount 64 gives 0.0.
    EXPECT_EQ(d.voice_steps()[0].factor, 0.5f);
    // Source 40 is stored as kModNote, since every source from kModNote up counts as the note.
    EXPECT_EQ(d.voice_steps()[1].source, kModNote);
    EXPECT_EQ(d.voice_steps()[1].factor, 0.0f);
    EXPECT_EQ(d.channel_steps()[0].destination, kChanVol);
    EXPECT_EQ(d.channel_steps()[0].factor, -1.0f);
    EXPECT_EQ(d.channel_steps()[1].destination, kReverbSend);
    // Each bit of the masks marks a source the steps read. The dropped velocity step adds no bit.
    EXPECT_EQ(d.voice_sources, (1u << kModLfo1) | (1u << kModNote));
    EXPECT_EQ(d.channel_sources, (1u << kModController2) | (1u << kModEg2));
    EXPECT_TRUE(d.channel_follows_voice);   // the EG2 moves the reverb send
}

TEST(PatchTable, FlagsTheFramePlanningAsks) {
    struct Case {
        const char* name;
        uint8_t aux_receive;
        std::vector<std::array<uint8_t, 3>> mods;
        bool receives_aux, follows;
        ModeModulation osc2_mode;
    };
    // Only a moving source on a channel parameter (the Amp EG here) makes the channel follow the
    // voice. A steady one such as velocity does not.
    const Case cases[] = {
        {"plain", 0, {}, false, false, ModeModulation::none},
        {"a receive level", 5, {}, true, false, ModeModulation::none},
        {"a modulated receive", 0, {{kModController1, 70, kAuxBRecv}}, true, false, ModeModulation::none},
        {"a steady source on a mode", 0, {{kModNote, 70, kOsc2Mode}}, false, false, ModeModulation::steady},
        {"a moving source on a mode", 0, {{kModNote, 70, kOsc2Mode}, {kModLfo2, 70, kOsc2Mode}}, false, false,
         ModeModulation::moving},
        {"a steady source on the channel", 0, {{kModVelocity, 70, kChorusAmount}}, false, false,
         ModeModulation::none},
        {"a moving source on the channel", 0, {{kModAmpEg, 70, kChorusAmount}}, false, true, ModeModulation::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PatchSpec p = test::simple_patch();
        p.params[kAuxARecv] = c.aux_receive;
        p.mods = c.mods;
        const DecodedPatch d = decode(p);
        EXPECT_EQ(d.receives_aux, c.receives_aux);
        EXPECT_EQ(d.channel_follows_voice, c.follows);
        EXPECT_EQ(d.osc_mode_modulation[1], c.osc2_mode);
        // Every mod in these cases targets oscillator 2, so oscillator 1's mode must stay
        // unmodulated.
        EXPECT_EQ(d.osc_mode_modulation[0], ModeModulation::none);
    }
}

TEST(PatchTable, ProgramsBeyondTheTablePlayProgramZero) {
    test::PatchSpec a = test::simple_patch(), b = test::simple_patch();
    // The distinct max_poly values tell the two entries apart.
    a.params[kMaxPoly] = 3;
    b.params[kMaxPoly] = 5;
    PatchTable t;
    const std::vector<uint8_t> map = patch_map_encode({a.bytes(), b.bytes()});
    patch_table_decode(t, map.data());
    // entries holds the table's count, 2 here, and patches holds only the two decoded patches.
    EXPECT_EQ(t.entries, 2u);
    EXPECT_EQ(t.patches.size(), 2u);
    EXPECT_EQ(t.program(0).max_poly, 3);
    EXPECT_EQ(t.program(1).max_poly, 5);
    // Any program from 2 up returns a reference to program 0's entry itself, not a copy, so the
    // addresses match.
    EXPECT_EQ(&t.program(2), &t.program(0));
    EXPECT_EQ(&t.program(127), &t.program(0));
}

}  // namespace
}  // namespace zpm
