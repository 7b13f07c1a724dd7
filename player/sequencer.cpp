// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Turns the planar, delta-coded tracks of the open song into one event
// stream per tick for the synthesizer.
#include "format/tracks.h"
#include "player/player_state.h"

namespace zpm {

namespace {

// Delta time of event i of a track of n events whose planes start at s.
int32_t delta_at(const uint8_t* s, int32_t n, int32_t i) {
    return static_cast<int32_t>(TrackPlanes(s, n).delta(i));
}

void take_at_reset(Sequencer& q, int32_t t) {
    if (q.next_time < 0 || t < q.next_time) q.next_time = t;
}

void take_in_tick(Sequencer& q, int32_t t, bool has_events) {
    if (t > 0 && has_events && (q.next_time < 0 || t < q.next_time)) q.next_time = t;
}

void rewind(Sequencer& q, TrackCursor& cur, const uint8_t* start, int32_t count) {
    cur.index = 0;
    cur.position = start;
    cur.last[0] = cur.last[1] = 0;
    cur.time = 0;
    if (count > 0) {
        cur.time = delta_at(start, count, 0);
        take_at_reset(q, cur.time);
    }
}

void advance(const Sequencer& q, TrackCursor& cur, const uint8_t* start, int32_t count) {
    ++cur.index;
    ++cur.position;
    if (cur.index < count) {
        const int32_t delta = delta_at(start, count, cur.index);
        if (delta > 0) cur.time = tick_after(q.current_time, static_cast<uint32_t>(delta));
    }
}

class StreamWriter {
public:
    explicit StreamWriter(std::vector<uint8_t>& buffer) : buf_(buffer) {}
    // Writes the status of a message unless running status can stand in for
    // it. Data bytes are not masked, so a first data byte with its top bit
    // set would be read as a status of its own and the rest of the stream
    // (and what lies beyond its end) read out of step: such a message always
    // carries its status.
    void status(uint8_t s, uint8_t first_data) {
        if (s != last_status_ || first_data >= 0x80) {
            put(s);
            last_status_ = s;
        }
    }
    void put(uint8_t b) {
        if (n_ == buf_.size()) buf_.resize(buf_.size() * 2 + 64);
        buf_[n_++] = b;
    }
    size_t size() const { return n_; }

private:
    std::vector<uint8_t>& buf_;
    size_t n_ = 0;
    int last_status_ = -1;
};

// Stored byte of the cursor's event in a value plane (0 = first after the
// time planes); the cursor's position is its byte in the first time plane.
uint8_t value_at(const TrackCursor& cur, int32_t count, int plane) {
    return TrackPlanes(cur.position - cur.index, count).stored(plane, cur.index);
}

}  // namespace

void player_rewind(SongPlayer& p) {
    Sequencer& q = p.seq;
    const SongModule& m = p.module;
    q.current_time = 0;
    q.next_time = -1;
    q.global_index = 0;
    q.global_time = 0;
    if (m.global_count > 0) {
        q.global_time = delta_at(m.global_events, m.global_count, 0);
        take_at_reset(q, q.global_time);
    }
    for (int c = 0; c < 16; ++c) {
        const ChannelTracks& t = m.channels[c];
        ChannelCursors& cc = q.cursors[c];
        if (t.note_count == 0) continue;
        rewind(q, cc.note, t.notes, t.note_count);
        rewind(q, cc.program, t.programs, t.program_count);
        rewind(q, cc.bend, t.bends, t.bend_count);
        for (int j = 0; j < kControllerTracks; ++j)
            rewind(q, cc.controller[j], t.controllers[j], t.controller_count[j]);
    }
    q.tempo_factor = uint64_t(static_cast<uint32_t>(p.sample_rate) * 5000u);
    p.frame_remainder = 0;
}

void player_reset(SongPlayer& p) {
    player_rewind(p);
    const SongModule& m = p.module;
    if (p.sample_rate != 0) {
        synth_init(*p.synth, &p.patches, p.sample_rate);
        synth_set_globals(*p.synth, m.globals);
        synth_set_speech(*p.synth, m.speech_texts);
    }
}

void player_tick(SongPlayer& p) {
    Sequencer& q = p.seq;
    const SongModule& m = p.module;
    if (q.play_state != kPlaying) return;
    q.current_time = q.next_time;
    q.next_time = -1;
    if (q.current_time < 0) q.current_time = 0;
    StreamWriter out(q.stream);

    if (q.global_index < m.global_count && q.global_time == q.current_time) {
        const int32_t tempo = TempoPlanes(m.global_events, m.global_count).tempo(q.global_index);
        q.tempo_factor = player_tempo_factor(tempo, p.sample_rate);
        ++q.global_index;
        if (q.global_index < m.global_count) {
            const int32_t delta = delta_at(m.global_events, m.global_count, q.global_index);
            if (delta > 0) q.global_time = tick_after(q.current_time, static_cast<uint32_t>(delta));
        }
    }
    take_in_tick(q, q.global_time, q.global_index < m.global_count);

    for (int c = 0; c < 16; ++c) {
        const ChannelTracks& t = m.channels[c];
        if (t.note_count == 0) continue;
        ChannelCursors& cc = q.cursors[c];

        TrackCursor& prog = cc.program;
        if (prog.index < t.program_count && prog.time == q.current_time) {
            prog.last[0] = static_cast<uint8_t>(prog.last[0] + value_at(prog, t.program_count, 0));
            out.status(static_cast<uint8_t>(0xC0 + c), prog.last[0]);
            out.put(prog.last[0]);
            advance(q, prog, t.programs, t.program_count);
        }
        take_in_tick(q, prog.time, prog.index < t.program_count);

        for (int j = 0; j < kControllerTracks; ++j) {
            TrackCursor& ctl = cc.controller[j];
            const int32_t n = t.controller_count[j];
            if (ctl.index < n && ctl.time == q.current_time) {
                ctl.last[0] = static_cast<uint8_t>(ctl.last[0] + value_at(ctl, n, 0));
                out.status(static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(j + 1));
                out.put(static_cast<uint8_t>(j + 1));
                out.put(ctl.last[0]);
                advance(q, ctl, t.controllers[j], n);
            }
            take_in_tick(q, ctl.time, ctl.index < n);
        }

        TrackCursor& bend = cc.bend;
        if (bend.index < t.bend_count && bend.time == q.current_time) {
            bend.last[0] = static_cast<uint8_t>(bend.last[0] + value_at(bend, t.bend_count, 0));
            bend.last[1] = static_cast<uint8_t>(bend.last[1] + value_at(bend, t.bend_count, 1));
            out.status(static_cast<uint8_t>(0xE0 + c), bend.last[0]);
            out.put(bend.last[0]);
            out.put(bend.last[1]);
            advance(q, bend, t.bends, t.bend_count);
        }
        take_in_tick(q, bend.time, bend.index < t.bend_count);

        TrackCursor& note = cc.note;
        const bool muted = (p.muted_channels >> c & 1u) != 0;
        while (note.index < t.note_count && note.time == q.current_time) {
            note.last[0] = static_cast<uint8_t>(note.last[0] + value_at(note, t.note_count, 0));
            note.last[1] = static_cast<uint8_t>(note.last[1] + value_at(note, t.note_count, 1));
            // A muted channel still ends its notes, so none hangs when it sounds again.
            if (!muted || note.last[1] == 0) {
                out.status(static_cast<uint8_t>(0x90 + c), note.last[0]);
                out.put(note.last[0]);
                out.put(note.last[1]);
            }
            advance(q, note, t.notes, t.note_count);
        }
        take_in_tick(q, note.time, note.index < t.note_count);
    }
    out.put(kStreamEnd);
    synth_process_events(*p.synth, q.stream.data(), out.size());

    if (q.next_time <= 0 || q.next_time > m.max_time) q.play_state = kEnded;
}

// At 44100 Hz the tempo factor is the 32-bit product tempo x 441, which
// wraps for tempos of 9739155 microseconds per quarter and more; songs have
// always played such tempos that way. Other rates play the tempo 44100 Hz
// plays, scaled to their frames, instead of wrapping at their own (lower)
// threshold: a song lasts as long at every rate.
uint64_t player_tempo_factor(int32_t tempo, int32_t sample_rate) {
    constexpr uint32_t kFactorAt44100 = 441;
    const uint64_t value = static_cast<uint32_t>(tempo);
    const uint64_t per_100_frames = static_cast<uint32_t>(sample_rate / 100);
    const uint32_t wrapped = static_cast<uint32_t>(value * kFactorAt44100);
    if (wrapped == value * kFactorAt44100) return value * per_100_frames;   // no wrap: the exact product
    return uint64_t(wrapped) * per_100_frames / kFactorAt44100;
}

namespace {

// The frames one gap may take at sample_rate. Songs were made for an int32
// count of 44100 Hz frames; other rates allow the same time scaled to their
// frames, plus the few frames the scaled tempo's rounding and the remainder
// carry can add, so that a gap that passes at 44100 Hz passes at every rate.
uint64_t gap_frame_limit(int32_t sample_rate) {
    constexpr uint64_t kLimitAt44100 = 0x7FFFFFFF;
    constexpr uint64_t kFactorAt44100 = 441;
    constexpr uint64_t kRoundingSlack = 4;
    const uint64_t per_100_frames = static_cast<uint32_t>(sample_rate / 100);
    if (per_100_frames <= kFactorAt44100) return kLimitAt44100;
    return kLimitAt44100 * per_100_frames / kFactorAt44100 + kRoundingSlack;
}

}  // namespace

bool player_frames_until_next(int32_t next_time, int32_t current_time, uint64_t tempo_factor,
                              int32_t tick_divisor, int32_t sample_rate, uint32_t& remainder, int64_t& frames) {
    // A gap below 2^32 ticks times a factor below 2^34 needs 66 bits.
    __extension__ typedef unsigned __int128 Product;
    const uint32_t divisor = static_cast<uint32_t>(tick_divisor);
    if (divisor == 0) return false;
    const uint64_t gap = static_cast<uint32_t>(next_time) - static_cast<uint32_t>(current_time);
    const Product product = Product(gap) * tempo_factor;
    Product quotient = product / divisor;
    const uint32_t r = static_cast<uint32_t>(product % divisor);
    const uint32_t before = remainder;
    remainder += r;
    if (remainder < before) ++quotient;  // the accumulated remainders passed 2^32
    if (quotient > gap_frame_limit(sample_rate)) return false;
    frames = static_cast<int64_t>(quotient);
    return true;
}

}  // namespace zpm
