#include "support/song_builder.h"

#include <algorithm>
#include <stdexcept>

#include "format/patch_layout.h"

namespace zpm::test {

void put_i32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

std::vector<uint8_t> PatchSpec::bytes() const {
    std::vector<uint8_t> out(params.begin(), params.end());
    out.push_back(static_cast<uint8_t>(mods.size()));
    for (const auto& m : mods) out.insert(out.end(), m.begin(), m.end());
    return out;
}

PatchSpec default_patch() {
    PatchSpec p;
    std::copy(kDefaultPatch.begin(), kDefaultPatch.end(), p.params.begin());
    return p;
}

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

SongBuilder& SongBuilder::time_division(int32_t t) { time_division_ = t; return *this; }
SongBuilder& SongBuilder::max_time(int32_t t) { max_time_ = t; return *this; }

SongBuilder& SongBuilder::tempo(int32_t tick, int32_t us) {
    std::vector<uint8_t> v;
    put_i32(v, us);
    tempo_.push_back({tick, v});
    return *this;
}
SongBuilder& SongBuilder::note(int ch, int32_t tick, uint8_t n, uint8_t vel) {
    channels_[ch].notes.push_back({tick, {n, vel}});
    return *this;
}
SongBuilder& SongBuilder::program(int ch, int32_t tick, uint8_t p) {
    channels_[ch].programs.push_back({tick, {p}});
    return *this;
}
SongBuilder& SongBuilder::controller(int ch, int32_t tick, int c, uint8_t v) {
    channels_[ch].controllers[c - 1].push_back({tick, {v}});
    return *this;
}
SongBuilder& SongBuilder::bend(int ch, int32_t tick, uint8_t a, uint8_t b) {
    channels_[ch].bends.push_back({tick, {a, b}});
    return *this;
}
SongBuilder& SongBuilder::globals(std::vector<uint8_t> g) { globals_ = std::move(g); return *this; }
SongBuilder& SongBuilder::patch(int program, const PatchSpec& p) {
    if (static_cast<int>(patches_.size()) <= program) patches_.resize(program + 1, default_patch());
    patches_[program] = p;
    return *this;
}
SongBuilder& SongBuilder::text(std::string t) { texts_.push_back(std::move(t)); return *this; }
SongBuilder& SongBuilder::omit_speech_field(bool omit) { omit_speech_ = omit; return *this; }

std::vector<uint8_t> SongBuilder::build() const {
    std::vector<uint8_t> out;
    int32_t last_tick = 0;
    auto note_last = [&](const std::vector<Event>& ev) {
        for (const Event& e : ev) last_tick = std::max(last_tick, e.tick);
    };
    for (const Channel& c : channels_) {
        note_last(c.notes); note_last(c.programs); note_last(c.bends);
        for (const auto& k : c.controllers) note_last(k);
    }
    note_last(tempo_);

    // Planar encoding of one track: time planes, then value planes; channel
    // tracks store each value as the difference to the previous one.
    auto encode = [&](std::vector<Event> ev, int planes, bool delta, bool absolute_i32) {
        std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
        int32_t prev = 0;
        std::vector<uint8_t> time[3];
        for (const Event& e : ev) {
            const int32_t d = e.tick - prev;
            if (d < 0 || d > 0xFFFFFF) throw std::runtime_error("delta time out of range");
            for (int k = 0; k < 3; ++k) time[k].push_back(static_cast<uint8_t>(d >> (8 * k)));
            prev = e.tick;
        }
        for (auto& t : time) out.insert(out.end(), t.begin(), t.end());
        if (absolute_i32) {
            for (const Event& e : ev) out.insert(out.end(), e.values.begin(), e.values.end());
            return;
        }
        for (int k = 0; k < planes; ++k) {
            uint8_t last = 0;
            for (const Event& e : ev) {
                const uint8_t v = e.values[k];
                out.push_back(delta ? static_cast<uint8_t>(v - last) : v);
                last = v;
            }
        }
    };

    put_i32(out, time_division_);
    put_i32(out, max_time_ < 0 ? last_tick : max_time_);
    put_i32(out, static_cast<int32_t>(tempo_.size()));
    {
        // Tempo: 3 time planes, int32 values in a row, 3 time-signature planes.
        std::vector<Event> ev = tempo_;
        std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
        encode(ev, 0, false, true);
        for (int k = 0; k < 3; ++k)
            for (size_t i = 0; i < ev.size(); ++i) out.push_back(k == 0 ? 4 : (k == 1 ? 2 : 24));
    }
    for (const Channel& c : channels_) {
        put_i32(out, static_cast<int32_t>(c.notes.size()));
        if (c.notes.empty()) continue;
        encode(c.notes, 2, true, false);
        put_i32(out, static_cast<int32_t>(c.programs.size()));
        encode(c.programs, 1, true, false);
        put_i32(out, static_cast<int32_t>(c.bends.size()));
        encode(c.bends, 2, true, false);
        for (const auto& k : c.controllers) {
            put_i32(out, static_cast<int32_t>(k.size()));
            encode(k, 1, true, false);
        }
    }
    const std::vector<uint8_t> g = globals_.empty() ? neutral_globals() : globals_;
    put_i32(out, static_cast<int32_t>(g.size()));
    out.insert(out.end(), g.begin(), g.end());

    std::vector<PatchSpec> patches = patches_;
    if (patches.empty()) patches.push_back(simple_patch());
    std::vector<uint8_t> map;
    const size_t table = 4 * patches.size();
    std::vector<uint8_t> body;
    for (const PatchSpec& p : patches) {
        put_i32(map, static_cast<int32_t>(table + body.size()));
        const auto b = p.bytes();
        body.insert(body.end(), b.begin(), b.end());
    }
    map.insert(map.end(), body.begin(), body.end());
    put_i32(out, static_cast<int32_t>(map.size()));
    out.insert(out.end(), map.begin(), map.end());

    if (omit_speech_) return out;
    if (texts_.empty()) {
        put_i32(out, 0);
        return out;
    }
    std::vector<uint8_t> block;
    put_i32(block, static_cast<int32_t>(texts_.size()));
    size_t offset = 4 + 4 * texts_.size();
    for (const std::string& t : texts_) {
        put_i32(block, static_cast<int32_t>(offset));
        offset += t.size() + 1;
    }
    for (const std::string& t : texts_) {
        block.insert(block.end(), t.begin(), t.end());
        block.push_back(0);
    }
    put_i32(out, static_cast<int32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> one_note_song(int32_t length_ticks, uint8_t note) {
    return SongBuilder().note(0, 0, note, 100).note(0, length_ticks, note, 0).build();
}

}  // namespace zpm::test
