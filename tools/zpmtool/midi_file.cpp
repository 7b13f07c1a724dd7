// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/midi_file.h"

#include <algorithm>
#include <cstring>

namespace zpm::authoring {

namespace {

std::string hex(unsigned v) {
    // Only the low eight bits are shown, as two uppercase digits: 0x9C gives "0x9C". Every caller
    // passes a status or data byte, so nothing is lost.
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    s += digits[(v >> 4) & 15];
    s += digits[v & 15];
    return s;
}

// Bounds-checked reading of one chunk; every failure names what was being read.
class Reader {
public:
    // Positions are offsets into the whole file, not into the chunk, so every MidiError points at
    // the file's own byte.
    Reader(const uint8_t* data, size_t begin, size_t end) : data_(data), pos_(begin), end_(end) {}

    size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= end_; }

    uint8_t byte(const char* what) {
        if (pos_ >= end_) throw MidiError(pos_, std::string("the track ends inside ") + what);
        return data_[pos_++];
    }
    uint8_t peek(const char* what) const {
        if (pos_ >= end_) throw MidiError(pos_, std::string("the track ends inside ") + what);
        return data_[pos_];
    }
    // Variable-length quantity: at most four bytes of seven bits.
    uint32_t vlq(const char* what) {
        // Each byte adds seven bits, and a byte with its top bit clear ends the value. For
        // example, 0x81 0x00 gives (1 << 7) | 0 = 128. At most 28 bits are read, so v cannot
        // overflow.
        const size_t start = pos_;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = byte(what);
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        throw MidiError(start, std::string(what) + " is longer than four bytes");
    }
    void skip(uint32_t n, const char* what) {
        // Comparing against the bytes that are left, rather than pos_ + n against end_, keeps the
        // sum from wrapping.
        if (n > end_ - pos_)
            throw MidiError(pos_, std::string(what) + " of " + std::to_string(n) + " bytes runs past the end of the track");
        pos_ += n;
    }
    const uint8_t* here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t pos_, end_;
};

// Neither decoder checks bounds; callers first make sure that four or two bytes are there.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

int data_bytes_of(uint8_t status) {
    const int kind = status & 0xF0;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, and the other channel
    // messages carry two. Only statuses 0x80..0xEF reach this function.
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

void read_track(const uint8_t* data, size_t begin, size_t end, int track, MidiFile& out) {
    Reader r(data, begin, end);
    // Deltas of up to 28 bits each are summed in 64 bits, so even millions of events cannot
    // overflow the tick.
    int64_t tick = 0;
    // Zero means that no channel status has been seen yet; any status stored here has its top bit
    // set.
    uint8_t running = 0;
    while (!r.at_end()) {
        tick += r.vlq("a delta time");
        const size_t event_start = r.pos();
        // Peeking leaves a data byte in place, so under running status it is read again as the
        // message's first data byte.
        uint8_t status = r.peek("an event");
        if (status & 0x80) {
            r.byte("an event");
        } else {
            // Running status; it survives meta and SysEx events, as many
            // writers rely on.
            if (!running) throw MidiError(event_start, "data byte " + hex(status) + " without a preceding status byte");
            status = running;
        }
        if (status == 0xFF) {
            const uint8_t type = r.byte("a meta event");
            const uint32_t length = r.vlq("a meta event length");
            // The pointer is taken before skip, but it is dereferenced only after skip has proven
            // that length bytes exist.
            const uint8_t* body = r.here();
            r.skip(length, "a meta event");
            if (type == 0x2F) {
                // Returning here skips the update at the end, so end_tick is raised first.
                out.end_tick = std::max(out.end_tick, tick);
                return;   // end of track: anything after it is not part of the track
            }
            if (type == 0x51) {
                // The three bytes are microseconds per quarter note, high byte first; bytes beyond
                // the third are accepted and ignored.
                if (length < 3) throw MidiError(event_start, "tempo event with " + std::to_string(length) + " data bytes");
                out.tempos.push_back({tick, track, (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2]});
            } else if (type == 0x58) {
                if (length < 4)
                    throw MidiError(event_start, "time signature with " + std::to_string(length) + " data bytes");
                // The four data bytes are kept in file order; longer events keep only the first
                // four.
                out.time_signatures.push_back({tick, track, body[0], body[1], body[2], body[3]});
            } else {
                ++out.meta_count;
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            // 0xF0 and 0xF7 share one form, a length followed by that many bytes. Running status
            // is left as it was.
            r.skip(r.vlq("a SysEx length"), "a SysEx event");
            ++out.sysex_count;
            continue;
        }
        // The system statuses other than 0xF0, 0xF7 and 0xFF are rejected.
        if (status >= 0xF0)
            throw MidiError(event_start, "status byte " + hex(status) + " is not allowed in a MIDI file");
        // Only channel statuses are remembered, so running status can never reproduce a meta or
        // SysEx byte.
        running = status;
        MidiEvent e{tick, track, status, 0, 0};
        const int n = data_bytes_of(status);
        for (int i = 0; i < n; ++i) {
            const size_t at = r.pos();
            const uint8_t b = r.byte("a channel message");
            if (b & 0x80)
                throw MidiError(at, "status byte " + hex(b) + " inside a channel message that started with " + hex(status));
            (i == 0 ? e.data1 : e.data2) = b;
        }
        out.events.push_back(e);
        out.end_tick = std::max(out.end_tick, tick);
    }
    // A track without an end-of-track event still reaches its last tick.
    out.end_tick = std::max(out.end_tick, tick);
}

}  // namespace

MidiFile midi_read(const uint8_t* data, size_t size) {
    MidiFile f;
    // Fourteen bytes hold the chunk header (8) and the format, track count and division (6).
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        throw MidiError(0, size < 4 ? "the file is too short for a MIDI header" : "the file does not start with a MIDI header (MThd)");
    const uint32_t header_length = be32(data + 4);
    if (header_length < 6) throw MidiError(4, "the MIDI header is " + std::to_string(header_length) + " bytes, less than 6");
    // size is at least 14 here, so size - 8 cannot wrap. A header longer than 6 bytes is accepted,
    // and its extra bytes are skipped at 516.
    if (header_length > size - 8) throw MidiError(4, "the MIDI header runs past the end of the file");
    f.format = be16(data + 8);
    f.track_count = be16(data + 10);
    const uint16_t division = be16(data + 12);
    if (f.format > 1) throw MidiError(8, "MIDI format " + std::to_string(f.format) + " is not supported (only 0 and 1)");
    if (f.format == 0 && f.track_count != 1)
        throw MidiError(10, "a format 0 file must hold one track, this one declares " + std::to_string(f.track_count));
    if (division & 0x8000) {
        // The high byte is the negated frame rate. For 0xE7 the int8 value is -25, which gives 25
        // fps; with 40 ticks per frame that makes 1000 ticks per second.
        f.smpte_frames_per_second = -static_cast<int8_t>(division >> 8);
        f.smpte_ticks_per_frame = division & 0xFF;
        if (f.smpte_frames_per_second <= 0 || f.smpte_ticks_per_frame == 0)
            throw MidiError(12, "invalid SMPTE time division");
        f.division = f.smpte_frames_per_second * f.smpte_ticks_per_frame;
    } else {
        if (division == 0) throw MidiError(12, "time division of 0 ticks per quarter note");
        f.division = division;
    }

    size_t pos = 8 + header_length;
    int found = 0;
    // Only MTrk chunks count toward track_count, so a file that declares more tracks than it holds
    // fails here, even with other chunks present.
    while (found < f.track_count) {
        if (pos >= size)
            throw MidiError(pos, "the file ends after " + std::to_string(found) + " of " + std::to_string(f.track_count) + " tracks");
        if (size - pos < 8) throw MidiError(pos, "the file ends inside a chunk header");
        const uint32_t length = be32(data + pos + 4);
        const size_t body = pos + 8;
        // Comparing against size - body avoids overflow of body + length.
        if (length > size - body)
            throw MidiError(pos + 4, "chunk of " + std::to_string(length) + " bytes runs past the end of the file (" +
                                         std::to_string(size - body) + " bytes left)");
        if (std::memcmp(data + pos, "MTrk", 4) == 0) read_track(data, body, body + length, found++, f);
        pos = body + length;   // chunks of other types are skipped
    }
    // Merge the tracks: by tick, then track, then file order. Notes that
    // collide on a tick keep the order the file gave them.
    std::stable_sort(f.events.begin(), f.events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        // Each track's events were appended in order and the sort is stable, so equal ticks keep
        // each track's own order.
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    // Tempos and time signatures are ordered the same way as the events, so all three lists line
    // up tick for tick.
    std::stable_sort(f.tempos.begin(), f.tempos.end(), [](const MidiTempo& a, const MidiTempo& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    std::stable_sort(f.time_signatures.begin(), f.time_signatures.end(),
                     [](const MidiTimeSignature& a, const MidiTimeSignature& b) {
                         return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
                     });
    return f;
}

}  // namespace zpm::authoring
