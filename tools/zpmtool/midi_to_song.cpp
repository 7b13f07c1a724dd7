#include "tools/zpmtool/midi_to_song.h"

#include <algorithm>

namespace zpm::authoring {

namespace {

constexpr uint32_t kDefaultTempo = 500000;   // microseconds per quarter note
constexpr uint8_t kDefaultNumerator = 4, kDefaultDenominator = 2, kDefaultClocks = 24;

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
        for (; t < midi.tempos.size() && midi.tempos[t].tick == tick; ++t)
            now.us_per_quarter = static_cast<int32_t>(midi.tempos[t].us_per_quarter);
        for (; s < midi.time_signatures.size() && midi.time_signatures[s].tick == tick; ++s) {
            now.numerator = midi.time_signatures[s].numerator;
            now.denominator = midi.time_signatures[s].denominator_power;
            now.third = midi.time_signatures[s].clocks_per_click;
        }
        now.tick = checked_tick(tick);
        out.push_back(now);
    }
    return out;
}

}  // namespace

Song midi_to_song(const MidiFile& midi, const std::optional<DrumChannel>& drums, ConversionReport& report) {
    Song song;
    song.time_division = midi.division;
    song.tempo = tempo_map(midi, report);
    const int drum_channel = drums ? drums->midi_channel - 1 : -1;

    for (const MidiEvent& e : midi.events) {
        ChannelEvents& ch = song.channels[e.channel()];
        const int32_t tick = checked_tick(e.tick);
        switch (e.kind()) {
        case 0x80: ch.notes.push_back({tick, e.data1, 0}); break;
        case 0x90: ch.notes.push_back({tick, e.data1, e.data2}); break;
        case 0xB0:
            if (e.data1 >= 1 && e.data1 <= kSongControllers)
                ch.controllers[e.data1 - 1].push_back({tick, e.data2, 0});
            else
                ++report.dropped_controllers[e.data1];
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
    int32_t last = song.tempo.empty() ? 0 : song.tempo.back().tick;
    for (const ChannelEvents& ch : song.channels) {
        auto take = [&](const std::vector<TrackEvent>& v) {
            if (!v.empty()) last = std::max(last, v.back().tick);
        };
        take(ch.notes);
        take(ch.programs);
        take(ch.bends);
        for (const auto& c : ch.controllers) take(c);
    }
    const int32_t end = std::max(last, checked_tick(midi.end_tick));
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
