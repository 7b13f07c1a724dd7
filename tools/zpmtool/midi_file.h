// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Reader of Standard MIDI Files (format 0 and 1): the tracks' channel
// messages, tempo and time-signature changes and end-of-track times, with
// absolute ticks. SysEx and other meta events are skipped; an unreadable file
// raises MidiError with the byte offset where reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zpm::authoring {

class MidiError : public std::runtime_error {
public:
    MidiError(size_t offset, const std::string& reason)
        : std::runtime_error(reason + " (at byte " + std::to_string(offset) + ")"),
          offset_(offset), reason_(reason) {}
    size_t offset() const { return offset_; }
    const std::string& reason() const { return reason_; }

private:
    size_t offset_;
    std::string reason_;
};

// A channel message: status 0x80..0xEF with its data bytes (data2 is 0 for
// program change and channel pressure).
struct MidiEvent {
    int64_t tick;
    int track;
    uint8_t status;
    uint8_t data1, data2;
    int channel() const { return status & 0x0F; }
    int kind() const { return status & 0xF0; }
};

struct MidiTempo {
    int64_t tick;
    int track;
    uint32_t us_per_quarter;
};

struct MidiTimeSignature {
    int64_t tick;
    int track;
    uint8_t numerator, denominator_power, clocks_per_click, notated_32nds;
};

struct MidiFile {
    int format = 0;
    int track_count = 0;
    // Ticks per quarter note; for SMPTE timing the file's ticks per second
    // and smpte_frames_per_second is set.
    int division = 0;
    int smpte_frames_per_second = 0;   // 0: metrical timing
    int smpte_ticks_per_frame = 0;
    std::vector<MidiEvent> events;     // all tracks, each track in file order
    std::vector<MidiTempo> tempos;
    std::vector<MidiTimeSignature> time_signatures;
    int64_t end_tick = 0;              // latest end-of-track (or last event) tick
    size_t sysex_count = 0;
    size_t meta_count = 0;             // meta events other than tempo, signature, end
};

MidiFile midi_read(const uint8_t* data, size_t size);
inline MidiFile midi_read(const std::vector<uint8_t>& bytes) { return midi_read(bytes.data(), bytes.size()); }

}  // namespace zpm::authoring
