#include "tools/zpmtool/song_image.h"

#include <cstring>

#include "player/song_module.h"

namespace zpm::authoring {

size_t ChannelEvents::notes_struck() const {
    size_t n = 0;
    for (const TrackEvent& e : notes) n += e.value2 != 0;
    return n;
}


bool ChannelEvents::empty() const {
    if (!notes.empty() || !programs.empty() || !bends.empty()) return false;
    for (const auto& c : controllers)
        if (!c.empty()) return false;
    return true;
}

namespace {

void put_i32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

int32_t get_i32(const uint8_t* p) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    return static_cast<int32_t>(u);
}

// The three delta-time planes of a track.
template <typename Event>
void put_time_planes(std::vector<uint8_t>& out, const std::vector<Event>& events, const std::string& what) {
    std::vector<uint8_t> planes[3];
    int64_t previous = 0;
    for (const Event& e : events) {
        const int64_t delta = e.tick - previous;
        if (delta < 0) throw SongError(what + ": events are not in tick order (tick " + std::to_string(e.tick) + ")");
        if (delta > kMaxDelta)
            throw SongError(what + ": gap of " + std::to_string(delta) + " ticks before tick " + std::to_string(e.tick) +
                            " is longer than a track can store (" + std::to_string(kMaxDelta) + ")");
        for (int k = 0; k < 3; ++k) planes[k].push_back(static_cast<uint8_t>(delta >> (8 * k)));
        previous = e.tick;
    }
    for (const auto& p : planes) out.insert(out.end(), p.begin(), p.end());
}

// A channel track: count, time planes, then each value plane stored as the
// difference to the previous value of the same plane (players start every
// plane at 0).
void put_track(std::vector<uint8_t>& out, const std::vector<TrackEvent>& events, int value_planes, const std::string& what) {
    put_i32(out, static_cast<int32_t>(events.size()));
    put_time_planes(out, events, what);
    for (int k = 0; k < value_planes; ++k) {
        uint8_t last = 0;
        for (const TrackEvent& e : events) {
            const uint8_t v = k == 0 ? e.value1 : e.value2;
            out.push_back(static_cast<uint8_t>(v - last));
            last = v;
        }
    }
}

std::vector<TrackEvent> get_track(const uint8_t* start, int32_t count, int value_planes) {
    std::vector<TrackEvent> events;
    events.reserve(static_cast<size_t>(count));
    const size_t n = static_cast<size_t>(count);
    int64_t tick = 0;  // deltas of up to 2^24 - 1 each: summed wide, they cannot overflow
    uint8_t last[2] = {0, 0};
    for (size_t i = 0; i < n; ++i) {
        tick += start[i] + 256 * start[n + i] + 65536 * start[2 * n + i];
        TrackEvent e{tick, 0, 0};
        for (int k = 0; k < value_planes; ++k) {
            last[k] = static_cast<uint8_t>(last[k] + start[(3 + k) * n + i]);
            (k == 0 ? e.value1 : e.value2) = last[k];
        }
        events.push_back(e);
    }
    return events;
}

}  // namespace

std::vector<uint8_t> speech_block(const std::vector<std::string>& texts) {
    std::vector<uint8_t> block;
    if (texts.empty()) return block;
    put_i32(block, static_cast<int32_t>(texts.size()));
    size_t offset = 4 + 4 * texts.size();
    for (const std::string& t : texts) {
        if (t.find('\0') != std::string::npos) throw SongError("a speech text holds a zero byte");
        put_i32(block, static_cast<int32_t>(offset));
        offset += t.size() + 1;
    }
    for (const std::string& t : texts) {
        block.insert(block.end(), t.begin(), t.end());
        block.push_back(0);
    }
    if (block.size() >= kSpeechBlockLimit)
        throw SongError("the speech texts take " + std::to_string(block.size()) + " bytes; players ignore more than " +
                        std::to_string(kSpeechBlockLimit - 1));
    return block;
}

std::vector<uint8_t> song_encode(const Song& song) {
    std::vector<uint8_t> out;
    put_i32(out, song.time_division);
    put_i32(out, song.max_time);
    put_i32(out, static_cast<int32_t>(song.tempo.size()));
    put_time_planes(out, song.tempo, "tempo track");
    for (const TempoEvent& t : song.tempo) put_i32(out, t.us_per_quarter);
    for (const TempoEvent& t : song.tempo) out.push_back(t.numerator);
    for (const TempoEvent& t : song.tempo) out.push_back(t.denominator);
    for (const TempoEvent& t : song.tempo) out.push_back(t.third);

    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelEvents& ch = song.channels[c];
        const std::string where = "channel " + std::to_string(c);
        if (ch.notes.empty()) {
            if (!ch.empty()) throw SongError(where + " has events but no notes, which the format cannot store");
            put_i32(out, 0);
            continue;
        }
        put_track(out, ch.notes, 2, where + " notes");
        put_track(out, ch.programs, 1, where + " programs");
        put_track(out, ch.bends, 2, where + " pitch bends");
        for (int j = 0; j < kSongControllers; ++j)
            put_track(out, ch.controllers[j], 1, where + " controller " + std::to_string(j + 1));
    }
    put_i32(out, static_cast<int32_t>(song.globals.size()));
    out.insert(out.end(), song.globals.begin(), song.globals.end());
    put_i32(out, static_cast<int32_t>(song.patch_map.size()));
    out.insert(out.end(), song.patch_map.begin(), song.patch_map.end());
    const std::vector<uint8_t> speech = speech_block(song.texts);
    put_i32(out, static_cast<int32_t>(speech.size()));
    out.insert(out.end(), speech.begin(), speech.end());
    return out;
}

Song song_decode(const std::vector<uint8_t>& image) {
    SongModule m;
    std::string reason;
    const LoadResult r = player_open(m, image.data(), image.size(), &reason);
    if (r != LoadResult::loaded) throw SongError(reason.empty() ? std::string(load_result_name(r)) : reason);

    Song song;
    song.time_division = m.time_division;
    song.max_time = m.max_time;
    const size_t g = static_cast<size_t>(m.global_count);
    int64_t tick = 0;  // deltas of up to 2^24 - 1 each: summed wide, they cannot overflow
    for (size_t i = 0; i < g; ++i) {
        const uint8_t* t = m.global_events;
        tick += t[i] + 256 * t[g + i] + 65536 * t[2 * g + i];
        TempoEvent e{tick, get_i32(t + 3 * g + 4 * i), t[7 * g + i], t[8 * g + i], t[9 * g + i]};
        song.tempo.push_back(e);
    }
    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelTracks& ct = m.channels[c];
        if (ct.note_count == 0) continue;
        ChannelEvents& ch = song.channels[c];
        ch.notes = get_track(ct.notes, ct.note_count, 2);
        ch.programs = get_track(ct.programs, ct.program_count, 1);
        ch.bends = get_track(ct.bends, ct.bend_count, 2);
        for (int j = 0; j < kSongControllers; ++j)
            ch.controllers[j] = get_track(ct.controllers[j], ct.controller_count[j], 1);
    }
    song.globals.assign(m.globals, m.globals + m.globals_size);
    song.patch_map.assign(m.patch_map, m.patch_map + m.patch_map_size);
    for (int k = 0; k < m.text_count && k < kSongTextSlots; ++k)
        if (m.speech_texts[k]) song.texts.emplace_back(m.speech_texts[k]);
    return song;
}

double song_seconds_at(const Song& song, int64_t tick) {
    if (song.time_division <= 0) return 0.0;
    double seconds = 0.0;
    int64_t at = 0;
    double us = 500000.0;
    for (const TempoEvent& t : song.tempo) {
        if (t.tick >= tick) break;
        seconds += double(t.tick - at) * us / 1e6 / song.time_division;
        at = t.tick;
        us = static_cast<uint32_t>(t.us_per_quarter);
    }
    seconds += double(tick - at) * us / 1e6 / song.time_division;
    return seconds;
}

}  // namespace zpm::authoring
