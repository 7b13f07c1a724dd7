// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "format/module_convert.h"
#include "old_module.h"
#include "player/player_state.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::OldModuleSpec;

// Both patches are identical, so program changes 0 and 1 each select an audible patch. The one mod
// has source 0, amount 96 and current-layout destination 37, which old_module() remaps to that
// version's index.
std::vector<test::FullPatch> audible_patches() {
    test::FullPatch p{test::simple_patch().params, {}};
    p.mods = {{0, 96, 37}};   // velocity opens the Amp EG's "Amplify"
    return {p, p};
}

// Renders interleaved stereo, two floats per frame, and returns the largest absolute sample. For
// example, 4410 frames fill 8820 floats, a tenth of a second at 44100 Hz.
float peak(SongPlayer& p, int frames) {
    std::vector<float> buf(2 * size_t(frames));
    player_render(&p, buf.data(), frames);
    float m = 0.0f;
    for (float s : buf) m = std::max(m, std::fabs(s));
    return m;
}

// For each version 0..5, the raw image must be refused with load_fault. Its conversion must then
// load into the same player, keep the song length and the text "a", and make sound.
TEST(ConvertedPlayback, OldModulesFaultAndTheirConversionsPlay) {
    for (int u = 0; u <= 5; ++u) {
        const auto old = test::old_module(OldModuleSpec(u, audible_patches()).programs({0, 1}).text("a"));
        auto player = player_create_seeded(0);
        EXPECT_EQ(player_load_image(*player, old), LoadResult::load_fault) << "version " << u;

        const ConvertResult r = convert_module(old.data(), old.size());
        ASSERT_EQ(r.status, ConvertStatus::converted) << r.reason;
        ASSERT_EQ(player_load_image(*player, r.bytes), LoadResult::loaded) << u << ": " << player_load_reason(*player);
        EXPECT_EQ(player_length_ms(*player), 500);   // the note ends at tick 480
        ASSERT_NE(player->module.speech_texts[0], nullptr);
        EXPECT_STREQ(player->module.speech_texts[0], "a");
        player_play(*player, 0);
        // 0.01 only separates sound from silence; the exact level is not checked.
        EXPECT_GT(peak(*player, 4410), 0.01f) << "version " << u;
    }
}

// Converts a version 1 module and writes the same spec directly as version 6; both must render
// bit-identical samples. Both players use seed 7, so any seeded randomness in rendering matches on
// each side.
TEST(ConvertedPlayback, ConversionSoundsLikeTheCurrentModule) {
    const test::OldModuleSpec spec = OldModuleSpec(1, audible_patches()).programs({0, 1});
    const auto old = test::old_module(spec);
    test::OldModuleSpec now = spec;
    now.version = 6;
    auto a = player_create_seeded(7);
    auto b = player_create_seeded(7);
    ASSERT_EQ(player_load_image(*a, convert_module(old.data(), old.size()).bytes), LoadResult::loaded);
    ASSERT_EQ(player_load_image(*b, test::old_module(now)), LoadResult::loaded);
    player_play(*a, 0);
    player_play(*b, 0);
    std::vector<float> x(2 * 8820), y(2 * 8820);
    player_render(a.get(), x.data(), 8820);
    player_render(b.get(), y.data(), 8820);
    // memcmp compares raw bits, so even a rounding difference between the two renders fails.
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
}

TEST(ConvertedPlayback, ModulesWithoutAKnownOlderVersionLoadAsBefore) {
    // A current module, one without program changes and one whose global
    // block fits no version all load; only an older version faults.
    const auto current = test::one_note_song();
    auto no_programs = test::old_module(OldModuleSpec(6, audible_patches()).programs({}));
    auto odd = test::old_module(OldModuleSpec(6, audible_patches()).programs({0, 1}));
    const size_t map = test::patch_map_offset(odd);
    // The zero byte goes in just before the four bytes that precede the patch map. That grows the
    // global block from 23 to 24 bytes and leaves every earlier offset unchanged.
    odd.insert(odd.begin() + static_cast<long>(map) - 4, 0);   // 24 global bytes
    // The size field sits before the 23 original global bytes, at map - 4 - 23 - 4. Only its first
    // byte is rewritten, to 24.
    odd[map - 4 - 23 - 4] = 24;
    const struct { const char* name; const std::vector<uint8_t>& image; } cases[] = {
        {"current", current}, {"no program changes", no_programs}, {"24 global bytes", odd},
    };
    for (const auto& c : cases) {
        auto player = player_create_seeded(0);
        EXPECT_EQ(player_load_image(*player, c.image), LoadResult::loaded) << c.name << ": " << player_load_reason(*player);
    }
}

// Versions 4 and 5 both have 22 globals in the size table. An image with one program change must
// still be recognised as old and refused.
TEST(ConvertedPlayback, TwentyTwoGlobalBytesWithOneProgramIsVersionFive) {
    const auto image = test::old_module(OldModuleSpec(5, audible_patches()).programs({0}));
    auto player = player_create_seeded(0);
    EXPECT_EQ(player_load_image(*player, image), LoadResult::load_fault);
}

}  // namespace
}  // namespace zpm
