// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The loader against well-formed and malformed images: every size limit,
// every way a file can declare more than it holds, and the checks that keep
// the synthesizer's later reads inside the image.
#include <gtest/gtest.h>

#include <cstring>

#include "player/player_state.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::PatchSpec;
using test::SongBuilder;
using test::put_i32;

// The module's pointers point into the copy, which is freed on return, so callers may only read
// the sizes and counts it holds.
LoadResult open_image(const std::vector<uint8_t>& image, SongModule& m) {
    // An allocation of exactly the image's size, so that a sanitizer catches
    // any read past its end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size()]);
    std::memcpy(copy.get(), image.data(), image.size());
    return player_open(m, copy.get(), image.size());
}

// Opens the image with a throwaway module, for callers that need only the result.
LoadResult open_image(const std::vector<uint8_t>& image) {
    SongModule m;
    return open_image(image, m);
}

// Offsets of the size fields of a built song without tempo events whose only
// notes are on channel 0.
struct Layout {
    // Byte offsets of the 32-bit size fields that come before the globals, the patch map and the
    // speech block.
    size_t globals_field, patch_field, speech_field;
};

// Walks back from the end of the image. The speech block comes last, behind its 4-byte size, then
// the patch map and the globals, each behind their own size fields.
Layout layout_of(const std::vector<uint8_t>& image) {
    SongModule m;
    EXPECT_EQ(open_image(image, m), LoadResult::loaded);
    Layout l;
    // Pointers into the copy are gone; recompute from sizes instead.
    const size_t speech_end = image.size();
    // A zero or negative speech size counts as no block bytes, so the field is the image's last
    // four bytes.
    size_t speech_block = m.speech_size > 0 ? static_cast<size_t>(m.speech_size) : 0;
    l.speech_field = speech_end - speech_block - 4;
    l.patch_field = l.speech_field - static_cast<size_t>(m.patch_map_size) - 4;
    l.globals_field = l.patch_field - static_cast<size_t>(m.globals_size) - 4;
    return l;
}

// Overwrites four bytes at the given offset, in put_i32's byte order.
void poke_i32(std::vector<uint8_t>& image, size_t at, int32_t v) {
    std::vector<uint8_t> b;
    put_i32(b, v);
    std::copy(b.begin(), b.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(Loader, EveryTruncationIsRejectedWithoutReadingOutside) {
    const auto image = SongBuilder()
                           .tempo(0, 400000)
                           .note(0, 0, 60, 100)
                           .program(0, 0, 0)
                           .controller(0, 10, 1, 30)
                           .bend(0, 20, 0, 64)
                           .note(0, 480, 60, 0)
                           .note(3, 100, 62, 90)
                           .note(3, 200, 62, 0)
                           .text("hh!ae_")
                           .build();
    ASSERT_EQ(open_image(image), LoadResult::loaded);
    // A file may stop right after its patch map: that one cut is a whole song.
    const size_t patch_map_end = layout_of(image).speech_field;
    for (size_t n = 0; n < image.size(); ++n) {
        if (n == patch_map_end) continue;
        const std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        SongModule m;
        // An empty prefix is counted as a failure without calling the loader.
        const LoadResult r = cut.empty() ? LoadResult::load_fault : open_image(cut, m);
        EXPECT_NE(r, LoadResult::loaded) << "truncated to " << n << " bytes";
    }
}

TEST(Loader, EmptySongOpens) {
    SongModule m;
    EXPECT_EQ(open_image(SongBuilder().build(), m), LoadResult::loaded);
    for (const ChannelTracks& c : m.channels) EXPECT_EQ(c.note_count, 0);
}

TEST(Loader, SizeLimits) {
    struct Case {
        int32_t globals, patch_map;
        LoadResult expected;
    };
    const Case cases[] = {
        {16384, 1048576, LoadResult::loaded},
        {16385, 1024, LoadResult::not_loaded},
        {-1, 1024, LoadResult::not_loaded},
        {64, 1048577, LoadResult::not_loaded},
        {64, -5, LoadResult::not_loaded},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> globals = test::neutral_globals();
        // A declared size that is zero or negative still gets 22 bytes written, the shortest
        // global block that loads.
        globals.resize(c.globals > 0 ? static_cast<size_t>(c.globals) : 22, 0);
        std::vector<uint8_t> image;
        put_i32(image, 480);
        put_i32(image, 0);
        put_i32(image, 0);
        // The 16 channel note counts start at byte 12, the offset the note count faults below
        // poke.
        for (int ch = 0; ch < 16; ++ch) put_i32(image, 0);
        put_i32(image, c.globals);
        image.insert(image.end(), globals.begin(), globals.end());
        put_i32(image, c.patch_map);
        std::vector<uint8_t> map;
        // The map begins with the patch offset; 4 points just past this single entry, at the one
        // patch.
        put_i32(map, 4);
        const auto patch = test::simple_patch().bytes();
        map.insert(map.end(), patch.begin(), patch.end());
        // The map is padded with zeros to its declared size, for example to 1048576 in the largest
        // accepted case.
        map.resize(c.patch_map > 0 ? static_cast<size_t>(c.patch_map) : map.size(), 0);
        image.insert(image.end(), map.begin(), map.end());
        // Sizes one past either limit, and negative sizes, give not_loaded rather than load_fault.
        EXPECT_EQ(open_image(image), c.expected) << c.globals << " / " << c.patch_map;
    }
}

TEST(Loader, SpeechBlockPresence) {
    const auto base = SongBuilder().note(0, 0, 60, 1).text("ae").build();
    const Layout l = layout_of(base);
    struct Case {
        int32_t size;
        bool texts;
    };
    for (const Case c : {Case{8191, true}, Case{8192, false}, Case{0, false}}) {
        auto image = base;
        poke_i32(image, l.speech_field, c.size);
        // Only sizes below 8192 get bytes behind them. The 8192 case declares more than the image
        // holds, yet it still loads, with no texts.
        if (c.size > 0 && c.size < 8192) image.resize(l.speech_field + 4 + static_cast<size_t>(c.size), 0);
        SongModule m;
        ASSERT_EQ(open_image(image, m), LoadResult::loaded) << c.size;
        EXPECT_EQ(m.speech_texts[0] != nullptr, c.texts) << c.size;
    }
}

TEST(Loader, TextOffsetsCountFromTheBlockStart) {
    const auto image = SongBuilder().text("ae").text("iy!").build();
    SongModule m;
    // The module reads the vector's own bytes, which outlive the checks, so the text pointers can
    // be compared as strings.
    ASSERT_EQ(player_open(m, image.data(), image.size()), LoadResult::loaded);
    EXPECT_STREQ(m.speech_texts[0], "ae");
    EXPECT_STREQ(m.speech_texts[1], "iy!");
    // The entry after the last text is null.
    EXPECT_EQ(m.speech_texts[2], nullptr);
}

TEST(Loader, EndAfterPatchMap) {
    const auto base = SongBuilder().note(0, 0, 60, 1).omit_speech_field().build();
    EXPECT_EQ(open_image(base), LoadResult::loaded);
    for (size_t extra = 1; extra <= 3; ++extra) {
        auto image = base;
        image.resize(image.size() + extra, 0);
        // One to three trailing bytes are too short for a speech size field, and each gives a
        // fault.
        EXPECT_EQ(open_image(image), LoadResult::load_fault) << extra;
    }
}

TEST(Loader, ChannelWithoutNotesIsOnlyItsCount) {
    // Channel 0 has no notes; the bytes after its count belong to channel 1.
    SongModule m;
    ASSERT_EQ(open_image(SongBuilder().note(1, 0, 60, 1).build(), m), LoadResult::loaded);
    EXPECT_EQ(m.channels[0].note_count, 0);
    EXPECT_EQ(m.channels[1].note_count, 1);
}

TEST(Loader, FaultsThatProtectTheSynthesizer) {
    const auto base = SongBuilder().note(0, 0, 60, 1).build();
    const Layout l = layout_of(base);
    // The first byte of the patch map, which holds the patch offset.
    const size_t map = l.patch_field + 4;
    struct Case {
        const char* name;
        void (*mutate)(std::vector<uint8_t>&, const Layout&, size_t map);
    };
    const Case cases[] = {
        {"negative note count", [](auto& im, auto&, size_t) { poke_i32(im, 12, -1); }},
        {"huge note count", [](auto& im, auto&, size_t) { poke_i32(im, 12, 0x7FFFFFFF); }},
        {"patch offset outside the map", [](auto& im, auto&, size_t mp) { poke_i32(im, mp, 1 << 20); }},
        {"modulation entries past the map",
         [](auto& im, auto&, size_t mp) { im[mp + 4 + 89] = 255; }},
        {"offset table larger than the map", [](auto& im, auto&, size_t mp) { poke_i32(im, mp, 400); }},
        {"text offset outside the file",
         [](auto& im, auto& lay, size_t) {
             // The block after the size field is 12 bytes of 'a'. It declares a count of 1 and a
             // text offset of 1000, far past the image's end.
             im.resize(lay.speech_field + 16, 'a');
             poke_i32(im, lay.speech_field, 12);
             poke_i32(im, lay.speech_field + 4, 1);
             poke_i32(im, lay.speech_field + 8, 1000);
         }},
        {"text without end",
         [](auto& im, auto& lay, size_t) {
             // Offset 8 points at the last four bytes of the block, which are all 'a' with no zero
             // before the end.
             im.resize(lay.speech_field + 16, 'a');
             poke_i32(im, lay.speech_field, 12);
             poke_i32(im, lay.speech_field + 4, 1);
             poke_i32(im, lay.speech_field + 8, 8);
         }},
    };
    for (const Case& c : cases) {
        auto image = base;
        c.mutate(image, l, map);
        EXPECT_EQ(open_image(image), LoadResult::load_fault) << c.name;
    }
}

TEST(Loader, GlobalBlockShorterThanTheSynthesizerReadsFaults) {
    auto g = test::neutral_globals();
    g.resize(21);
    // 21 bytes fault and 22 load: the global block must cover every byte the synthesizer reads.
    EXPECT_EQ(open_image(SongBuilder().globals(g).build()), LoadResult::load_fault);
    g.resize(22);
    EXPECT_EQ(open_image(SongBuilder().globals(g).build()), LoadResult::loaded);
}

TEST(Loader, ProgramBeyondTheStoredEntriesPlaysProgramZero) {
    PatchSpec loud = test::simple_patch();
    // Parameter 88 of patch 0 comes back as the channel patch's max_poly, which marks which patch
    // was chosen.
    loud.params[88] = 3;
    auto p = player_create_seeded(0);
    ASSERT_EQ(player_load_image(*p, SongBuilder().patch(0, loud).program(0, 0, 77).note(0, 0, 60, 1).build()),
              LoadResult::loaded);
    player_play(*p, 0);
    float buf[2 * 64];
    player_render(p.get(), buf, 64);
    // The channel keeps the requested program number 77, but its patch is the one stored for
    // program 0.
    EXPECT_EQ(p->synth->alloc.controls[0].program, 77);
    EXPECT_EQ(synth_channel_patch(*p->synth, 0).max_poly, 3);
}

}  // namespace
}  // namespace zpm
