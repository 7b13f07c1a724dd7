// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Writes ZPM song images for tests and benchmarks: events by absolute tick,
// encoded into planar, delta-coded tracks; patches into a patch map with its
// offset table; globals; speech texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zpm::test {

// 89 parameter bytes, then the modulation entries (source, amount, destination).
struct PatchSpec {
    std::array<uint8_t, 89> params;
    std::vector<std::array<uint8_t, 3>> mods;
    std::vector<uint8_t> bytes() const;
};

// The current version's default patch, with no modulation entries.
PatchSpec default_patch();
// A plain audible patch: one Saw/Tri oscillator (triangle), filters off,
// quick attack, full sustain, short release, no channel effects.
PatchSpec simple_patch();
// Globals that leave the mix untouched: no reverb, no delay, post filters
// open, sum compressor off.
std::vector<uint8_t> neutral_globals();

class SongBuilder {
public:
    SongBuilder& time_division(int32_t ticks_per_quarter);
    SongBuilder& max_time(int32_t tick);
    SongBuilder& tempo(int32_t tick, int32_t us_per_quarter);
    // velocity 0 is a release.
    SongBuilder& note(int channel, int32_t tick, uint8_t note, uint8_t velocity);
    SongBuilder& program(int channel, int32_t tick, uint8_t program);
    SongBuilder& controller(int channel, int32_t tick, int controller, uint8_t value);
    SongBuilder& bend(int channel, int32_t tick, uint8_t first, uint8_t second);
    SongBuilder& globals(std::vector<uint8_t> bytes);
    // Patch of a program number; programs without one get the default patch.
    SongBuilder& patch(int program, const PatchSpec& p);
    SongBuilder& text(std::string t);
    // Leaves out the speech size field (the file ends after the patch map).
    SongBuilder& omit_speech_field(bool omit = true);

    std::vector<uint8_t> build() const;

private:
    struct Event {
        int32_t tick;
        std::vector<uint8_t> values;
    };
    struct Channel {
        std::vector<Event> notes, programs, bends;
        std::vector<Event> controllers[7];
    };
    int32_t time_division_ = 480;
    int32_t max_time_ = -1;   // -1: the last event's tick
    std::vector<Event> tempo_;
    Channel channels_[16];
    std::vector<uint8_t> globals_;
    std::vector<PatchSpec> patches_;
    std::vector<std::string> texts_;
    bool omit_speech_ = false;
};

// Appends a little-endian int32.
void put_i32(std::vector<uint8_t>& out, int32_t v);

// Image of a song with notes on channel 0 only (a small reusable fixture).
std::vector<uint8_t> one_note_song(int32_t length_ticks = 960, uint8_t note = 60);

}  // namespace zpm::test
