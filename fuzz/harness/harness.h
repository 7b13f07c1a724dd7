// The bodies of the fuzz targets. Each takes one input, runs it through a
// reader or the engine the way a user's file would go, and returns 0; a fault
// shows as a sanitizer report, an abort or a hang. The robustness tests call
// the same functions on every kept input (seed corpus and regression cases),
// so a fixed fault stays fixed in the ordinary test run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zpm::fuzz {

// Aborts (a fault for the fuzzer, a failure for the replay tests) when any of
// the n samples is NaN or infinite: such a value sticks in the filters and
// pins the output for good.
void require_finite(const float* samples, size_t n, const char* where);
// Aborts when the engine had to silence a frame that came out not finite
// (its count of such recoveries is not 0): the output stays finite, but
// something inside went wrong.
void require_no_recovery(uint32_t recoveries, const char* where);

// Loads the input as a song image of exactly its size (length scan
// included), plays a few frames from 0 and from the middle in uneven
// requests, then fades it out; every sample must be finite.
int song_player(const uint8_t* data, size_t size);

// Builds a patch map, globals and speech texts from the head of the input
// and turns the rest into event streams (each ended by 0xFD) and renders
// between them (a few dozen frames at most, every sample finite). The streams keep the synthesizer's own preconditions:
// complete messages, programs with a patch, "MaxPoly" 1..16.
int synth_events(const uint8_t* data, size_t size);

// The converter's version detection and conversion; the converted module
// must then walk in the player's loader without a fault of its own.
int module_convert(const uint8_t* data, size_t size);

// zpmtool build over a MIDI file with a fixed bank (needs the authoring
// library).
int midi_build(const uint8_t* data, size_t size);

// zpmtool's bank and global-parameter JSON readers (authoring library).
int bank_json(const uint8_t* data, size_t size);

// The harness for a target name, or null when this build has no such target
// (its reader not built). Names are the corpus folder names.
using Harness = int (*)(const uint8_t* data, size_t size);
Harness harness_for(const std::string& target);

}  // namespace zpm::fuzz
