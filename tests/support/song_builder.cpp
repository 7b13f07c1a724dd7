// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "support/song_builder.h"

#include <algorithm>
#include <stdexcept>

#include "format/bytes.h"
#include "format/patch_layout.h"
#include "format/patch_map.h"
#include "format/song_image.h"

namespace zpm::test {

// Tempo events reuse this to keep their microseconds as four bytes in an Event's values, which
// build reads back with read_le32.
void put_i32(std::vector<uint8_t>& out, int32_t v) { append_le_i32(out, v); }

// Each modulation triple becomes one ModEntry with its three bytes in the same order, and the
// entries stay in the order they were added.
std::vector<uint8_t> PatchSpec::bytes() const {
    std::vector<ModEntry> entries;
    for (const auto& m : mods) entries.push_back({m[0], m[1], m[2]});
    return patch_encode(params, entries);
}

// Copies kDefaultPatch into params from index 0, and mods stay empty.
PatchSpec default_patch() {
    PatchSpec p;
    std::copy(kDefaultPatch.begin(), kDefaultPatch.end(), p.params.begin());
    return p;
}

// Starts from the default patch, so any parameter not set below keeps its default value.
PatchSpec simple_patch() {
    PatchSpec p = default_patch();
    auto& b = p.params;
    b[kPanning] = 64;           // centre
    b[kOsc1Mode] = 1; b[kOsc1Color] = 64; b[kOsc1Volume] = 100;   // Osc 1 triangle
    b[kOsc2Mode] = 0; b[kOsc3Mode] = 0;
    b[kVcf1Mode] = 0; b[kVcf2Mode] = 0;   // filters off
    b[kVoiceDistMode] = 0;
    b[kAmpEgAttack] = 0; b[kAmpEgDecay] = 40; b[kAmpEgSustain] = 127; b[kAmpEgSusTime] = 64;
    b[kAmpEgRelease] = 40; b[kAmpEgAmplify] = 127;
    b[kChanVol] = 127;
    b[kAuxARecv] = b[kAuxBRecv] = b[kAuxASend] = b[kAuxBSend] = 0;
    b[kReverbSend] = 0; b[kDelaySend] = 0;
    b[kBoost] = 0;
    b[kChanDistMode] = 0;
    b[kChorusAmount] = 64;      // chorus wet 0
    b[kCompMode] = 0;
    b[kMaxPoly] = 8;
    return p;
}

// Starts from kDefaultGlobals and overwrites only the six bytes below.
std::vector<uint8_t> neutral_globals() {
    std::vector<uint8_t> g(kDefaultGlobals.begin(), kDefaultGlobals.end());
    g[kReverbVolume] = 0;
    g[kReverbHighCut] = 0;     // no reverb at all
    g[kDelayVolume] = 64;      // stereo delay silent
    g[kPostLowCut] = 0;
    g[kPostHighCut] = 127;     // open
    g[kSumCompMode] = 0;       // off
    return g;
}

// Every setter returns *this so that calls chain, as one_note_song does.
SongBuilder& SongBuilder::time_division(int32_t t) { time_division_ = t; return *this; }
SongBuilder& SongBuilder::max_time(int32_t t) { max_time_ = t; return *this; }

// The tempo is held as four bytes in the same Event form as channel events, so build can find the
// last tick and sort tempo events the same way.
SongBuilder& SongBuilder::tempo(int32_t tick, int32_t us) {
    std::vector<uint8_t> v;
    put_i32(v, us);
    tempo_.push_back({tick, v});
    return *this;
}
// Events are only appended here, with values {note, velocity}; sorting by tick happens in build.
SongBuilder& SongBuilder::note(int ch, int32_t tick, uint8_t n, uint8_t vel) {
    channels_[ch].notes.push_back({tick, {n, vel}});
    return *this;
}
SongBuilder& SongBuilder::program(int ch, int32_t tick, uint8_t p) {
    channels_[ch].programs.push_back({tick, {p}});
    return *this;
}
// Controller numbers are 1-based and stored at c - 1, so controller 7 goes into controllers[6] and
// controller 0 or 8 throws.
SongBuilder& SongBuilder::controller(int ch, int32_t tick, int c, uint8_t v) {
    if (c < 1 || c > kControllerTracks) throw std::invalid_argument("the format keeps controllers 1..7 only");
    channels_[ch].controllers[c - 1].push_back({tick, {v}});
    return *this;
}
SongBuilder& SongBuilder::bend(int ch, int32_t tick, uint8_t a, uint8_t b) {
    channels_[ch].bends.push_back({tick, {a, b}});
    return *this;
}
SongBuilder& SongBuilder::globals(std::vector<uint8_t> g) { globals_ = std::move(g); return *this; }
// Grows the list so that index program exists and fills the gap with default patches: patch(3, p)
// on an empty builder gives three default patches and then p. A later lower program number only
// overwrites its slot.
SongBuilder& SongBuilder::patch(int program, const PatchSpec& p) {
    if (static_cast<int>(patches_.size()) <= program) patches_.resize(program + 1, default_patch());
    patches_[program] = p;
    return *this;
}
// Texts go into the image in the order they were added.
SongBuilder& SongBuilder::text(std::string t) { texts_.push_back(std::move(t)); return *this; }
SongBuilder& SongBuilder::omit_speech_field(bool omit) { omit_speech_ = omit; return *this; }

// Turns the collected events into a SongEvents, substitutes defaults for unset globals and
// patches, and encodes the result, throwing with the encoder's reason if that fails.
std::vector<uint8_t> SongBuilder::build() const {
    // Starts at 0, so a builder with no events gets a max_time of 0 unless one was set.
    int32_t last_tick = 0;
    auto note_last = [&](const std::vector<Event>& ev) {
        for (const Event& e : ev) last_tick = std::max(last_tick, e.tick);
    };
    for (const Channel& c : channels_) {
        note_last(c.notes); note_last(c.programs); note_last(c.bends);
        for (const auto& k : c.controllers) note_last(k);
    }
    // Tempo events count too, so a tempo change after the last note extends the song.
    note_last(tempo_);

    // Events are given in any order; a track holds them by tick, those of
    // one tick in the order given.
    auto sorted = [](std::vector<Event> ev) {
        // A stable sort keeps same-tick events in the order given, e.g. a release and a new
        // note-on both at tick 480.
        std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
        return ev;
    };
    // One-byte events such as programs and controllers get 0 as their second value.
    auto track = [&](const std::vector<Event>& given) {
        std::vector<TrackEvent> events;
        for (const Event& e : sorted(given))
            events.push_back({e.tick, e.values[0], e.values.size() > 1 ? e.values[1] : uint8_t{0}});
        return events;
    };

    SongEvents song;
    song.time_division = time_division_;
    // Any negative max_time, not only the default -1, falls back to the last event's tick.
    song.max_time = max_time_ < 0 ? last_tick : max_time_;
    for (const Event& e : sorted(tempo_))
        song.tempo.push_back({e.tick, static_cast<int32_t>(read_le32(e.values.data())), 4, 2, 24});
    for (int c = 0; c < kSongChannels; ++c) {
        const Channel& from = channels_[c];
        ChannelEvents& to = song.channels[c];
        to.notes = track(from.notes);
        to.programs = track(from.programs);
        to.bends = track(from.bends);
        for (int j = 0; j < kControllerTracks; ++j) to.controllers[j] = track(from.controllers[j]);
    }
    // An empty vector passed to globals() also falls back to the neutral globals.
    song.globals = globals_.empty() ? neutral_globals() : globals_;
    std::vector<PatchSpec> patches = patches_;
    // With no patch set, the map holds a single simple patch, so program 0 is audible.
    if (patches.empty()) patches.push_back(simple_patch());
    std::vector<std::vector<uint8_t>> bytes;
    for (const PatchSpec& p : patches) bytes.push_back(p.bytes());
    song.patch_map = patch_map_encode(bytes);
    song.texts = texts_;

    std::vector<uint8_t> out;
    std::string why;
    // song_image_encode reports failure by returning false with its reason in why.
    if (!song_image_encode(song, out, why, omit_speech_ ? SpeechField::omit_when_empty : SpeechField::write))
        throw std::runtime_error(why);
    return out;
}

std::vector<uint8_t> one_note_song(int32_t length_ticks, uint8_t note) {
    // A note-on at tick 0 and its velocity-0 release at length_ticks; the release is the last
    // event, so it also sets max_time. With the defaults that is 960 ticks, two quarters at 480
    // ticks per quarter.
    return SongBuilder().note(0, 0, note, 100).note(0, length_ticks, note, 0).build();
}

}  // namespace zpm::test
