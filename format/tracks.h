// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The track planes of a ZPM song and their codec.
//
// A track of n events is stored planar: n low bytes of the delta times, n
// middle bytes, n high bytes, then one plane of n bytes per value byte. A
// delta counts from the previous event of the same track (the first from
// tick 0). Channel tracks store each value as the difference to the previous
// value of its plane, modulo 256, every plane starting from 0; the tempo
// track stores its values as they are, the tempos as int32 in a row.
//
// Readers walk the planes in place (TrackPlanes, TempoPlanes); the decoder
// and the encoder turn them into events by absolute tick and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/limits.h"

namespace zpm {

// The planes of a track of count events whose first time plane starts at
// start. The caller has proven that count * event size bytes lie there.
class TrackPlanes {
public:
    TrackPlanes(const uint8_t* start, int32_t count) : start_(start), count_(count) {}

    int32_t count() const { return count_; }
    const uint8_t* start() const { return start_; }
    // Delta time of event i, 0..kMaxDelta.
    uint32_t delta(int32_t i) const {
        const size_t n = static_cast<size_t>(count_), k = static_cast<size_t>(i);
        return uint32_t(start_[k]) | uint32_t(start_[n + k]) << 8 | uint32_t(start_[2 * n + k]) << 16;
    }
    // Stored byte of event i in value plane `plane` (0 = first after the time planes).
    uint8_t stored(int plane, int32_t i) const {
        return start_[static_cast<size_t>(kTimePlanes + plane) * static_cast<size_t>(count_) + static_cast<size_t>(i)];
    }

private:
    const uint8_t* start_;
    int32_t count_;
};

// The tempo track: time planes, count int32 tempos (microseconds per quarter
// note) in a row, then the numerator, denominator and third time-signature
// planes.
class TempoPlanes : public TrackPlanes {
public:
    using TrackPlanes::TrackPlanes;
    int32_t tempo(int32_t i) const {
        return read_le_i32(start() + kTimePlanes * static_cast<size_t>(count()) + 4 * static_cast<size_t>(i));
    }
    // Time-signature byte k (0 numerator, 1 denominator, 2 third) of event i.
    uint8_t signature(int k, int32_t i) const {
        return start()[static_cast<size_t>(kTimePlanes + 4 + k) * static_cast<size_t>(count()) + static_cast<size_t>(i)];
    }
};

// The tick a player reaches delta ticks after tick: a 32-bit sum that wraps
// as the players' registers always have (a wrapped, negative tick ends the
// song), computed without signed overflow.
inline int32_t tick_after(int32_t tick, uint32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + delta);
}

// Value planes of each kind of channel track.
inline constexpr int kNoteValuePlanes = 2, kProgramValuePlanes = 1, kBendValuePlanes = 2,
                     kControllerValuePlanes = 1;

// One event of a channel track by absolute tick. Notes use both values
// (note, velocity; velocity 0 is a release), bends both data bytes, programs
// and controllers only value1.
struct TrackEvent {
    int64_t tick;   // wide: no sum of 24-bit deltas a track can hold overflows it
    uint8_t value1, value2;
    bool operator==(const TrackEvent&) const = default;
};

struct TempoEvent {
    int64_t tick;
    int32_t us_per_quarter;
    uint8_t numerator, denominator, third;   // time signature, carried along
    bool operator==(const TempoEvent&) const = default;
};

// Events of a track with absolute ticks (the sum of the deltas, in 64 bits)
// and delta-decoded values, in stored order. Up to the tick where the 32-bit
// tick_after sum wraps, these are the ticks a player plays the events at.
std::vector<TrackEvent> decode_track(const TrackPlanes& planes, int value_planes);
std::vector<TempoEvent> decode_tempo_track(const TempoPlanes& planes);

// Appends the count (int32) and the planes of a track. The events must be in
// tick order, from tick 0 on, with gaps of at most kMaxDelta; otherwise
// nothing is appended and why says which event breaks the rule.
bool encode_track(std::vector<uint8_t>& out, std::span<const TrackEvent> events, int value_planes, std::string& why);
bool encode_tempo_track(std::vector<uint8_t>& out, std::span<const TempoEvent> events, std::string& why);

}  // namespace zpm
