// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Songs written by the tool read back as they were written, open in the
// player, and the bank a song holds rebuilds the same patch map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "player/song_module.h"
#include "tests/zpmtool/midi_fixtures.h"
#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/file_io.h"
#include "tools/zpmtool/lyrics.h"
#include "tools/zpmtool/song_build.h"
#include "tools/zpmtool/song_dump.h"

namespace zpm::authoring::test {
namespace {

// The example files are found under ZPM_SOURCE_DIR when it is set; otherwise the tests look
// relative to the working directory.
std::string source_dir() {
    const char* d = std::getenv("ZPM_SOURCE_DIR");
    return d ? d : ".";
}

// Lead lists program 0 and the range "2-3", so programs 0, 2 and 3 get the same patch bytes and
// Pad gets program 1. Lead gives MaxPoly at the top level and Pad gives it inside a Polyphony
// group, so both spellings are read.
Bank small_bank() {
    return bank_from_json(Json::parse(R"({
      "patches": [
        {"name": "Lead", "programs": [0, "2-3"], "Osc 1": {"Mode": "Pulse", "Color": 40},
         "Amp EG": {"Amplify": 100}, "Global": {"ChanVol": 100}, "MaxPoly": 4,
         "Modulation": [{"source": "Velocity", "amount": 100, "destination": "Amp EG: Amplify"},
                        {"source": "Note", "amount": 70, "destination": ["VCF 1", "Cutoff"]}]},
        {"name": "Pad", "programs": [1], "Osc 2": {"Mode": "Tri", "Volume": 90}, "Polyphony": {"MaxPoly": 12}}
      ],
      "globals": {"Reverb": {"Time": 40}, "Sum Compressor": {"Mode": "RMS"}}
    })"));
}

// A two-track song with a tempo change, notes on two channels, a program
// change, controllers, a bend and a chord on one tick.
Bytes two_track_midi() {
    return smf(1, 240, {track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x70, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2A}),
                        track({0x00, 0xC0, 1, 0x00, 0xB0, 7, 100, 0x00, 0x90, 60, 100, 0x00, 64, 90, 0x00, 67, 80,
                               0x60, 0xE0, 0x10, 0x48, 0x00, 0xB0, 1, 64, 0x60, 0x90, 60, 0, 0x00, 64, 0, 0x00, 67, 0}),
                        track({0x30, 0x9F, 50, 70, 0x82, 0x00, 0x8F, 50, 0})});
}

// The song is built from MIDI and two speech texts, its image is decoded, and the decoded Song
// must equal the one the build returned before the events are checked one by one.
TEST(SongRoundTrip, ABuiltSongReadsBackAsWritten) {
    BuildInput in{two_track_midi(), small_bank(), std::nullopt, {"!aa_", "!ow_"}};
    const BuildOutput out = song_build(in);
    const Song back = song_decode(out.image);
    EXPECT_EQ(back, out.song);
    // and the events are the MIDI file's
    EXPECT_EQ(back.channels[0].notes, (std::vector<TrackEvent>{{0, 60, 100}, {0, 64, 90}, {0, 67, 80}, {192, 60, 0}, {192, 64, 0}, {192, 67, 0}}));
    // The program change reaches channel 0 as an event at tick 0 that holds the program number.
    EXPECT_EQ(back.channels[0].programs, (std::vector<TrackEvent>{{0, 1, 0}}));
    // A bend keeps its two data bytes as they are, rather than one combined value.
    EXPECT_EQ(back.channels[0].bends, (std::vector<TrackEvent>{{96, 0x10, 0x48}}));
    EXPECT_EQ(back.channels[0].controllers[0], (std::vector<TrackEvent>{{96, 64, 0}}));
    // Notes on the last MIDI channel land in channels[15], so the channel index is used directly,
    // with no offset.
    EXPECT_EQ(back.channels[15].notes, (std::vector<TrackEvent>{{48, 50, 70}, {304, 50, 0}}));
    EXPECT_EQ(back.tempo.size(), 2u);
    EXPECT_EQ(back.tempo[1].tick, 240);
    EXPECT_EQ(back.tempo[1].us_per_quarter, 666666);
    EXPECT_EQ(back.texts, (std::vector<std::string>{"!aa_", "!ow_"}));
    // A built song carries 23 global bytes, the same count the hand-made songs below fill with
    // assign(23, 0).
    EXPECT_EQ(back.globals.size(), 23u);
}

TEST(SongRoundTrip, ThePlayerOpensWhatTheToolWrites) {
    BuildInput in{two_track_midi(), small_bank(), std::nullopt, {"!aa_"}};
    const BuildOutput out = song_build(in);
    SongModule m;
    std::string why;
    // The reason the player gives is printed only when loading fails, and the test stops there
    // because the later checks read the module.
    ASSERT_EQ(player_open(m, out.image.data(), out.image.size(), &why), LoadResult::loaded) << why;
    EXPECT_EQ(m.time_division, 240);
    // The count of 6 is the three note-ons plus the three releases that the previous test lists
    // for channel 0.
    EXPECT_EQ(m.channels[0].note_count, 6);
    EXPECT_EQ(m.channels[1].note_count, 0);
    EXPECT_STREQ(m.speech_texts[0], "!aa_");
}

// Keys 200, 3, 3 are stored as differences mod 256, giving 200, 59, 0. Velocities 10, 250, 0 give
// 10, 240, 6.
TEST(SongRoundTrip, ValuesAreDeltaCodedPerPlane) {
    Song s;
    s.channels[2].notes = {{0, 200, 10}, {5, 3, 250}, {5, 3, 0}};
    s.globals.assign(23, 0);
    s.patch_map = bank_patch_map(small_bank());
    const std::vector<uint8_t> image = song_encode(s);
    // channel 2's note planes follow 12 header bytes and two empty channels
    const size_t notes = 12 + 4 + 4 + 4;
    const std::vector<uint8_t> planes(image.begin() + notes, image.begin() + notes + 15);
    EXPECT_EQ(planes, (std::vector<uint8_t>{0, 5, 0, 0, 0, 0, 0, 0, 0, 200, 59, 0, 10, 240, 6}));
    // Decoding adds the differences back up, so the wrapped bytes give back the original values.
    EXPECT_EQ(song_decode(image).channels[2].notes, s.channels[2].notes);
}

// A track of long gaps sums past the 32-bit tick range: the player loads
// such a song, so reading it back must neither overflow nor show negative
// ticks, and writing it again gives the same bytes.
TEST(SongRoundTrip, LongGapsSumPastTheThirtyTwoBitTickRange) {
    Song s;
    s.globals.assign(23, 0);
    s.patch_map = bank_patch_map(small_bank());
    // Each step is exactly kMaxDelta, the largest gap that encoding accepts, because one more
    // throws in the next test. Velocity alternates between 90 and 0, which makes the events
    // note-ons and releases.
    for (int64_t k = 0; k < 300; ++k) s.channels[0].notes.push_back({k * kMaxDelta, 60, static_cast<uint8_t>(k & 1 ? 0 : 90)});
    // This guard makes sure the sum of the gaps really passes INT32_MAX, so the test cannot pass
    // without crossing that range.
    ASSERT_GT(s.channels[0].notes.back().tick, INT32_MAX);
    const std::vector<uint8_t> image = song_encode(s);
    const Song back = song_decode(image);
    EXPECT_EQ(back.channels[0].notes, s.channels[0].notes);
    // Encoding the decoded song again must give the same bytes, so large ticks survive in both
    // directions.
    EXPECT_EQ(song_encode(back), image);
    const std::string dump = song_dump_text(back);
    EXPECT_EQ(dump.find("tick -"), std::string::npos);
    // The last tick, 299 times kMaxDelta, has to appear in full in the dump, not wrapped or cut.
    EXPECT_NE(dump.find("tick " + std::to_string(299 * int64_t{kMaxDelta})), std::string::npos);
}

TEST(SongRoundTrip, WhatTheFormatCannotHoldIsRefused) {
    Song s;
    s.globals.assign(23, 0);
    s.patch_map = bank_patch_map(small_bank());
    Song gap = s;
    // Two note events one tick further apart than kMaxDelta allows.
    gap.channels[0].notes = {{0, 60, 1}, {kMaxDelta + 1, 60, 0}};
    EXPECT_THROW(song_encode(gap), SongError);
    Song orphan = s;
    // Channel 4 holds a program change and no notes.
    orphan.channels[4].programs = {{0, 3, 0}};
    EXPECT_THROW(song_encode(orphan), SongError);
    Song speech = s;
    // A single speech text of 8200 characters.
    speech.texts = {std::string(8200, 'a')};
    EXPECT_THROW(song_encode(speech), SongError);
}

TEST(BankRoundTrip, ASongsBankRebuildsTheSamePatchMap) {
    BuildInput in{two_track_midi(), small_bank(), std::nullopt, {}};
    const BuildOutput first = song_build(in);
    std::string note;
    // An empty note means the song's patch layout can be written again exactly from the extracted
    // bank.
    const Bank extracted = bank_from_song(first.song.globals, first.song.patch_map, &note);
    EXPECT_EQ(note, "");
    // through the JSON text, as zpmtool bank and build do
    const Bank reread = bank_from_json(Json::parse(bank_to_json(extracted).dump(2)));
    BuildInput again{two_track_midi(), reread, std::nullopt, {}};
    const BuildOutput second = song_build(again);
    EXPECT_EQ(second.song.patch_map, first.song.patch_map);
    EXPECT_EQ(second.song.globals, first.song.globals);
    // Rebuilding with the reread bank must give the same patch map, globals and image bytes, so
    // nothing is lost through the JSON text.
    EXPECT_EQ(second.image, first.image);
}

TEST(BankRoundTrip, AForeignLayoutIsReportedAsNotReproducible) {
    // Two programs sharing one patch: the tool always writes a copy per program.
    const Bank bank = small_bank();
    std::vector<uint8_t> map = bank_patch_map(bank);
    // Bytes 4 and 5 of the map are set to bytes 0 and 1, which per the comment above makes two
    // programs share one patch.
    map[4] = map[0];
    map[5] = map[1];
    std::string note;
    // The bytes of the globals do not matter here; only the note about the map layout is checked.
    bank_from_song(std::vector<uint8_t>(23, 1), map, &note);
    EXPECT_NE(note.find("laid out differently"), std::string::npos) << note;
}

TEST(BankRoundTrip, EveryProgramHasItsOwnPatchCopyInProgramOrder) {
    const Bank bank = small_bank();
    const std::vector<MapEntry> entries = patch_map_entries(bank_patch_map(bank));
    // There is one entry for each of the 128 programs, including programs the bank does not name.
    ASSERT_EQ(entries.size(), 128u);
    for (size_t p = 1; p < entries.size(); ++p)
        EXPECT_EQ(entries[p].offset, entries[p - 1].offset + entries[p - 1].bytes.size()) << p;
    // Program 2 comes from Lead's "2-3" range, so its copy equals program 0's.
    EXPECT_EQ(entries[2].bytes, entries[0].bytes);
    EXPECT_EQ(entries[1].bytes[88], 12);   // Pad's MaxPoly
    EXPECT_EQ(entries[5].bytes, entries[0].bytes);   // unnamed programs play program 0's patch
}

TEST(Examples, TheBuiltSongsMatchTheirSources) {
    const std::string dir = source_dir() + "/examples/";
    const Bank bank = bank_from_json(Json::parse(read_text_file(dir + "banks/default.json")));
    // Every example must rebuild byte for byte from its MIDI file, and from its lyrics when a .txt
    // file sits beside it, and its length must fall between 30 and 90 seconds.
    for (const std::string song : {"demo", "dense", "paper-boats"}) {
        SCOPED_TRACE(song);
        BuildInput in{read_file(dir + song + ".mid"), bank, std::nullopt, {}};
        // The lyrics are used only when the .txt file opens, so examples without lyrics build with
        // no texts.
        if (std::ifstream(dir + song + ".txt")) in.texts = lyrics_parse(read_text_file(dir + song + ".txt"));
        const BuildOutput out = song_build(in);
        EXPECT_EQ(out.image, read_file(dir + song + ".zpm"));
        const double seconds = song_seconds_at(out.song, out.song.max_time);
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 90.0);
    }
}

TEST(Examples, TheDenseSongUsesAllSixteenChannels) {
    const Song s = song_decode(read_file(source_dir() + "/examples/dense.zpm"));
    for (int c = 0; c < 16; ++c) EXPECT_FALSE(s.channels[c].notes.empty()) << c;
}

TEST(Dump, ListsEventsPatchesGlobalsAndTexts) {
    BuildInput in{two_track_midi(), small_bank(), std::nullopt, {"!aa_"}};
    const Song s = song_decode(song_build(in).image);
    const std::string text = song_dump_text(s);
    for (const char* part : {"tick 240: 666666 us per quarter", "tick 0: program 1", "tick 96: pitch bend 16 72 (1040)",
                             "tick 192: note 67 release", "Osc 1: Mode Pulse;", "modulation 2: Note -> VCF 1: Cutoff, amount 70",
                             "program 2 (offset", "same as program 0", "Reverb: Time 40;", "0: \"!aa_\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    const Json j = song_dump_json(s);
    EXPECT_EQ(j["channels"][0]["notes"][2], Json::parse("[0, 67, 80]"));
    EXPECT_EQ(j["patches"][1]["Osc 2"]["Mode"], "Tri");
    // In the JSON dump, program 2's patch refers back to program 0 because its bytes match,
    // instead of repeating them.
    EXPECT_EQ(j["patches"][2]["same_as"], 0);
    EXPECT_EQ(j["globals"]["Sum Compressor"]["Mode"], "RMS");
}

}  // namespace
}  // namespace zpm::authoring::test
