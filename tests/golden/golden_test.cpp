// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Pins the sound of the whole engine: a small song that touches every unit is
// rendered and its bytes hashed. A change that alters one bit of the output
// fails here; when a change is meant to alter the sound, run this program with
// ZPM_PRINT_GOLDEN=1 and pin the hashes it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/player.h"
#include "player/player_state.h"
#include "support/song_builder.h"
#include "format/patch_layout.h"

namespace zpm {
namespace {

using test::PatchSpec;

uint64_t fnv1a(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The default patch is muted (Amplify and ChanVol 0): every patch here opens
// both.
PatchSpec audible() {
    PatchSpec p = test::default_patch();
    p.params[37] = 120;
    p.params[59] = 110;
    return p;
}

PatchSpec lead() {  // saw and pulse through a resonant ladder, OD, chorus, vibrato
    PatchSpec p = audible();
    auto& b = p.params;
    b[2] = 1; b[6] = 10; b[7] = 90;            // Osc 1 saw
    b[8] = 2; b[11] = 70; b[12] = 40; b[13] = 70;   // Osc 2 pulse, detuned
    b[20] = 6; b[21] = 80; b[22] = 70;         // VCF 1 MoogL
    b[23] = 2; b[24] = 90; b[25] = 30;         // VCF 2 band
    b[26] = 1;                                 // serial
    b[28] = 1; b[29] = 40; b[30] = 100; b[31] = 64;  // OD
    b[32] = 10; b[33] = 60; b[34] = 90; b[36] = 50;
    b[44] = 3; b[47] = 70; b[50] = 20;         // LFO 1 sine
    b[72] = 90; b[76] = 40; b[77] = 50;        // chorus
    b[64] = 60; b[65] = 40;                    // reverb and delay sends
    b[79] = 2; b[83] = 70; b[84] = 60;         // RMS compressor
    p.mods = {{10, 80, 5}, {9, 100, 21}, {0, 90, 37}};  // LFO -> detune, EG 2 -> cutoff, velocity -> level
    return p;
}

PatchSpec bass() {  // sine with FM, crush, bass boost, peak stereo compressor
    PatchSpec p = audible();
    auto& b = p.params;
    b[2] = 3; b[7] = 100;
    b[8] = 5; b[10] = 76; b[13] = 60;          // Osc 2 FM an octave up
    b[20] = 1; b[21] = 70; b[22] = 20;
    b[28] = 3; b[29] = 32; b[30] = 8; b[31] = 0;   // crush
    b[67] = 100;                               // boost
    b[68] = 10; b[70] = 90; b[71] = 40;        // channel MoL
    b[79] = 1; b[80] = 1; b[82] = 5;
    b[88] = 2;
    return p;
}

PatchSpec drum() {  // noise and S+H LFO, decimator, parallel filters, aux send
    PatchSpec p = audible();
    auto& b = p.params;
    b[2] = 4; b[6] = 30; b[7] = 110;           // noise
    b[14] = 3; b[16] = 40; b[19] = 90;         // Osc 3 sine low
    b[20] = 3; b[21] = 90; b[23] = 1; b[24] = 50;
    b[26] = 2; b[27] = 40;                     // parallel, balance
    b[28] = 4; b[30] = 100;                    // decimator
    b[32] = 0; b[33] = 40; b[34] = 0; b[36] = 30;
    b[51] = 4; b[52] = 1; b[54] = 100; b[57] = 60;  // LFO 2 S+H, key sync
    b[62] = 80;                                // aux A send
    b[58] = 2;                                 // full key sync
    p.mods = {{11, 100, 21}, {12, 90, 16}};
    return p;
}

PatchSpec pad() {  // receives aux A, triangle pad, clip, flanger
    PatchSpec p = audible();
    auto& b = p.params;
    b[2] = 1; b[6] = 64; b[7] = 60;
    b[8] = 6; b[9] = 1; b[13] = 100;           // AuxA ring-modulated
    b[32] = 60; b[33] = 70; b[34] = 100; b[36] = 80;
    b[60] = 40;                                // aux A receive
    b[66] = 1;                                 // chorus before distortion
    b[68] = 2; b[69] = 40; b[70] = 100; b[71] = 80;  // clip
    b[72] = 30; b[73] = 100; b[74] = 2; b[75] = 3;   // flanger
    b[64] = 90;
    return p;
}

std::vector<uint8_t> golden_song() {
    test::SongBuilder s;
    s.time_division(96).tempo(0, 400000).tempo(384, 300000);
    s.patch(0, lead()).patch(1, bass()).patch(2, drum()).patch(3, pad()).patch(4, test::simple_patch());
    std::vector<uint8_t> globals(kDefaultGlobals.begin(), kDefaultGlobals.end());
    globals[13] = 2; globals[16] = 20;         // RMS sum compressor with look-ahead
    s.globals(globals);
    for (int ch = 0; ch < 4; ++ch) s.program(ch, 0, static_cast<uint8_t>(ch));
    s.program(15, 0, 4).text("!hh6ae_!2l7ow_");
    const uint8_t melody[] = {72, 74, 76, 79, 77, 76, 74, 72};
    for (int k = 0; k < 8; ++k) {
        s.note(0, 48 * k, melody[k], static_cast<uint8_t>(70 + 5 * k)).note(0, 48 * k + 40, melody[k], 0);
        s.note(1, 96 * (k / 2), static_cast<uint8_t>(36 + 5 * (k % 3)), 100).note(1, 96 * (k / 2) + 80, static_cast<uint8_t>(36 + 5 * (k % 3)), 0);
        s.note(2, 48 * k + 24, static_cast<uint8_t>(40 + 2 * k), 120).note(2, 48 * k + 30, static_cast<uint8_t>(40 + 2 * k), 0);
        s.controller(0, 48 * k, 1, static_cast<uint8_t>(10 * k));
    }
    s.note(3, 0, 60, 90).note(3, 0, 64, 90).note(3, 300, 60, 0).note(3, 300, 64, 0);
    s.note(15, 10, 57, 100).note(15, 150, 57, 0).note(15, 200, 60, 100).note(15, 330, 60, 0);
    return s.build();
}

// Channels that a thread may render frames ahead of the mix, and the ways a
// channel comes to depend on another for as long as no event arrives:
// - channel 0's volume and sends follow its LFO and envelope, so a frame
//   rendered ahead must be sent with that frame's gains;
// - channel 2's volume follows the LFO of the voice it struck last, which
//   channel 3 takes over once channel 2 has let it go;
// - channel 9's first oscillator steps by the note: a sine, FM, or, for the
//   highest note, the auxiliary bus A that channel 1 sends into.
std::vector<uint8_t> batch_song() {
    PatchSpec swell = audible();
    swell.params[kOsc1Mode] = 1; swell.params[kOsc1Volume] = 90;           // saw
    swell.params[kLfo1Mode] = 3; swell.params[kLfo1Rate] = 90; swell.params[kLfo1Amplify] = 120;
    swell.params[kReverbSend] = 70; swell.params[kDelaySend] = 60;
    swell.mods = {{10, 120, kChanVol}, {8, 30, kReverbSend}, {10, 100, kDelaySend}};
    PatchSpec follower = test::simple_patch();                            // held notes sustain
    follower.params[kOsc1Mode] = 3;                                        // sine
    follower.params[kAmpEgRelease] = 0;                                    // voices free at once
    follower.params[kLfo1Mode] = 3; follower.params[kLfo1Rate] = 60; follower.params[kLfo1Amplify] = 120;
    follower.params[kAuxASend] = 90;
    follower.params[kChanVol] = 20;
    follower.mods = {{10, 96, kChanVol}};                                  // 20 up to 80
    PatchSpec stepper = audible();
    stepper.params[kOsc1Mode] = 3; stepper.params[kOsc1Volume] = 100;
    stepper.mods = {{12, 96, kOsc1Mode}};                                  // 48: sine, 50: FM, 51: AuxA
    PatchSpec quick = follower;
    quick.params[kLfo1Rate] = 110;                                         // a faster LFO

    test::SongBuilder s;
    s.time_division(96).tempo(0, 500000);
    s.patch(0, swell).patch(1, follower).patch(2, stepper).patch(3, quick);
    s.program(0, 0, 0).program(1, 0, 1).program(2, 0, 1).program(3, 0, 3).program(9, 0, 2);
    s.note(0, 0, 60, 100).note(0, 0, 64, 90).note(0, 700, 60, 0).note(0, 700, 64, 0);
    s.note(1, 0, 43, 100).note(1, 700, 43, 0);
    s.note(2, 0, 50, 100).note(2, 0, 55, 100).note(2, 20, 55, 0).note(2, 700, 50, 0);
    s.note(3, 60, 70, 100).note(3, 700, 70, 0);
    const uint8_t steps[] = {48, 50, 51, 48, 51, 50};
    for (int k = 0; k < 6; ++k) s.note(9, 100 * k, steps[k], 110).note(9, 100 * k + 90, steps[k], 0);
    return s.build();
}

// Fourteen channels sounding at once, with the lead's and the bass's effects
// on some: the channels' DC blockers and meters run four channels to a group
// of lanes, up to four groups together, and every group count meets here.
std::vector<uint8_t> wide_song() {
    test::SongBuilder s;
    s.time_division(96).tempo(0, 500000);
    s.patch(0, lead()).patch(1, bass()).patch(2, audible());
    for (int ch = 0; ch < 14; ++ch) {
        const int c = ch < 9 ? ch : ch + 1;   // channel 9 left out
        s.program(c, 0, static_cast<uint8_t>(ch % 3));
        s.controller(c, 0, 7, static_cast<uint8_t>(127 - 5 * ch));   // volume
        // Channels fall silent one by one, so the groups shrink.
        const uint8_t note = static_cast<uint8_t>(40 + 3 * ch);
        s.note(c, 0, note, static_cast<uint8_t>(60 + 4 * ch)).note(c, 40 + 20 * ch, note, 0);
    }
    return s.build();
}

// A voice let go by one channel and struck again by another, whose patch
// was converted as often (once): at the note-on the voice must take the
// new patch whole, not only what modulation moves, or its LFO keeps running
// where the new patch restarts it.
std::vector<uint8_t> handover_song() {
    PatchSpec free_lfo = test::simple_patch();
    free_lfo.params[kOsc1Mode] = kOscSawTri;
    free_lfo.params[kAmpEgRelease] = 0;
    free_lfo.params[kLfo1Mode] = 3; free_lfo.params[kLfo1Rate] = 100; free_lfo.params[kLfo1Amplify] = 120;
    free_lfo.mods = {{kModLfo1, 120, kOsc1Volume}};
    PatchSpec synced = free_lfo;
    synced.params[kLfo1KeySync] = 1; synced.params[kLfo1Phase] = 64;
    test::SongBuilder s;
    s.time_division(96).tempo(0, 500000);
    s.patch(0, free_lfo).patch(1, synced);
    s.program(0, 0, 0).program(1, 0, 1);
    s.note(0, 0, 60, 100).note(0, 40, 60, 0);
    s.note(1, 100, 60, 100).note(1, 300, 60, 0);
    return s.build();
}

uint64_t render_hash(int rate, uint32_t seed, int threads = 1, bool scalar_voices = false,
                     const std::vector<uint8_t>& song = golden_song(), int frames_per_call = 1000) {
    auto p = player_create_seeded(seed);
    player_set_threads(*p, threads);
    synth_set_scalar_voices(*p->synth, scalar_voices);
    player_set_rate(*p, rate);
    EXPECT_EQ(player_load_image(*p, song), LoadResult::loaded) << player_load_reason(*p);
    player_play(*p, 0);
    std::vector<float> buf(2 * static_cast<size_t>(frames_per_call));
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 3 * rate / frames_per_call; ++k) {
        player_render(p.get(), buf.data(), frames_per_call);
        h = fnv1a(buf.data(), buf.size() * sizeof(float), h);
    }
    return h;
}

TEST(Golden, WholeEngineOutputIsPinned) {
    struct Case {
        int rate;
        uint32_t seed;
        uint64_t hash;
    };
    const Case cases[] = {
        {44100, 0, 0xcd94b98c07ae2a4bull},
        {48000, 0, 0x176aeff9c6ae2818ull},
        {44100, 7, 0x80d1a72cb7e87d20ull},
    };
    const bool print = std::getenv("ZPM_PRINT_GOLDEN") != nullptr;
    for (const Case& c : cases) {
        const uint64_t h = render_hash(c.rate, c.seed);
        if (print) std::printf("{%d, %u, 0x%016llxull},\n", c.rate, c.seed, static_cast<unsigned long long>(h));
        EXPECT_EQ(h, c.hash) << c.rate << " Hz, seed " << c.seed;
    }
}

// Channels rendered on several threads meet in the same order: the song's
// auxiliary send and receive, the speech channel and the stolen voices come
// out the same for any number of threads.
TEST(Golden, ThreadCountChangesNoByte) {
    const std::vector<uint8_t> songs[] = {golden_song(), batch_song()};
    for (int song = 0; song < 2; ++song) {
        for (int frames_per_call : {1000, 8192}) {
            const uint64_t one = render_hash(44100, 0, 1, false, songs[song], frames_per_call);
            EXPECT_EQ(render_hash(44100, 0, 1, true, songs[song], frames_per_call), one) << "song " << song;
            // The plain path runs the same orchestration, threads included.
            EXPECT_EQ(render_hash(44100, 0, 2, true, songs[song], frames_per_call), one)
                << "song " << song << ", plain path on 2 threads";
            for (int threads : {2, 3, 17})
                EXPECT_EQ(render_hash(44100, 0, threads, false, songs[song], frames_per_call), one)
                    << "song " << song << ", " << threads << " threads, " << frames_per_call << " frames a call";
        }
    }
}

// The voices rendered eight at a time in SIMD lanes give the bits of the
// voices rendered one by one.
TEST(Golden, LanesGiveTheScalarVoicesBits) {
    for (int rate : {44100, 48000})
        EXPECT_EQ(render_hash(rate, 0, 1, true), render_hash(rate, 0, 1, false)) << rate << " Hz";
    const std::vector<uint8_t> wide = wide_song();
    EXPECT_EQ(render_hash(44100, 0, 1, true, wide), render_hash(44100, 0, 1, false, wide)) << "wide song";
    const std::vector<uint8_t> handover = handover_song();
    EXPECT_EQ(render_hash(44100, 0, 1, true, handover), render_hash(44100, 0, 1, false, handover))
        << "handover song";
}

// The channel meters every 1000 frames, read as the display reads them.
std::vector<float> meter_readings(const std::vector<uint8_t>& song, bool scalar_voices, int32_t vu_mode,
                                  int threads = 1) {
    auto p = player_create_seeded(0);
    player_set_threads(*p, threads);
    synth_set_scalar_voices(*p->synth, scalar_voices);
    EXPECT_EQ(player_load_image(*p, song), LoadResult::loaded) << player_load_reason(*p);
    player_play(*p, 0);
    synth_set_vu_mode(*p->synth, vu_mode);
    std::vector<float> buf(2 * 1000), readings;
    for (int k = 0; k < 3 * 44; ++k) {
        player_render(p.get(), buf.data(), 1000);
        for (int c = 0; c < 16; ++c) {
            float l, r;
            synth_get_channel_vu(*p->synth, c, &l, &r);
            readings.insert(readings.end(), {l, r});
        }
        float l, r;
        synth_get_main_vu(*p->synth, &l, &r);
        readings.insert(readings.end(), {l, r});
    }
    return readings;
}

// The meters of channels rendered side by side (peaks four channels to a
// group of lanes, mean squares when asked for) read as those of the plain
// path.
TEST(Golden, LanesGiveTheScalarVoicesMeters) {
    for (const std::vector<uint8_t>& song : {golden_song(), wide_song()}) {
        for (int32_t mode : {0, 1}) {
            const std::vector<float> plain = meter_readings(song, true, mode);
            const std::vector<float> lanes = meter_readings(song, false, mode);
            const std::vector<float> threads = meter_readings(song, false, mode, 2);
            ASSERT_EQ(plain.size(), lanes.size());
            ASSERT_EQ(plain.size(), threads.size());
            EXPECT_EQ(std::memcmp(plain.data(), lanes.data(), sizeof(float) * plain.size()), 0) << "mode " << mode;
            EXPECT_EQ(std::memcmp(plain.data(), threads.data(), sizeof(float) * plain.size()), 0) << "mode " << mode;
            EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 0.0f) << "mode " << mode;
        }
    }
}

TEST(Golden, SameInputSameBytes) {
    EXPECT_EQ(render_hash(44100, 3), render_hash(44100, 3));
    EXPECT_NE(render_hash(44100, 3), render_hash(44100, 4));  // the S+H LFO follows the seed
}

}  // namespace
}  // namespace zpm
