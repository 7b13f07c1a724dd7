// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Streams that the sequencer builds from songs with unusual values must
// still be read by the synthesizer message by message, never past their end.
#include <gtest/gtest.h>

#include <vector>

#include "player/player_state.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::SongBuilder;

// The stream buffer after the song's first tick (the tick's bytes first).
std::vector<uint8_t> first_stream(const std::vector<uint8_t>& image) {
    auto p = player_create_seeded(1);
    EXPECT_EQ(player_load_image(*p, image), LoadResult::loaded) << player_load_reason(*p);
    player_reset(*p);
    p->seq.play_state = kPlaying;
    player_tick(*p);
    return p->seq.stream;
}

TEST(SequencerStream, NoteNumbersWithTheTopBitSetCarryTheirStatus) {
    // A chord on one tick: the delta-coded note plane can produce any byte,
    // and 0x85, 0xFD and 0xFF are statuses to the synthesizer's reader.
    struct Case {
        std::vector<uint8_t> notes;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{60, 64}, {0x90, 60, 100, 64, 100, 0xFD}},
        {{60, 0x85}, {0x90, 60, 100, 0x90, 0x85, 100, 0xFD}},
        {{60, 0xFD, 62}, {0x90, 60, 100, 0x90, 0xFD, 100, 62, 100, 0xFD}},
        {{0xFF, 0xF5}, {0x90, 0xFF, 100, 0x90, 0xF5, 100, 0xFD}},
    };
    for (const Case& c : cases) {
        SongBuilder b;
        for (uint8_t n : c.notes) b.note(0, 0, n, 100);
        b.note(0, 96, 60, 0);
        const std::vector<uint8_t> stream = first_stream(b.build());
        ASSERT_GE(stream.size(), c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(c.expected.size())),
                  c.expected);
    }
}

TEST(SequencerStream, SongWithHighNoteNumbersPlays) {
    // Under the sanitizers this read past the stream's end before the fix.
    auto p = player_create_seeded(1);
    const auto image = SongBuilder()
                           .note(0, 0, 60, 100).note(0, 0, 0x85, 0x90).note(0, 0, 0xFD, 1).note(0, 5, 0xFF, 0)
                           .build();
    ASSERT_EQ(player_load_image(*p, image), LoadResult::loaded) << player_load_reason(*p);
    player_play(*p, 0);
    std::vector<float> buffer(2 * 4410);
    player_render(p.get(), buffer.data(), 4410);
    EXPECT_EQ(player_position_ms(*p), 100);
}

}  // namespace
}  // namespace zpm
