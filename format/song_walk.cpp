// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/song_walk.h"

#include "format/bytes.h"

namespace zpm {

namespace {

// reason is optional, and the text is moved into it only when it is given.
WalkEnd stop(std::string* reason, WalkEnd end, std::string text) {
    if (reason) *reason = std::move(text);
    return end;
}

// A count followed by count events of event_size bytes.
bool read_track(ByteReader& r, TrackSpan& t, int event_size) {
    // A negative count is rejected before the skip, and the 64-bit product cannot wrap for any
    // int32 count. offset records where the events start, before they are skipped.
    if (!r.read_i32(t.count) || t.count < 0) return false;
    t.offset = r.pos();
    return r.skip(uint64_t(t.count) * uint64_t(event_size));
}

// Ticks per quarter note beyond which a file is taken for something else.
constexpr int32_t kMaxPlausibleTimeDivision = 0xFFFF;
constexpr uint64_t kChannelCountSize = 4;

}  // namespace

// Checks only the 12 header bytes, for telling a song image from other data. A file_size of 0
// means the length is unknown, and the size test is then skipped.
bool song_head_plausible(const uint8_t* head, size_t size, uint64_t file_size) {
    if (head == nullptr || size < kSongHeadSize) return false;
    const int32_t time_division = read_le_i32(head);
    const int32_t max_time = read_le_i32(head + 4);
    const int32_t tempo_events = read_le_i32(head + 8);
    if (time_division <= 0 || time_division > kMaxPlausibleTimeDivision || max_time < 0 || tempo_events < 0)
        return false;
    // The smallest possible file is the header, the tempo events and 16 channels with a zero note
    // count each (64 bytes); anything shorter cannot be a song.
    const uint64_t smallest =
        kSongHeadSize + uint64_t(kTempoEventSize) * uint64_t(tempo_events) + kSongChannels * kChannelCountSize;
    return file_size == 0 || smallest <= file_size;
}

WalkEnd walk_song(const uint8_t* image, size_t size, const WalkLimits& limits, SongWalk& w, std::string* reason) {
    const WalkEnd damaged = WalkEnd::damaged;
    // Resetting w leaves the spans of skipped parts at zero, which song_open copies as they are.
    w = SongWalk{};
    ByteReader r(image, size);

    // The reads stop at the first one that fails, so a file of 8 bytes fails on the tempo count.
    if (!r.read_i32(w.time_division) || !r.read_i32(w.max_time) || !r.read_i32(w.tempo.count))
        return stop(reason, damaged, "the file ends inside its header");
    if (w.tempo.count < 0) return stop(reason, damaged, "negative tempo event count");
    w.tempo.offset = r.pos();
    // The count was checked to be non-negative, so the 64-bit product is the exact track length.
    if (!r.skip(uint64_t(w.tempo.count) * kTempoEventSize))
        return stop(reason, damaged, "the tempo track runs past the end of the file");

    for (int c = 0; c < kSongChannels; ++c) {
        ChannelSpans& ch = w.channels[c];
        const std::string where = "channel " + std::to_string(c) + ": ";
        if (!r.read_i32(ch.notes.count)) return stop(reason, damaged, where + "the file ends before its note count");
        if (ch.notes.count < 0) return stop(reason, damaged, where + "negative note count");
        // A channel with no notes stores only its count; its offset and other tracks stay zero
        // from the reset.
        if (ch.notes.count == 0) continue;
        ch.notes.offset = r.pos();
        if (!r.skip(uint64_t(ch.notes.count) * kNoteEventSize))
            return stop(reason, damaged, where + "the note track runs past the end of the file");
        if (!read_track(r, ch.programs, kProgramEventSize))
            return stop(reason, damaged, where + "the program track runs past the end of the file");
        if (!read_track(r, ch.bends, kBendEventSize))
            return stop(reason, damaged, where + "the pitch-bend track runs past the end of the file");
        for (int j = 0; j < kControllerTracks; ++j)
            if (!read_track(r, ch.controllers[j], kControllerEventSize))
                return stop(reason, damaged,
                            where + "the controller " + std::to_string(j + 1) + " track runs past the end of the file");
    }

    // This records where the size field of the globals begins, before the field is read.
    w.globals_size_field = r.pos();
    if (!r.read_u32(w.globals_size)) return stop(reason, damaged, "the file ends before the global parameters");
    // The limit is tested before the skip, so a block over the limit is reported as over_limit
    // even when the file is also too short to hold it.
    if (w.globals_size > limits.max_globals_size)
        return stop(reason, WalkEnd::over_limit,
                    "global parameter block of " + std::to_string(static_cast<int32_t>(w.globals_size)) +
                        " bytes is outside 0.." + std::to_string(limits.max_globals_size));
    w.globals = r.pos();
    if (!r.skip(w.globals_size))
        return stop(reason, damaged, "the global parameter block runs past the end of the file");

    uint32_t map_size;
    if (!r.read_u32(map_size)) return stop(reason, damaged, "the file ends before the patch map");
    // As with the globals, the limit is checked before the bytes are skipped.
    if (map_size > limits.max_patch_map_size)
        return stop(reason, WalkEnd::over_limit,
                    "patch map of " + std::to_string(static_cast<int32_t>(map_size)) + " bytes is outside 0.." +
                        std::to_string(limits.max_patch_map_size));
    w.patch_map = r.pos();
    if (!r.skip(map_size)) return stop(reason, damaged, "the patch map runs past the end of the file");
    // patch_map_size is set only once the whole map is known to lie inside the file.
    w.patch_map_size = map_size;

    // A file that ends exactly after the patch map is complete, and speech_field stays false.
    if (r.at_end()) return WalkEnd::complete;
    w.speech_field = true;
    if (!r.read_i32(w.speech_size)) return stop(reason, damaged, "the file ends inside the speech size field");
    // Only the position where the block starts is recorded; its size is not compared here with the
    // bytes that remain.
    w.speech_block = r.pos();
    return WalkEnd::complete;
}

}  // namespace zpm
