// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/midi_to_song.h"

#include <algorithm>
#include <array>
#include <set>

namespace zpm::authoring {

namespace {

constexpr uint32_t kDefaultTempo = 500000;   // microseconds per quarter note
constexpr uint8_t kDefaultNumerator = 4, kDefaultDenominator = 2, kDefaultClocks = 24;
// Players multiply the tempo by 441 in 32 bits: slower tempos wrap round
// to fast ones. A MIDI tempo can be slower (up to 16.7 s a quarter).
constexpr uint32_t kSlowestTempo = 0xFFFFFFFFu / 441;   // 9739154 us per quarter, 6.2 bpm
constexpr int kVolume = 7, kPan = 10, kExpression = 11, kSustain = 64;
constexpr int kPedalDown = 64;            // values 64..127 hold the pedal down
constexpr int kFullController = 127;      // the synthesizer starts volume at full
constexpr int kModSourceController1 = 1;  // modulation sources 1..7 read controllers 1..7
constexpr int kPanningParam = 0;          // "Voice: Panning"

// What a channel's controllers and pedal have made of its notes so far.
struct ChannelState {
    bool pedal = false;
    int volume = kFullController, expression = kFullController;
    std::set<int> sounding;    // struck and not yet released by the player
    std::set<int> held;        // released while the pedal was down: still sounding
};

uint8_t volume_times_expression(const ChannelState& s) {
    return static_cast<uint8_t>((s.volume * s.expression + kFullController / 2) / kFullController);
}

int32_t checked_tick(int64_t tick) {
    if (tick > INT32_MAX) throw SongError("event at tick " + std::to_string(tick) + " lies beyond the song's tick range");
    return static_cast<int32_t>(tick);
}

// Players take only one event per track at tick 0: a second one would stop
// the track. Keeps the last event of each track's tick-0 run.
template <typename Event>
void keep_last_at_tick_zero(std::vector<Event>& events, int& superseded) {
    size_t zeros = 0;
    while (zeros < events.size() && events[zeros].tick == 0) ++zeros;
    if (zeros > 1) {
        events.erase(events.begin(), events.begin() + static_cast<long>(zeros - 1));
        superseded += static_cast<int>(zeros - 1);
    }
}

// The tempo map: one event wherever the tempo or the time signature changes,
// carrying both as they stand from that tick on. Several changes on one tick
// merge into one event.
std::vector<TempoEvent> tempo_map(const MidiFile& midi, ConversionReport& report) {
    std::vector<TempoEvent> out;
    if (midi.smpte_frames_per_second) {
        // SMPTE timing counts ticks per second; one quarter note per second
        // makes the file's division the ticks per quarter.
        if (!midi.tempos.empty()) report.warnings.push_back("tempo events of an SMPTE-timed file are ignored");
        out.push_back({0, 1000000, kDefaultNumerator, kDefaultDenominator, kDefaultClocks});
        return out;
    }
    TempoEvent now{0, static_cast<int32_t>(kDefaultTempo), kDefaultNumerator, kDefaultDenominator, kDefaultClocks};
    size_t t = 0, s = 0;
    while (t < midi.tempos.size() || s < midi.time_signatures.size()) {
        const int64_t tick = std::min(t < midi.tempos.size() ? midi.tempos[t].tick : INT64_MAX,
                                      s < midi.time_signatures.size() ? midi.time_signatures[s].tick : INT64_MAX);
        for (; t < midi.tempos.size() && midi.tempos[t].tick == tick; ++t) {
            uint32_t tempo = midi.tempos[t].us_per_quarter;
            if (tempo > kSlowestTempo) {
                report.warnings.push_back("the tempo of " + std::to_string(tempo) + " us per quarter at tick " +
                                          std::to_string(tick) + " is slower than a song can hold; it is stored as " +
                                          std::to_string(kSlowestTempo) + " (6.2 bpm)");
                tempo = kSlowestTempo;
            }
            now.us_per_quarter = static_cast<int32_t>(tempo);
        }
        for (; s < midi.time_signatures.size() && midi.time_signatures[s].tick == tick; ++s) {
            now.numerator = midi.time_signatures[s].numerator;
            now.denominator = midi.time_signatures[s].denominator_power;
            now.third = midi.time_signatures[s].clocks_per_click;
        }
        now.tick = checked_tick(tick);
        out.push_back(now);
    }
    // Players start at the song's first event: without one at tick 0 a
    // rest at the start of the file would be cut off. The tempo track
    // always opens at tick 0, with the MIDI's defaults unless the file sets
    // its own there.
    if (out.empty() || out.front().tick != 0)
        out.insert(out.begin(), TempoEvent{0, static_cast<int32_t>(kDefaultTempo), kDefaultNumerator,
                                           kDefaultDenominator, kDefaultClocks});
    return out;
}

}  // namespace

int pan_controller_of(const Bank& bank) {
    for (const BankPatch& p : bank.patches)
        for (const ModEntry& m : p.mods)
            if (m.destination == kPanningParam && m.source >= kModSourceController1 &&
                m.source < kModSourceController1 + kControllerTracks)
                return m.source - kModSourceController1 + 1;
    return 0;
}

Song midi_to_song(const MidiFile& midi, const ConversionOptions& options, ConversionReport& report) {
    Song song;
    song.time_division = midi.division;
    song.tempo = tempo_map(midi, report);
    const std::optional<DrumChannel>& drums = options.drums;
    const int drum_channel = drums ? drums->midi_channel - 1 : -1;

    // Pan takes over its controller only on channels that leave it free.
    std::array<bool, 16> pan_free;
    pan_free.fill(options.pan_controller > 0);
    for (const MidiEvent& e : midi.events)
        if (e.kind() == 0xB0 && e.data1 == options.pan_controller) pan_free[e.channel()] = false;

    std::array<ChannelState, 16> state;
    auto release = [&](ChannelEvents& ch, ChannelState& s, int32_t tick, int note) {
        ch.notes.push_back({tick, static_cast<uint8_t>(note), 0});
        s.sounding.erase(note);
        s.held.erase(note);
    };
    for (const MidiEvent& e : midi.events) {
        ChannelEvents& ch = song.channels[e.channel()];
        ChannelState& s = state[e.channel()];
        const int32_t tick = checked_tick(e.tick);
        const bool note_off = e.kind() == 0x80 || (e.kind() == 0x90 && e.data2 == 0);
        if (note_off) {
            if (s.pedal && s.sounding.count(e.data1)) {
                s.held.insert(e.data1);   // sounds on until the pedal comes up
                ++report.sustained_notes;
            } else {
                release(ch, s, tick, e.data1);
            }
            continue;
        }
        switch (e.kind()) {
        case 0x90:
            // Striking a note the pedal holds ends the held one first.
            if (s.held.count(e.data1)) release(ch, s, tick, e.data1);
            ch.notes.push_back({tick, e.data1, e.data2});
            s.sounding.insert(e.data1);
            break;
        case 0xB0:
            if (e.data1 == kSustain) {
                const bool down = e.data2 >= kPedalDown;
                if (s.pedal && !down)
                    for (int note : std::set<int>(s.held)) release(ch, s, tick, note);
                s.pedal = down;
            } else if (e.data1 == kVolume || e.data1 == kExpression) {
                (e.data1 == kVolume ? s.volume : s.expression) = e.data2;
                ch.controllers[kVolume - 1].push_back({tick, volume_times_expression(s), 0});
            } else if (e.data1 == kPan && pan_free[e.channel()]) {
                ch.controllers[options.pan_controller - 1].push_back({tick, e.data2, 0});
            } else if (e.data1 >= 1 && e.data1 <= kControllerTracks) {
                ch.controllers[e.data1 - 1].push_back({tick, e.data2, 0});
            } else {
                ++report.dropped_controllers[e.data1];
            }
            break;
        case 0xC0:
            if (e.channel() == drum_channel)
                ++report.remapped_programs;
            else
                ch.programs.push_back({tick, e.data1, 0});
            break;
        case 0xE0: ch.bends.push_back({tick, e.data1, e.data2}); break;
        default: ++report.dropped_aftertouch; break;
        }
    }
    // A pedal still down at the end holds its notes to the end of the file.
    for (int c = 0; c < 16; ++c)
        for (int note : std::set<int>(state[c].held))
            release(song.channels[c], state[c], checked_tick(std::max<int64_t>(midi.end_tick, 0)), note);
    if (drum_channel >= 0 && !song.channels[drum_channel].notes.empty())
        song.channels[drum_channel].programs.insert(song.channels[drum_channel].programs.begin(),
                                                    {0, static_cast<uint8_t>(drums->program), 0});

    for (ChannelEvents& ch : song.channels) {
        if (ch.notes.empty()) {
            size_t n = ch.programs.size() + ch.bends.size();
            for (const auto& c : ch.controllers) n += c.size();
            report.orphaned += static_cast<int>(n);
            ch = ChannelEvents{};
            continue;
        }
        keep_last_at_tick_zero(ch.programs, report.superseded);
        keep_last_at_tick_zero(ch.bends, report.superseded);
        for (auto& c : ch.controllers) keep_last_at_tick_zero(c, report.superseded);
    }
    // The song lasts until its last event or the end of its longest track;
    // a later end gets a tempo event of its own so that players reach it.
    int64_t last = song.tempo.empty() ? 0 : song.tempo.back().tick;
    for (const ChannelEvents& ch : song.channels) {
        auto take = [&](const std::vector<TrackEvent>& v) {
            if (!v.empty()) last = std::max(last, v.back().tick);
        };
        take(ch.notes);
        take(ch.programs);
        take(ch.bends);
        for (const auto& c : ch.controllers) take(c);
    }
    const int32_t end = checked_tick(std::max<int64_t>(last, midi.end_tick));
    if (end > last) {
        TempoEvent tail = song.tempo.empty()
                              ? TempoEvent{end, static_cast<int32_t>(kDefaultTempo), kDefaultNumerator, kDefaultDenominator, kDefaultClocks}
                              : song.tempo.back();
        tail.tick = end;
        song.tempo.push_back(tail);
    }
    song.max_time = end;
    return song;
}

}  // namespace zpm::authoring
