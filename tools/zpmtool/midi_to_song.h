// Turns a MIDI file into a song: MIDI channels 1..16 become the synthesizer's
// channels 0..15; notes (a note-off becomes a note with velocity 0), program
// changes, controllers 1..7, pitch bends and the tempo map are kept, and
// what the format cannot carry is counted in the report.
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
    std::vector<std::string> warnings;
};

// drums: a MIDI channel whose programs are replaced by one program.
Song midi_to_song(const MidiFile& midi, const std::optional<DrumChannel>& drums, ConversionReport& report);

}  // namespace zpm::authoring
