// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/song_image.h"

#include "format/bytes.h"
#include "format/speech_block.h"

namespace zpm {

bool ChannelEvents::empty() const {
    if (!notes.empty() || !programs.empty() || !bends.empty()) return false;
    for (const auto& c : controllers)
        if (!c.empty()) return false;
    return true;
}

size_t ChannelEvents::notes_struck() const {
    size_t n = 0;
    // A note event whose value2 is 0 is a release, so only events with a nonzero value2 are
    // counted.
    for (const TrackEvent& e : notes) n += e.value2 != 0;
    return n;
}

bool song_image_encode(const SongEvents& song, std::vector<uint8_t>& image, std::string& why, SpeechField speech) {
    // Everything is built in a local buffer and appended to image only at the end, so any failure
    // leaves image as it was.
    std::vector<uint8_t> out;
    append_le_i32(out, song.time_division);
    append_le_i32(out, song.max_time);
    if (!encode_tempo_track(out, song.tempo, why)) {
        why = "tempo track: " + why;
        return false;
    }
    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelEvents& ch = song.channels[c];
        const std::string where = "channel " + std::to_string(c);
        // A channel stored with a note count of 0 carries no other track fields, so it can hold no
        // programs, bends or controllers.
        if (ch.notes.empty()) {
            if (!ch.empty()) {
                why = where + " has events but no notes, which the format cannot store";
                return false;
            }
            // An empty channel is stored as its zero note count alone.
            append_le_i32(out, 0);
            continue;
        }
        // why is filled by encode_track and then rewritten with the channel and track name in
        // front, e.g. "channel 3 pitch bends: ...".
        auto track = [&](const std::vector<TrackEvent>& events, int planes, const std::string& what) {
            if (encode_track(out, events, planes, why)) return true;
            why = where + " " + what + ": " + why;
            return false;
        };
        // The tracks are written as notes, programs, bends, then controllers, the same order in
        // which walk_song reads them back.
        if (!track(ch.notes, kNoteValuePlanes, "notes") || !track(ch.programs, kProgramValuePlanes, "programs") ||
            !track(ch.bends, kBendValuePlanes, "pitch bends"))
            return false;
        // Controller tracks are named from 1 in reasons.
        for (int j = 0; j < kControllerTracks; ++j)
            if (!track(ch.controllers[j], kControllerValuePlanes, "controller " + std::to_string(j + 1))) return false;
    }
    append_le_i32(out, static_cast<int32_t>(song.globals.size()));
    out.insert(out.end(), song.globals.begin(), song.globals.end());
    // The patch map is copied as it stands; its playability is checked only when the image is
    // opened.
    append_le_i32(out, static_cast<int32_t>(song.patch_map.size()));
    out.insert(out.end(), song.patch_map.begin(), song.patch_map.end());
    std::vector<uint8_t> block;
    // A speech block encoding failure returns speech_block_encode's reason without a prefix.
    if (!speech_block_encode(song.texts, block, why)) return false;
    // With omit_when_empty and no texts, the file ends right after the patch map, and walk_song
    // reads that as an image with no speech field. SpeechField::write stores a size of 0 instead.
    if (!block.empty() || speech == SpeechField::write) {
        append_le_i32(out, static_cast<int32_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    image.insert(image.end(), out.begin(), out.end());
    return true;
}

LoadResult song_image_decode(const uint8_t* image, size_t size, SongEvents& song, std::string* reason) {
    SongModule m;
    // Opening the image with song_open means an image a player would reject fails here with the
    // same result and reason.
    const LoadResult r = song_open(m, image, size, reason);
    if (r != LoadResult::loaded) return r;

    // song is reset so that nothing from an earlier decode remains.
    song = SongEvents{};
    song.time_division = m.time_division;
    song.max_time = m.max_time;
    song.tempo = decode_tempo_track(TempoPlanes(m.global_events, m.global_count));
    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelTracks& t = m.channels[c];
        // Channels without notes stay empty, since an image cannot hold their other tracks.
        if (t.note_count == 0) continue;
        ChannelEvents& ch = song.channels[c];
        ch.notes = decode_track(TrackPlanes(t.notes, t.note_count), kNoteValuePlanes);
        ch.programs = decode_track(TrackPlanes(t.programs, t.program_count), kProgramValuePlanes);
        ch.bends = decode_track(TrackPlanes(t.bends, t.bend_count), kBendValuePlanes);
        for (int j = 0; j < kControllerTracks; ++j)
            ch.controllers[j] = decode_track(TrackPlanes(t.controllers[j], t.controller_count[j]), kControllerValuePlanes);
    }
    // The globals, the patch map and the texts are copied, so song stays valid after image is
    // gone.
    song.globals.assign(m.globals, m.globals + m.globals_size);
    song.patch_map.assign(m.patch_map, m.patch_map + m.patch_map_size);
    // Texts are bounded both by text_count and by the slot count, and null slots are skipped, so
    // song.texts may be shorter than text_count.
    for (int k = 0; k < m.text_count && k < kSongTextSlots; ++k)
        if (m.speech_texts[k]) song.texts.emplace_back(m.speech_texts[k]);
    return LoadResult::loaded;
}

}  // namespace zpm
