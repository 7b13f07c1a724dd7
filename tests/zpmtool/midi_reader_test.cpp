// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The MIDI reader and the conversion into song tracks: the file layouts and
// message forms that real files use, and what happens to what the song
// format cannot carry.
#include <gtest/gtest.h>

#include "tests/zpmtool/midi_fixtures.h"
#include "tools/zpmtool/midi_file.h"
#include "tools/zpmtool/midi_to_song.h"

namespace zpm::authoring::test {
namespace {

// Builds MIDI files byte by byte with the fixture helpers, reads them with midi_read and turns
// them into a Song with midi_to_song. The tests check each channel's note, controller, program and
// bend lists, the tempo map, and the counts in the ConversionReport. convert wraps those two
// calls, takes an optional drum channel and copies the report out when a pointer is given. The
// reader cases cover running status across meta and SysEx events, merging of format 1 tracks,
// tempo and time-signature changes, SMPTE timing, unknown chunks, and damaged files, which must
// throw a MidiError at a given byte offset. The conversion cases cover which controllers are kept,
// the sustain pedal, expression, where pan goes, events superseded at tick 0, and tempos too slow
// for a song.
Song convert(const Bytes& file, ConversionReport* report = nullptr, std::optional<DrumChannel> drums = {}) {
    ConversionReport r;
    Song s = midi_to_song(midi_read(file), drums, r);
    if (report) *report = r;
    return s;
}

using Events = std::vector<TrackEvent>;

TEST(MidiReader, RunningStatusSurvivesMetaAndSysExEvents) {
    // note on, a text meta event, then data bytes relying on the note-on status;
    // then a SysEx and more running-status data.
    const Bytes file = smf(0, 96, {track({0x00, 0x90, 60, 100,
                                          0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                                          0x10, 62, 90,
                                          0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7,
                                          0x10, 60, 0,
                                          0x00, 62, 0})});
    // At 96 ticks per quarter, the 0x10 deltas place events at ticks 16 and 32. The bytes 62 90
    // after the text event and 60 0 after the SysEx must still use the note-on status.
    const Song s = convert(file);
    EXPECT_EQ(s.time_division, 96);
    // Events compare as {tick, value, value}; for notes that is key and velocity, and velocity 0
    // marks a release.
    EXPECT_EQ(s.channels[0].notes, (Events{{0, 60, 100}, {16, 62, 90}, {32, 60, 0}, {32, 62, 0}}));
}

TEST(MidiReader, FormatOneTracksMergeByTickKeepingTheirOrder) {
    // 0x07A120 is 500000 us per quarter, in a track of its own.
    const Bytes tempo = track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // Track 1: notes on channel 2; track 2: a chord on channel 2 at the same
    // tick, which must come after track 1's note there.
    const Bytes a = track({0x00, 0x91, 60, 80, 0x60, 0x81, 60, 0});
    const Bytes b = track({0x00, 0x91, 64, 70, 0x00, 67, 70, 0x60, 64, 0, 0x00, 67, 0});
    const Song s = convert(smf(1, 480, {tempo, a, b}));
    // At ticks 0 and 96, track a's events come before track b's, and each track keeps its own
    // order.
    EXPECT_EQ(s.channels[1].notes,
              (Events{{0, 60, 80}, {0, 64, 70}, {0, 67, 70}, {96, 60, 0}, {96, 64, 0}, {96, 67, 0}}));
    ASSERT_EQ(s.tempo.size(), 1u);
    EXPECT_EQ(s.tempo[0].us_per_quarter, 500000);
}

TEST(MidiReader, ZeroLengthAndOverlappingNotesKeepTheirOrder) {
    const Bytes file = smf(0, 480, {track({0x00, 0x90, 60, 100, 0x00, 60, 0,        // zero length
                                           0x10, 62, 90, 0x08, 62, 91,              // same note twice
                                           0x08, 0x80, 62, 64, 0x08, 0x80, 62, 64})});
    // Key 62 is struck twice without a release (ticks 16 and 24) and then released twice.
    // Note-offs 0x80 with velocity 64 become velocity 0, and no event is merged or reordered.
    EXPECT_EQ(convert(file).channels[0].notes,
              (Events{{0, 60, 100}, {0, 60, 0}, {16, 62, 90}, {24, 62, 91}, {32, 62, 0}, {40, 62, 0}}));
}

TEST(MidiReader, TempoChangesMidSongFormTheTempoMap) {
    // 0xFF 0x58 is a time signature: 3 beats with denominator 2^2, 24 clocks per click. 0x81 0x70
    // is 128+112 = 240 ticks.
    const Bytes file = smf(0, 120, {track({0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8,
                                           0x00, 0x90, 60, 100,
                                           0x81, 0x70, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,   // tick 240: 1 s per quarter
                                           0x00, 0x90, 60, 0,
                                           0x78, 0xFF, 0x58, 0x04, 6, 3, 12, 8})})     ;  // tick 360: 6/8
    const Song s = convert(file);
    // Tick 0 holds 500000 us, the tempo before any tempo event. Each later entry repeats the
    // fields that did not change, so the 6/8 change at tick 360 keeps 1000000.
    EXPECT_EQ(s.tempo, (std::vector<TempoEvent>{{0, 500000, 3, 2, 24}, {240, 1000000, 3, 2, 24}, {360, 1000000, 6, 3, 12}}));
    EXPECT_EQ(s.max_time, 360);
    // At 120 ticks per quarter, 240 ticks at 0.5 s a quarter take 1 s, then 120 ticks at 1 s a
    // quarter take 1 s: 2 s in all.
    EXPECT_DOUBLE_EQ(song_seconds_at(s, 360), 0.5 * 2 + 1.0);
}

TEST(MidiReader, EndOfTrackLaterThanTheMusicLengthensTheSong) {
    // The release is at 0x83 0x60 = 480. The end of track comes 0x87 0x40 = 960 ticks later, at
    // 1440, written by hand since end is false.
    const Bytes file = smf(0, 480, {track({0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 60, 0,
                                           0x87, 0x40, 0xFF, 0x2F, 0x00}, false)});
    const Song s = convert(file);
    EXPECT_EQ(s.max_time, 480 + 960);
    ASSERT_FALSE(s.tempo.empty());
    // The song lasts to the end-of-track tick, and the tempo map ends with an entry there.
    EXPECT_EQ(s.tempo.back().tick, 1440);
}

TEST(MidiReader, UnknownChunksAreSkipped) {
    Bytes file = smf(0, 480, {});
    // Byte 11 is the low byte of the header's track count, raised to 1 for the track appended
    // below.
    file[11] = 1;
    // A chunk of unknown type, declaring length 2 and holding 2 bytes, must be stepped over by its
    // length.
    const Bytes alien = {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
    file.insert(file.end(), alien.begin(), alien.end());
    const Bytes t = track({0x00, 0x90, 60, 1, 0x01, 60, 0});
    file.insert(file.end(), t.begin(), t.end());
    EXPECT_EQ(convert(file).channels[0].notes.size(), 2u);
}

struct BadFile {
    // One damaged file, the byte offset the MidiError must report, and a fragment of its reason.
    const char* name;
    Bytes bytes;
    size_t offset;
    const char* reason_part;
};

TEST(MidiReader, UnreadableFilesNameTheReasonAndTheOffset) {
    // Layout of good: 14 header bytes, "MTrk" at 14, the track length at 18..21, and events from
    // 22.
    const Bytes good = smf(0, 480, {track({0x00, 0x90, 60, 100, 0x10, 60, 0})});
    // Dropping 6 bytes leaves the track shorter than its length field, so the error points at 18.
    Bytes truncated(good.begin(), good.end() - 6);
    Bytes long_track = good;
    // Byte 21 is the low byte of the track length.
    long_track[21] = 0x40;   // declares more bytes than the file has
    Bytes missing_track = smf(1, 480, {track({})});
    // The header claims 2 tracks but holds 1, so the error comes at 26, the file's end: 14 header
    // bytes plus the 8-byte chunk head and 4 end-of-track bytes of the only track.
    missing_track[11] = 2;
    // Offsets follow the layout: a data byte with no status sits at 23, after the delta at 22; in
    // 0x90 60 0x90 the second status is at 25; a message cut after 60 ends at 25, the file's end;
    // the format field is at 8.
    const BadFile cases[] = {
        {"empty", {}, 0, "too short"},
        {"not midi", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "MThd"},
        {"truncated", truncated, 18, "runs past the end"},
        {"track too long", long_track, 18, "runs past the end"},
        {"format 2", smf(2, 480, {track({})}), 8, "format 2"},
        {"missing track", missing_track, 26, "1 of 2 tracks"},
        {"data without status", smf(0, 480, {track({0x00, 60, 100})}), 23, "without a preceding status"},
        {"status inside message", smf(0, 480, {track({0x00, 0x90, 60, 0x90})}), 25, "inside a channel message"},
        {"system common", smf(0, 480, {track({0x00, 0xF2, 0, 0})}), 23, "not allowed"},
        {"event cut off", smf(0, 480, {track({0x00, 0x90, 60}, false)}), 25, "ends inside"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            midi_read(c.bytes);
            ADD_FAILURE() << "read without an error";
        } catch (const MidiError& e) {
            // Each case checks both the offset and the reason.
            EXPECT_EQ(e.offset(), c.offset) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason_part), std::string::npos) << e.what();
        }
    }
}

TEST(MidiConversion, KeepsControllersOneToSevenAndCountsTheRest) {
    // 0xB3 is MIDI channel 4 (channels[3]). Controllers 7 and 1 land at controllers[6] and [0],
    // number minus 1. Controller 10 appears twice and is counted twice, 64 is not counted, and
    // channel pressure 0xD3 and key pressure 0xA3 are dropped and counted.
    const Bytes file = smf(0, 480, {track({0x00, 0xB3, 7, 100, 0x00, 10, 20, 0x00, 64, 127, 0x00, 1, 30,
                                           0x00, 0xE3, 0x00, 0x50, 0x00, 0xD3, 40, 0x00, 0xA3, 60, 10,
                                           0x00, 0x93, 60, 100, 0x10, 60, 0, 0x00, 0xB3, 10, 5})});
    ConversionReport r;
    const Song s = convert(file, &r);
    const ChannelEvents& ch = s.channels[3];
    EXPECT_EQ(ch.controllers[6], (Events{{0, 100, 0}}));
    EXPECT_EQ(ch.controllers[0], (Events{{0, 30, 0}}));
    EXPECT_EQ(ch.bends, (Events{{0, 0x00, 0x50}}));
    // The sustain pedal (64) is baked into the notes, not dropped.
    EXPECT_EQ(r.dropped_controllers, (std::map<int, int>{{10, 2}}));
    EXPECT_EQ(r.dropped_aftertouch, 2);
}

TEST(MidiConversion, OnlyTheLastEventOfATrackAtTickZeroIsKept) {
    // A player takes one event per track at tick 0, so a second one would
    // silence the rest of its track.
    const Bytes file = smf(0, 480, {track({0x00, 0xC0, 5, 0x00, 0xC0, 9, 0x00, 0xB0, 7, 90, 0x00, 7, 80,
                                           0x00, 0x90, 60, 100, 0x10, 0xC0, 3, 0x00, 0xC0, 4, 0x00, 0x90, 60, 0})});
    ConversionReport r;
    const Song s = convert(file, &r);
    // At tick 0, programs 5 then 9 and volumes 90 then 80 each keep only the later one, giving
    // superseded = 2. At tick 16, programs 3 and 4 are both kept.
    EXPECT_EQ(s.channels[0].programs, (Events{{0, 9, 0}, {16, 3, 0}, {16, 4, 0}}));
    EXPECT_EQ(s.channels[0].controllers[6], (Events{{0, 80, 0}}));
    EXPECT_EQ(r.superseded, 2);
}

TEST(MidiConversion, ChannelsWithoutNotesCarryNothing) {
    // Program and volume go to MIDI channel 6 (0xC5, 0xB5) but the notes play on channel 1, so
    // channel 6 stays empty and both events count as orphaned.
    const Bytes file = smf(0, 480, {track({0x00, 0xC5, 5, 0x00, 0xB5, 7, 90, 0x00, 0x90, 60, 100, 0x10, 60, 0})});
    ConversionReport r;
    const Song s = convert(file, &r);
    EXPECT_TRUE(s.channels[5].empty());
    EXPECT_EQ(r.orphaned, 2);
}

TEST(MidiConversion, TheDrumChannelPlaysTheBanksDrumProgram) {
    const Bytes file = smf(0, 480, {track({0x00, 0xC9, 0, 0x00, 0x99, 36, 100, 0x10, 0xC9, 16, 0x00, 0x89, 36, 0})});
    ConversionReport r;
    // DrumChannel{10, 127} sets channel 10 (0xC9, 0x99) to the bank's drum program 127; both
    // program changes, 0 and 16, count as remapped.
    const Song s = convert(file, &r, DrumChannel{10, 127});
    EXPECT_EQ(s.channels[9].programs, (Events{{0, 127, 0}}));
    EXPECT_EQ(r.remapped_programs, 2);
}

TEST(MidiConversion, SmpteTimingBecomesTicksPerSecond) {
    // The high byte 0xE7 is -25 as a signed byte, so 25 frames of 40 ticks give 1000 ticks a
    // second. The delta 0x87 0x68 = 1000 puts the release at 1 s.
    const Bytes file = smf(0, 0xE728, {track({0x00, 0x90, 60, 100, 0x87, 0x68, 0x90, 60, 0})});   // 25 fps x 40
    const Song s = convert(file);
    EXPECT_EQ(s.time_division, 1000);
    EXPECT_DOUBLE_EQ(song_seconds_at(s, 1000), 1.0);
}

}  // namespace
}  // namespace zpm::authoring::test

namespace zpm::authoring::test {
namespace {

// The sustain pedal moves note-offs; expression scales volume; pan follows
// the controller the bank routes to panning.
TEST(MidiControllers, SustainPedalHoldsReleasedNotes) {
    // Each case is one channel-0 track at 96 ticks per quarter, with the notes expected after the
    // pedal is applied. In the last case the text event at tick 48 only sets where the track ends,
    // and the held note is released there.
    const struct {
        const char* name;
        Bytes events;
        Events notes;
    } cases[] = {
        {"released under the pedal: ends at pedal up",
         {0x00, 0xB0, 64, 127, 0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x10, 0xB0, 64, 0},
         {{0, 60, 100}, {32, 60, 0}}},
        {"struck again under the pedal: the held note ends there",
         {0x00, 0xB0, 64, 100, 0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x10, 0x90, 60, 90, 0x10, 0x80, 60, 0,
          0x10, 0xB0, 64, 10},
         {{0, 60, 100}, {32, 60, 0}, {32, 60, 90}, {64, 60, 0}}},
        {"released after the pedal came up: as played",
         {0x00, 0x90, 60, 100, 0x00, 0xB0, 64, 127, 0x10, 0xB0, 64, 0, 0x10, 0x90, 60, 0},
         {{0, 60, 100}, {32, 60, 0}}},
        {"pedal down to the end: held to the end of the file",
         {0x00, 0xB0, 64, 127, 0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x20, 0xFF, 0x01, 0x00},
         {{0, 60, 100}, {48, 60, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionReport r;
        const Song s = convert(smf(0, 96, {track(c.events)}), &r);
        EXPECT_EQ(s.channels[0].notes, c.notes);
        // Controller 64 is applied to the notes and not counted as dropped.
        EXPECT_EQ(r.dropped_controllers.count(64), 0u);
    }
}

TEST(MidiControllers, ExpressionScalesVolume) {
    // Expression 64 with volume at its full 127 gives 64. Volume 100 under expression 64 gives 100
    // * 64 / 127 = 50.4, stored as 50. Expression 127 then restores 100.
    const Bytes file = smf(0, 96, {track({0x00, 0x90, 60, 100, 0x00, 0xB0, 11, 64,   // expression alone: of full volume
                                          0x10, 7, 100,                               // volume under that expression
                                          0x10, 11, 127,                              // expression back to full
                                          0x10, 0x80, 60, 0})});
    EXPECT_EQ(convert(file).channels[0].controllers[6], (Events{{0, 64, 0}, {16, 50, 0}, {32, 100, 0}}));
}

TEST(MidiControllers, PanGoesWhereTheBankListensForIt) {
    // MIDI channel 1 (0xB0) sends pan 30 and nothing on controller 3. Channel 2 (0xB1) sends pan
    // 20 and also sets controller 3 to 5 itself.
    const Bytes file = smf(0, 96, {track({0x00, 0x90, 60, 100, 0x00, 0xB1, 10, 20, 0x00, 0x91, 62, 100,
                                          0x00, 0xB0, 10, 30, 0x00, 0xB1, 3, 5, 0x10, 0x80, 60, 0, 0x00, 0x81, 62, 0})});
    ConversionReport r;
    // ConversionOptions{std::nullopt, 3} means no drum channel and controller 3 as the pan target.
    // Pan (controller 10) is moved there where a channel leaves 3 unused, and dropped where the
    // channel uses it.
    const Song s = midi_to_song(midi_read(file), ConversionOptions{std::nullopt, 3}, r);
    EXPECT_EQ(s.channels[0].controllers[2], (Events{{0, 30, 0}})) << "channel 1 leaves controller 3 free";
    EXPECT_EQ(s.channels[1].controllers[2], (Events{{0, 5, 0}})) << "channel 2 uses controller 3 itself";
    EXPECT_EQ(r.dropped_controllers[10], 1);
    ConversionReport none;
    // With default options there is no pan target, so both pan messages are dropped.
    EXPECT_TRUE(midi_to_song(midi_read(file), ConversionOptions{}, none).channels[0].controllers[2].empty());
    EXPECT_EQ(none.dropped_controllers[10], 2);

    Bank bank;
    // The second modulation entry has source 3 and destination 0, the pair that must make
    // pan_controller_of answer 3.
    bank.patches.push_back(BankPatch{"p", {0}, {}, {{8, 64, 0}, {3, 100, 0}}});
    EXPECT_EQ(pan_controller_of(bank), 3) << "Controller 3 -> Voice: Panning";
}

TEST(MidiControllers, TemposSlowerThanASongHoldsAreStoredAtTheSlowestAndWarned) {
    // 0xFFFFFF = 16777215 us is the largest tempo three bytes hold.
    const Bytes file = smf(0, 96, {track({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF,   // 16.7 s a quarter
                                          0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0})});
    ConversionReport r;
    const Song s = convert(file, &r);
    ASSERT_FALSE(s.tempo.empty());
    // The tempo is stored at the song's slowest value, and exactly one warning names the original
    // value and its tick.
    EXPECT_EQ(s.tempo[0].us_per_quarter, 9739154);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("16777215 us per quarter at tick 0 is slower than a song can hold"), std::string::npos);
}

}  // namespace
}  // namespace zpm::authoring::test
