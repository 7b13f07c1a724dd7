// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/song_module.h"

#include <cstring>

#include "format/module_version.h"
#include "format/patch_layout.h"
#include "format/patch_map.h"
#include "format/song_walk.h"
#include "format/speech_block.h"

namespace zpm {

// Each enumerator gets its own name; the return after the switch covers a value outside the
// enumeration.
const char* load_result_name(LoadResult r) {
    switch (r) {
    case LoadResult::loaded: return "loaded";
    case LoadResult::not_loaded: return "not_loaded";
    case LoadResult::load_fault: return "load_fault";
    }
    return "load_fault";
}

namespace {

// reason is optional, and the text is moved into it only when it is given.
LoadResult fail(std::string* reason, LoadResult r, std::string text) {
    if (reason) *reason = std::move(text);
    return r;
}

}  // namespace

LoadResult song_open(SongModule& m, const uint8_t* image, size_t size, std::string* reason) {
    const LoadResult fault = LoadResult::load_fault;
    // Zeroing first leaves every field the walk does not fill at zero or null: the tracks of a
    // channel without notes, and the speech block when it is absent or not played.
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    SongWalk w;
    std::string why;
    // A walk over the player's limits becomes not_loaded, while a damaged image becomes
    // load_fault.
    switch (walk_song(image, size, kPlayerWalkLimits, w, &why)) {
    case WalkEnd::complete: break;
    case WalkEnd::over_limit: return fail(reason, LoadResult::not_loaded, why);
    case WalkEnd::damaged: return fail(reason, fault, why);
    }

    m.time_division = w.time_division;
    // The product is computed in unsigned arithmetic so it is defined for any header value; 480
    // ticks give 4800000.
    m.tick_divisor = static_cast<int32_t>(static_cast<uint32_t>(w.time_division) * 10000u);
    m.max_time = w.max_time;
    m.global_count = w.tempo.count;
    m.global_events = image + w.tempo.offset;
    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelSpans& s = w.channels[c];
        ChannelTracks& t = m.channels[c];
        t.note_count = s.notes.count;
        // Channels without notes keep the null pointers and zero counts from the memset.
        if (t.note_count == 0) continue;
        t.notes = image + s.notes.offset;
        t.program_count = s.programs.count;
        t.programs = image + s.programs.offset;
        t.bend_count = s.bends.count;
        t.bends = image + s.bends.offset;
        for (int j = 0; j < kControllerTracks; ++j) {
            t.controller_count[j] = s.controllers[j].count;
            t.controllers[j] = image + s.controllers[j].offset;
        }
    }
    m.globals_size = static_cast<int32_t>(w.globals_size);
    m.globals = image + w.globals;
    m.patch_map_size = static_cast<int32_t>(w.patch_map_size);
    m.patch_map = image + w.patch_map;
    // The speech block is kept only when the size field exists and speech_block_played accepts the
    // size; otherwise speech_size stays 0.
    if (w.speech_field && speech_block_played(w.speech_size)) {
        m.speech_size = w.speech_size;
        m.speech_block = image + w.speech_block;
    }
    // Texts are read from the walk's positions, and a failure to read them is a load fault.
    if (!speech_texts_read(image, size, w, m.text_count, m.speech_texts, why)) return fail(reason, fault, why);

    // What the synthesizer will read later must lie inside the file too.
    if (m.globals_size < kGlobalParamCount)
        return fail(reason, fault,
                    "global parameter block of " + std::to_string(m.globals_size) +
                        " bytes is shorter than the 22 the synthesizer reads");
    // This proves the patch map to the unchecked reads that patch_table_decode and the synthesizer
    // make later.
    if (!patch_map_playable(m.patch_map, size_t(m.patch_map_size), why)) return fail(reason, fault, why);

    // A module written by an older synthesizer walks like a current one but
    // its patches have another layout: fault, so that it gets converted.
    if (detect_module_version(image, size) > 0)
        return fail(reason, fault, "the module was written by an older synthesizer version");
    return LoadResult::loaded;
}

}  // namespace zpm
