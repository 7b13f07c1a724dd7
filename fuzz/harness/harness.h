// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The bodies of the fuzz targets. Each takes one input, runs it through a
// reader or the engine the way a user's file would go, and returns 0; a fault
// shows as a sanitizer report, an abort or a hang. The robustness tests call
// the same functions on every kept input (seed corpus and regression cases),
// so a fixed fault stays fixed in the ordinary test run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zpm {
struct SynthInstance;
}

namespace zpm::fuzz {

// Aborts (a fault for the fuzzer, a failure for the replay tests) when any of
// the n samples is NaN or infinite: such a value sticks in the filters and
// pins the output for good.
void require_finite(const float* samples, size_t n, const char* where);
// Watches the engine's count of frames it silenced because they came out not
// finite. Such a frame is a fault (the output stays finite, but something
// inside went wrong) unless the auxiliary buses have carried more than 2^20
// (120 dB over full scale) first: channels that hear their own sends again,
// through aux receives and oscillators that read the buses, with make-up
// gain, boost and ring modulation on the way, multiply their signal every
// frame. That is the song's own feedback loop; it reaches the end of the
// float range from in-range bytes, and there the recovery is the engine's
// answer.
class RecoveryWatch {
public:
    // Call after every render; aborts on a recovery the levels do not explain.
    void check(const SynthInstance& s, const char* where);

private:
    uint32_t seen_ = 0;
    bool runaway_ = false;
};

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
