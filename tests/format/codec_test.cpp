// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The format layer's codec and readers: tracks survive encode -> decode ->
// encode unchanged, long gaps sum without overflow to the ticks the
// sequencer plays, a damaged image is refused without a read outside it, and
// version detection tells current, older and unknown layouts apart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/module_convert.h"
#include "format/module_version.h"
#include "format/patch_map.h"
#include "format/song_image.h"
#include "format/song_module.h"
#include "format/song_walk.h"
#include "format/tracks.h"
#include "player/player_state.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

// The bytes of image in a heap block of exactly their size, so that a read
// one past the end is a read outside the allocation (caught under ASan).
std::unique_ptr<uint8_t[]> exact_copy(const std::vector<uint8_t>& image) {
    // An empty image still gets a one-byte block, so the pointer handed to a reader is always a
    // real allocation; the reader is told the size is 0 and so any access to it counts as a read
    // outside the image.
    auto block = std::make_unique<uint8_t[]>(image.size() + (image.empty() ? 1 : 0));
    // The copy is skipped for an empty image because data() of an empty vector may be null, which
    // memcpy must not receive.
    if (!image.empty()) std::memcpy(block.get(), image.data(), image.size());
    return block;
}

TEST(TrackCodec, EveryShapeSurvivesEncodeDecodeEncode) {
    constexpr int64_t kMax = kMaxDelta;
    // Event k sits at tick k * kMax with value k. For 132 events that is 131 gaps, reaching 131 *
    // 16777215 = 2197815165, beyond INT32_MAX (2147483647).
    std::vector<TrackEvent> long_gaps;   // 131 of the largest gaps
    for (int64_t k = 0; k <= 131; ++k) long_gaps.push_back({k * kMax, uint8_t(k), 0});
    struct Case {
        const char* name;
        // The number of value byte planes each event carries. The cases use 1 or 2, and the
        // encoded size below depends on it.
        int value_planes;
        std::vector<TrackEvent> events;
    };
    const Case cases[] = {
        {"empty track", 2, {}},
        {"one event at tick 0", 1, {{0, 5, 0}}},
        {"largest deltas and bytes", 2, {{kMax, 255, 255}, {2 * kMax, 0, 255}, {3 * kMax, 255, 0}}},
        {"running zero deltas (a chord)", 2, {{10, 60, 90}, {10, 64, 91}, {10, 67, 92}, {11, 60, 0}}},
        {"values that step down wrap modulo 256", 1, {{0, 200, 0}, {1, 3, 0}, {2, 250, 0}, {2, 0, 0}}},
        {"every delta byte plane in use", 2, {{0x010203, 1, 2}, {0x010203 + 0xFF00FF, 3, 4}, {0x010203 + 0xFF00FF + 0x10000, 5, 6}}},
        {"ticks past the 32-bit range", 1, long_gaps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TrackEvent>& events = c.events;
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(encode_track(bytes, events, c.value_planes, why)) << why;
        // The layout checked here is a 4-byte event count followed by kTimePlanes delta bytes and
        // value_planes value bytes per event. For three events and two value planes that is 4 + 3
        // * (kTimePlanes + 2) bytes.
        ASSERT_EQ(bytes.size(), 4 + events.size() * size_t(kTimePlanes + c.value_planes));
        // The leading count is a little-endian int32 equal to the number of events, and it is 0
        // for the empty track.
        EXPECT_EQ(read_le_i32(bytes.data()), int32_t(events.size()));

        // The decoder gets the planes that follow the count and is given the count separately. It
        // rebuilds absolute ticks from the stored deltas, so equality with the input also checks
        // that the running sum is right.
        const auto decoded = decode_track(TrackPlanes(bytes.data() + 4, int32_t(events.size())), c.value_planes);
        EXPECT_EQ(decoded, events);
        std::vector<uint8_t> again;
        ASSERT_TRUE(encode_track(again, decoded, c.value_planes, why)) << why;
        // Encoding what was decoded must reproduce the first encoding byte for byte, so the
        // encoding of a given event list is unique.
        EXPECT_EQ(again, bytes);
    }
}

TEST(TrackCodec, TempoTrackRoundTrip) {
    const std::vector<TempoEvent> tempo = {
        {0, 500000, 4, 2, 24}, {0, 400000, 3, 2, 24}, {kMaxDelta, -1, 255, 0, 1}, {kMaxDelta + 7, 9739155, 6, 3, 8}};
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(encode_tempo_track(bytes, tempo, why)) << why;
    // Unlike note tracks, every tempo event has the same fixed size, kTempoEventSize, after the
    // 4-byte count.
    ASSERT_EQ(bytes.size(), 4 + tempo.size() * size_t(kTempoEventSize));
    const TempoPlanes planes(bytes.data() + 4, int32_t(tempo.size()));
    // TempoPlanes reads single fields straight from the encoded planes, without decoding the whole
    // track first.
    EXPECT_EQ(planes.tempo(3), 9739155);
    EXPECT_EQ(planes.signature(1, 2), 0);
    EXPECT_EQ(decode_tempo_track(planes), tempo);
}

TEST(TrackCodec, WhatATrackCannotHoldIsRefusedAndNothingWritten) {
    struct Case {
        const char* name;
        std::vector<TrackEvent> events;
        const char* reason;
    };
    const Case cases[] = {
        {"out of order", {{10, 1, 0}, {9, 2, 0}}, "events are not in tick order (tick 9)"},
        {"before tick 0", {{-1, 1, 0}}, "events are not in tick order (tick -1)"},
        {"gap one over the largest", {{5, 1, 0}, {5 + kMaxDelta + 1, 2, 0}},
         "gap of 16777216 ticks before tick 16777221 is longer than a track can store (16777215)"},
    };
    for (const Case& c : cases) {
        // The vector starts with one byte, so the check below proves a refused track appends
        // nothing and leaves existing content alone.
        std::vector<uint8_t> bytes = {7};
        std::string why;
        EXPECT_FALSE(encode_track(bytes, c.events, 1, why)) << c.name;
        EXPECT_EQ(why, c.reason) << c.name;
        EXPECT_EQ(bytes, std::vector<uint8_t>{7}) << c.name;
    }
}

// A track of the largest gaps passes tick 2^31 - 1 after 128 of them. The
// decoder sums in 64 bits: no overflow, and up to that point exactly the
// ticks at which the sequencer emits the events; the sequencer's own 32-bit
// tick then wraps negative and the song ends there.
TEST(TrackCodec, LargeDeltaTrackDecodesToTheSequencersTicks) {
    SongEvents song;
    // With this division the largest gap still converts to a frame count within 32 bits, so any
    // difference in the played ticks comes from the tick itself.
    song.time_division = 200000;   // keeps every gap's frame count within 32 bits
    song.max_time = INT32_MAX;
    // There are 130 notes, one every kMaxDelta ticks, alternating velocity 90 and 0. The last is
    // at 129 * 16777215 = 2164260735, past INT32_MAX.
    for (int64_t k = 0; k <= 129; ++k)
        song.channels[0].notes.push_back({k * kMaxDelta, 60, uint8_t(k % 2 == 0 ? 90 : 0)});
    song.globals = test::neutral_globals();
    // An image needs a global block and a patch map to encode and load, even though only the note
    // ticks are under test.
    song.patch_map = patch_map_encode({test::simple_patch().bytes()});
    std::vector<uint8_t> image;
    std::string why;
    ASSERT_TRUE(song_image_encode(song, image, why)) << why;

    SongEvents decoded;
    ASSERT_EQ(song_image_decode(image.data(), image.size(), decoded, &why), LoadResult::loaded) << why;
    ASSERT_EQ(decoded.channels[0].notes.size(), 130u);
    // The expected value is built in int64_t, because 129 * kMaxDelta would overflow in 32-bit
    // arithmetic.
    EXPECT_EQ(decoded.channels[0].notes.back().tick, 129 * int64_t{kMaxDelta});
    EXPECT_EQ(decoded, song);

    auto p = player_create_seeded(0);
    ASSERT_EQ(player_load_image(*p, image), LoadResult::loaded) << player_load_reason(*p);
    player_reset(*p);
    // The state is set directly after reset, so each player_tick call below steps the sequencer on
    // from the loaded song.
    p->seq.play_state = kPlaying;
    std::vector<int64_t> played;
    // The cap of 200 iterations stops the test if the sequencer never leaves kPlaying.
    while (p->seq.play_state == kPlaying && played.size() < 200) {
        player_tick(*p);
        played.push_back(p->seq.current_time);
    }
    // Exactly 129 ticks run, covering events 0..128, whose last tick 128 * 16777215 = 2147483520
    // still fits in 32 bits. Event 129 at 2164260735 is never reached.
    ASSERT_EQ(played.size(), 129u);
    for (size_t k = 0; k < played.size(); ++k) EXPECT_EQ(played[k], decoded.channels[0].notes[k].tick) << k;
}

// A small valid image with every part: tempo, two channels with all kinds of
// tracks, globals, a patch map and two speech texts.
std::vector<uint8_t> small_image() {
    return test::SongBuilder()
        .tempo(0, 400000)
        .note(0, 0, 60, 100)
        .program(0, 0, 0)
        .controller(0, 10, 1, 30)
        .bend(0, 20, 0, 64)
        .note(0, 480, 60, 0)
        .note(3, 100, 62, 90)
        .note(3, 200, 62, 0)
        .text("hh!ae_")
        .text("l!ae")
        .build();
}

TEST(SongReader, EveryTruncationEndsTheWalkInsideTheImage) {
    const auto image = small_image();
    SongWalk full;
    // The complete walk supplies the offsets of every part, which the cut lengths and the checks
    // below are computed from.
    ASSERT_EQ(walk_song(image.data(), image.size(), kPlayerWalkLimits, full), WalkEnd::complete);
    const size_t patch_map_end = full.patch_map + full.patch_map_size;
    // Every prefix shorter than the full image is tried, from zero bytes up to one byte short.
    for (size_t n = 0; n < image.size(); ++n) {
        const std::vector<uint8_t> cut(image.begin(), image.begin() + std::ptrdiff_t(n));
        // Each prefix gets its own exact-size heap block, so reading even one byte past the cut
        // leaves the allocation.
        const auto block = exact_copy(cut);
        SongWalk w;
        SongModule m;
        // A file may stop right after its patch map: a whole song. Cut inside
        // the speech block, the walk is complete but the texts are not there.
        const bool walked = n == patch_map_end || n >= patch_map_end + 4;
        EXPECT_EQ(walk_song(block.get(), n, kPlayerWalkLimits, w), walked ? WalkEnd::complete : WalkEnd::damaged)
            << "cut to " << n;
        // Only a cut exactly at the end of the patch map loads; every cut inside the speech block
        // is a load fault for song_open.
        EXPECT_EQ(song_open(m, block.get(), n), n == patch_map_end ? LoadResult::loaded : LoadResult::load_fault)
            << "cut to " << n;
    }
}

TEST(SongReader, OutOfRangeCountsSizesAndOffsetsAreRefused) {
    const auto good = small_image();
    SongWalk at;
    ASSERT_EQ(walk_song(good.data(), good.size(), kPlayerWalkLimits, at), WalkEnd::complete);
    // The 4 bytes before a track's data are its event count; this is the field the cases
    // overwrite.
    const size_t channel0_programs = at.channels[0].programs.offset - 4;
    const size_t channel3_notes = at.channels[3].notes.offset - 4;
    const size_t speech = at.speech_block;
    struct Case {
        const char* name;
        size_t field;
        int32_t value;
        LoadResult result;
        const char* reason;
    };
    const Case cases[] = {
        {"negative tempo count", 8, -1, LoadResult::load_fault, "negative tempo event count"},
        {"tempo track past the end", 8, 0x7FFFFFFF, LoadResult::load_fault, "the tempo track runs past the end of the file"},
        {"negative program count", channel0_programs, -5, LoadResult::load_fault,
         "channel 0: the program track runs past the end of the file"},
        {"note count past the end", channel3_notes, 0x40000000, LoadResult::load_fault,
         "channel 3: the note track runs past the end of the file"},
        {"global block over its limit", at.globals_size_field, kMaxGlobalsSize + 1, LoadResult::not_loaded,
         "global parameter block of 16385 bytes is outside 0..16384"},
        {"negative global block", at.globals_size_field, -1, LoadResult::not_loaded,
         "global parameter block of -1 bytes is outside 0..16384"},
        {"patch map over its limit", at.patch_map - 4, kMaxPatchMapSize + 1, LoadResult::not_loaded,
         "patch map of 1048577 bytes is outside 0..1048576"},
        {"patch offset outside the map", at.patch_map, 7, LoadResult::load_fault,
         "patch 0 lies outside the patch map"},
        {"speech block past the end", speech - 4, 8000, LoadResult::load_fault, "the speech block runs past the end of the file"},
        {"text table past the end", speech, 0x10000000, LoadResult::load_fault,
         "the speech text table runs past the end of the file"},
        {"text before the image", speech + 4, int32_t(-int64_t(speech) - 1), LoadResult::load_fault,
         "speech text 0 lies outside the file"},
        {"text after the image", speech + 8, 0x7FFFFFFF, LoadResult::load_fault, "speech text 1 lies outside the file"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        // Negative values are written as their 32-bit two's-complement bit pattern.
        write_le32(image.data() + c.field, uint32_t(c.value));
        // Each corrupted image is opened from an exact-size block, so any read past its end is
        // outside the allocation.
        const auto block = exact_copy(image);
        SongModule m;
        std::string reason;
        EXPECT_EQ(song_open(m, block.get(), image.size(), &reason), c.result) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // The last text without its zero byte: it would run to the end.
    std::vector<uint8_t> unended = good;
    // The image's last byte is the terminator of the last text; '!' replaces it.
    unended.back() = '!';
    SongModule m;
    std::string reason;
    // This case opens the vector's own buffer, with no exact-size copy.
    EXPECT_EQ(song_open(m, unended.data(), unended.size(), &reason), LoadResult::load_fault);
    EXPECT_EQ(reason, "speech text 1 has no end before the end of the file");
}

// An image in the layout of sound-bank version v: its global block, and two
// patches of its parameter count with one modulation entry each, selected
// by program changes 0 and 1.
std::vector<uint8_t> image_of_version(int v) {
    SongEvents song;
    song.channels[0].notes = {{0, 60, 90}, {480, 60, 0}};
    song.channels[0].programs = {{0, 0, 0}, {240, 1, 0}};
    // The global block gets as many bytes as version v defines, all set to 64.
    song.globals.assign(size_t(global_param_count(v)), 64);
    const std::vector<uint8_t> params(size_t(patch_param_count(v)), 32);
    const ModEntry mod{kModLfo1, 80, 3};
    // There are two identical patches, so program changes 0 and 1 each select an entry in the map.
    song.patch_map = patch_map_encode({patch_encode(params, {&mod, 1}), patch_encode(params, {&mod, 1})});
    std::vector<uint8_t> image;
    std::string why;
    // EXPECT rather than ASSERT, because ASSERT_* returns void and cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(song_image_encode(song, image, why)) << why;
    return image;
}

TEST(VersionDetection, CurrentOlderAndUnknownLayouts) {
    struct Case {
        std::string name;
        std::vector<uint8_t> image;
        int result;
    };
    std::vector<Case> cases;
    for (int v = 0; v <= kCurrentBankVersion; ++v)
        cases.push_back({"version " + std::to_string(v), image_of_version(v), kCurrentBankVersion - v});
    cases.push_back({"a song as built today", small_image(), 0});

    std::vector<uint8_t> no_programs = test::SongBuilder().note(0, 0, 60, 90).note(0, 9, 60, 0).build();
    cases.push_back({"no program changes", no_programs, kNoPatchData});
    SongEvents empty_map;
    empty_map.channels[0].notes = {{0, 60, 1}};
    empty_map.channels[0].programs = {{0, 0, 0}};
    // 23 global bytes, which is the current global parameter total.
    empty_map.globals.assign(23, 0);
    std::vector<uint8_t> no_map;
    std::string why;
    ASSERT_TRUE(song_image_encode(empty_map, no_map, why));
    cases.push_back({"empty patch map", no_map, kNoPatchData});
    std::vector<uint8_t> odd_globals = image_of_version(kCurrentBankVersion);
    SongWalk w;
    ASSERT_EQ(walk_song(odd_globals.data(), odd_globals.size(), kConvertWalkLimits, w), WalkEnd::complete);
    odd_globals.erase(odd_globals.begin() + std::ptrdiff_t(w.globals));   // 22 global bytes: no version has them with 89 parameters
    // The stored size field must be rewritten to 22 to match the erased byte, so the image stays
    // walkable and only the count is off.
    write_le32(odd_globals.data() + w.globals_size_field, 22);
    cases.push_back({"no version's global count", odd_globals, kUnknownVersion});
    const std::vector<uint8_t> current = image_of_version(kCurrentBankVersion);
    // 40 bytes ends inside the channel data, so detection reports damage rather than a version.
    cases.push_back({"cut inside the channels", {current.begin(), current.begin() + 40}, kModuleDamaged});
    // 64 bytes of 0xA5 make no valid layout at all.
    cases.push_back({"garbage", std::vector<uint8_t>(64, 0xA5), kModuleDamaged});

    for (const Case& c : cases) {
        const auto block = exact_copy(c.image);
        // Each image is read from an exact-size copy, so detection must also stay inside the given
        // size.
        EXPECT_EQ(detect_module_version(block.get(), c.image.size()), c.result) << c.name;
    }
}

TEST(VersionDetection, AnOlderModuleFaultsAndConvertsInMemoryIntoOneThatLoads) {
    for (int v = 0; v < kCurrentBankVersion; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        const std::vector<uint8_t> old = image_of_version(v);
        SongModule m;
        std::string reason;
        // song_open reads only the current layout, so an older image is a load fault rather than a
        // silent misreading.
        EXPECT_EQ(song_open(m, old.data(), old.size(), &reason), LoadResult::load_fault);
        const ConvertResult r = convert_module(old.data(), old.size());
        ASSERT_EQ(r.status, ConvertStatus::converted) << r.reason;
        EXPECT_EQ(r.from_version, v);
        // The converted bytes must be detected as the current layout (0 versions old).
        EXPECT_EQ(detect_module_version(r.bytes.data(), r.bytes.size()), 0);
        // The converted globals are 23 bytes; the synthesizer needs 22.
        EXPECT_EQ(song_open(m, r.bytes.data(), r.bytes.size(), &reason), LoadResult::loaded) << reason;
    }
}

}  // namespace
}  // namespace zpm
