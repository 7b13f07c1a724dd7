// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The effects inside whole songs: reverb and delay tails after the notes
// end, and a channel whose voices are gone keeping its effect state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/player_state.h"
#include "support/song_builder.h"
#include "format/patch_layout.h"

namespace zpm {
namespace {

constexpr int kRate = 44100;

std::vector<uint8_t> default_globals() {
    return std::vector<uint8_t>(kDefaultGlobals.begin(), kDefaultGlobals.end());
}

// One note of half a second on channel 0 in a song of one second; the patch
// sends to reverb and delay.
std::vector<uint8_t> song(const std::vector<uint8_t>& globals, const test::PatchSpec& patch) {
    return test::SongBuilder()
        .globals(globals)
        .patch(0, patch)
        .note(0, 0, 60, 100)
        .note(0, 480, 60, 0)
        .max_time(960)
        .build();
}

test::PatchSpec sending_patch() {
    test::PatchSpec p = test::simple_patch();
    p.params[64] = 100;   // Reverb send
    p.params[65] = 100;   // Delay send
    return p;
}

// Renders `seconds` from the start and returns the interleaved output.
std::vector<float> render(SongPlayer& p, double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<float> out(2 * static_cast<size_t>(frames));
    player_play(p, 0);
    for (int done = 0; done < frames; done += 1000) {
        const int n = std::min(1000, frames - done);
        player_render(&p, out.data() + 2 * done, n);
    }
    return out;
}

double rms(const std::vector<float>& out, double from_s, double to_s) {
    const int a = static_cast<int>(from_s * kRate), b = static_cast<int>(to_s * kRate);
    double e = 0.0;
    for (int i = 2 * a; i < 2 * b; ++i) e += double(out[i]) * out[i];
    return std::sqrt(e / (2.0 * (b - a)));
}

TEST(SongEffects, DefaultGlobalsLeaveReverbAndDelayTails) {
    struct Case {
        const char* name;
        std::vector<uint8_t> globals;
        bool tail_expected;
    };
    std::vector<uint8_t> reverb_only = default_globals();
    reverb_only[4] = 64;   // stereo delay silent
    std::vector<uint8_t> delay_only = default_globals();
    delay_only[1] = 0;     // reverb high cut 0: no reverb
    const Case cases[] = {
        {"default", default_globals(), true},
        {"reverb_only", reverb_only, true},
        {"delay_only", delay_only, true},
        {"neutral", test::neutral_globals(), false},
    };
    for (const auto& c : cases) {
        auto p = player_create_seeded(7);
        ASSERT_EQ(player_load_image(*p, song(c.globals, sending_patch())), LoadResult::loaded) << c.name;
        const auto out = render(*p, 2.0);
        uint32_t counts[17];
        synth_get_voice_counts(*p->synth, counts);
        ASSERT_EQ(counts[16], 0u) << c.name << ": the note has ended by the end of the render";
        const double during = rms(out, 0.1, 0.45);
        const double tail = rms(out, 1.2, 1.9);
        EXPECT_GT(during, 0.01) << c.name;
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << c.name;
        if (c.tail_expected) {
            EXPECT_GT(tail, during * 0.003) << c.name << ": an audible tail after the notes";
        } else {
            EXPECT_LT(tail, 1e-5) << c.name << ": nothing after the notes";
        }
    }
}

// The stereo delay of the default globals: "Delay L" and "Delay R" 64 are
// 15872 samples on the right and 15871 on the left. A short note with the
// reverb off is heard once dry and then once as its echo.
TEST(SongEffects, DelayEchoArrivesAfterTheDelayTime) {
    std::vector<uint8_t> g = default_globals();
    g[1] = 0;    // no reverb
    g[5] = 64;   // no feedback
    test::PatchSpec patch = sending_patch();
    patch.params[36] = 0;   // instant release
    const auto image = test::SongBuilder()
                           .globals(g)
                           .patch(0, patch)
                           .note(0, 0, 60, 100)
                           .note(0, 48, 60, 0)
                           .max_time(960)
                           .build();
    auto p = player_create_seeded(7);
    ASSERT_EQ(player_load_image(*p, image), LoadResult::loaded);
    const auto out = render(*p, 0.6);
    auto first_sound_after = [&](int side, int from) {
        for (int i = from; i < static_cast<int>(out.size() / 2); ++i)
            if (std::fabs(out[2 * i + side]) > 1e-3f) return i;
        return -1;
    };
    const int dry = first_sound_after(0, 0);
    ASSERT_GE(dry, 0);
    EXPECT_EQ(first_sound_after(1, 0), dry) << "the dry note is centred";
    // The dry note and its release are over by 0.2 s; the echo is not due yet.
    const int after_dry = static_cast<int>(0.2 * kRate);
    const int left = first_sound_after(0, after_dry);
    const int right = first_sound_after(1, after_dry);
    ASSERT_GT(left, after_dry);
    EXPECT_NEAR(left - dry, 15871, 16);
    EXPECT_EQ(right - left, 1) << "the right side is one sample later";
}

TEST(SongEffects, ChannelWithoutVoicesFreezesItsEffects) {
    test::PatchSpec patch = sending_patch();
    patch.params[72] = 96;   // chorus half wet
    patch.params[77] = 40;   // some modulation depth
    patch.params[79] = 1;    // compressor Peak
    patch.params[80] = 1;    // Stereo
    patch.params[82] = 5;
    patch.params[67] = 60;   // boost
    auto p = player_create_seeded(7);
    ASSERT_EQ(player_load_image(*p, song(default_globals(), patch)), LoadResult::loaded);
    render(*p, 1.2);
    uint32_t counts[17];
    synth_get_voice_counts(*p->synth, counts);
    ASSERT_EQ(counts[0], 0u);
    const SynthChannel& ch = p->synth->channels[0];
    const uint32_t phase = ch.chorus.phase;
    const int32_t write_pos = ch.chorus.write_pos;
    const float gain = ch.compressor.gain_left;
    const int32_t look_ahead_pos = ch.compressor.look_ahead_pos;
    const float boost_state = ch.boost.y1[0];
    const float dc_state = ch.dc1.last_output;
    std::vector<float> more(2 * 4410);
    player_render(p.get(), more.data(), 4410);
    EXPECT_EQ(ch.chorus.phase, phase);
    EXPECT_EQ(ch.chorus.write_pos, write_pos);
    EXPECT_EQ(ch.compressor.gain_left, gain);
    EXPECT_EQ(ch.compressor.look_ahead_pos, look_ahead_pos);
    EXPECT_EQ(ch.boost.y1[0], boost_state);
    EXPECT_EQ(ch.dc1.last_output, dc_state);
    // The global tails go on meanwhile.
    double e = 0.0;
    for (float v : more) e += double(v) * v;
    EXPECT_GT(e, 0.0);
}

}  // namespace
}  // namespace zpm
