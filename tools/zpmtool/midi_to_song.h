// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Turns a MIDI file into a song: MIDI channels 1..16 become the synthesizer's
// channels 0..15; notes (a note-off becomes a note with velocity 0), program
// changes, controllers 1..7, pitch bends and the tempo map are kept, and
// what the format cannot carry is counted in the report.
//
// Three controllers the format has no track for still reach the sound:
// - sustain (64) is baked into the notes: a note released while the pedal
//   is down ends when the pedal comes up, or when it is struck again;
// - expression (11) scales volume (7): the song gets volume x expression;
// - pan (10) goes to the controller that the bank's patches route to the
//   voice's panning, when there is one and the file does not use it itself.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/midi_file.h"
#include "tools/zpmtool/song_image.h"

namespace zpm::authoring {

struct ConversionReport {
    std::map<int, int> dropped_controllers;   // controller number -> count
    int dropped_aftertouch = 0;               // polyphonic and channel pressure
    int superseded = 0;    // events on tick 0 replaced by a later one of the same track
    int orphaned = 0;      // events of channels without notes
    int remapped_programs = 0;                // program changes of the drum channel
    int sustained_notes = 0;                  // note-offs the sustain pedal moved later
    std::vector<std::string> warnings;
};

struct ConversionOptions {
    std::optional<DrumChannel> drums;   // a MIDI channel whose programs are replaced by one program
    int pan_controller = 0;             // 1..7: the song controller pan (10) goes to; 0: pan is dropped
};

Song midi_to_song(const MidiFile& midi, const ConversionOptions& options, ConversionReport& report);
inline Song midi_to_song(const MidiFile& midi, const std::optional<DrumChannel>& drums, ConversionReport& report) {
    return midi_to_song(midi, ConversionOptions{drums, 0}, report);
}

// The controller 1..7 that the bank's patches route into the voice's
// panning (the first such modulation entry), or 0.
int pan_controller_of(const Bank& bank);

}  // namespace zpm::authoring
