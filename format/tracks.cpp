// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/tracks.h"

#include <algorithm>

namespace zpm {

namespace {

// Checks the ticks and appends the count and the three time planes.
template <typename Event>
bool put_count_and_time_planes(std::vector<uint8_t>& out, std::span<const Event> events, std::string& why) {
    // Checks every tick before anything is appended, so a failure leaves out untouched. Ticks 0,
    // 5, 3 fail at tick 3, whose delta is -2.
    int64_t previous = 0;
    for (const Event& e : events) {
        const int64_t delta = e.tick - previous;
        if (delta < 0) {
            why = "events are not in tick order (tick " + std::to_string(e.tick) + ")";
            return false;
        }
        if (delta > kMaxDelta) {
            why = "gap of " + std::to_string(delta) + " ticks before tick " + std::to_string(e.tick) +
                  " is longer than a track can store (" + std::to_string(kMaxDelta) + ")";
            return false;
        }
        previous = e.tick;
    }
    // Plane k holds byte k of every delta. A delta of 0x012345 puts 0x45 in the first plane, 0x23
    // in the second and 0x01 in the third.
    append_le_i32(out, static_cast<int32_t>(events.size()));
    for (int k = 0; k < kTimePlanes; ++k) {
        previous = 0;
        for (const Event& e : events) {
            out.push_back(static_cast<uint8_t>((e.tick - previous) >> (8 * k)));
            previous = e.tick;
        }
    }
    return true;
}

}  // namespace

// The tick is the running sum of the deltas. Each value plane adds its stored bytes modulo 256,
// starting from 0, so stored 60 and 2 decode to 60 and 62.
std::vector<TrackEvent> decode_track(const TrackPlanes& planes, int value_planes) {
    std::vector<TrackEvent> events;
    // A negative count reserves nothing, and the loop below does not run.
    events.reserve(static_cast<size_t>(std::max(planes.count(), 0)));
    int64_t tick = 0;
    uint8_t last[2] = {0, 0};
    for (int32_t i = 0; i < planes.count(); ++i) {
        tick += planes.delta(i);
        // The uint8_t sum wraps, so 250 plus a stored 10 gives 4.
        for (int k = 0; k < value_planes; ++k) last[k] = static_cast<uint8_t>(last[k] + planes.stored(k, i));
        // A track with one value plane gets 0 for value2.
        events.push_back(TrackEvent{tick, last[0], value_planes > 1 ? last[1] : uint8_t{0}});
    }
    return events;
}

std::vector<TempoEvent> decode_tempo_track(const TempoPlanes& planes) {
    std::vector<TempoEvent> events;
    events.reserve(static_cast<size_t>(std::max(planes.count(), 0)));
    int64_t tick = 0;
    for (int32_t i = 0; i < planes.count(); ++i) {
        tick += planes.delta(i);
        events.push_back(TempoEvent{tick, planes.tempo(i), planes.signature(0, i), planes.signature(1, i),
                                    planes.signature(2, i)});
    }
    return events;
}

// Each value plane restarts from 0 and stores differences modulo 256: values 60, 62, 58 are stored
// as 60, 2, 254.
bool encode_track(std::vector<uint8_t>& out, std::span<const TrackEvent> events, int value_planes, std::string& why) {
    if (!put_count_and_time_planes(out, events, why)) return false;
    for (int k = 0; k < value_planes; ++k) {
        uint8_t last = 0;
        for (const TrackEvent& e : events) {
            const uint8_t v = k == 0 ? e.value1 : e.value2;
            out.push_back(static_cast<uint8_t>(v - last));
            last = v;
        }
    }
    return true;
}

// Tempo values are stored as they are, in the order TempoPlanes reads them: the int32 tempos, then
// the numerator, denominator and third planes.
bool encode_tempo_track(std::vector<uint8_t>& out, std::span<const TempoEvent> events, std::string& why) {
    if (!put_count_and_time_planes(out, events, why)) return false;
    for (const TempoEvent& t : events) append_le_i32(out, t.us_per_quarter);
    for (const TempoEvent& t : events) out.push_back(t.numerator);
    for (const TempoEvent& t : events) out.push_back(t.denominator);
    for (const TempoEvent& t : events) out.push_back(t.third);
    return true;
}

}  // namespace zpm
