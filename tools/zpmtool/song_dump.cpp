// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/song_dump.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace zpm::authoring {

namespace {

// Formats v with the given number of decimals, e.g. fixed(120, 2) gives "120.00".
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Beats per minute from microseconds per quarter: 500000 gives 60e6 / 500000 = 120. A zero or
// negative tempo shows as 0 rather than dividing by zero.
double bpm_of(int32_t us_per_quarter) { return us_per_quarter > 0 ? 60e6 / us_per_quarter : 0.0; }

// Wraps s in double quotes, puts a backslash before each " and \, and writes every byte outside
// 32..126 as \xNN, so a two-byte UTF-8 letter shows as two escapes and the text stays on one line.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 32 || c > 126) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One channel's events in the order a player sends them on a tick: program,
// controllers 1..7, bend, notes.
struct Line {
    int64_t tick;
    // Rank among events on the same tick: 0 program, 1..7 controllers 1..7, 8 bend, 9 notes.
    int order;
    std::string text;
};

// Gathers every track of the channel into lines, then sorts by tick and rank. The sort is stable,
// so events of one track on one tick keep their stored order, e.g. a release before a new strike
// of the same note.
std::vector<Line> channel_lines(const ChannelEvents& ch) {
    std::vector<Line> lines;
    for (const TrackEvent& e : ch.programs) lines.push_back({e.tick, 0, "program " + std::to_string(e.value1)});
    for (int j = 0; j < kControllerTracks; ++j)
        for (const TrackEvent& e : ch.controllers[j])
            lines.push_back({e.tick, 1 + j, "controller " + std::to_string(j + 1) + " = " + std::to_string(e.value1)});
    for (const TrackEvent& e : ch.bends)
        lines.push_back({e.tick, 8,
                         "pitch bend " + std::to_string(e.value1) + " " + std::to_string(e.value2) + " (" +
                             std::to_string((e.value2 & 0x7F) * 128 + (e.value1 & 0x7F) - 8192) + ")"});
    for (const TrackEvent& e : ch.notes)
        lines.push_back({e.tick, 9,
                         e.value2 ? "note " + std::to_string(e.value1) + " velocity " + std::to_string(e.value2)
                                  : "note " + std::to_string(e.value1) + " release"});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    return lines;
}

// Prints the entries in table order and opens an indented line headed by the group name whenever
// an entry's group differs from the previous one's. It stops at the first entry whose index is not
// below size, so a short byte array prints only the entries before that one.
template <size_t N>
void groups_text(std::ostringstream& out, const std::array<ParamInfo, N>& table, const uint8_t* bytes, size_t size,
                 const std::string& indent) {
    std::string group;
    for (const ParamInfo& p : table) {
        if (static_cast<size_t>(p.index) >= size) break;
        if (p.group != group) {
            if (!group.empty()) out << "\n";
            group = p.group;
            out << indent << group << ":";
        }
        out << " " << (p.name.empty() ? std::string("flags") : std::string(p.name)) << " "
            << param_value_text(p, bytes[p.index]) << ";";
    }
    if (!group.empty()) out << "\n";
}

std::string factor_text(int amount) {
    const double f = (amount - 64) / 64.0;
    return (f >= 0 ? "+" : "") + fixed(f, 3);
}

}  // namespace

// Human-readable dump covering timing, the tempo map, each channel that has notes with its merged
// event lines, globals, the patch map and texts. A patch map that cannot be split is reported
// inside the dump instead of ending it.
std::string song_dump_text(const Song& song) {
    std::ostringstream out;
    int64_t last_tick = 0;
    for (const ChannelEvents& ch : song.channels)
        for (const Line& l : channel_lines(ch)) last_tick = std::max(last_tick, l.tick);
    out << "time division: " << song.time_division << " ticks per quarter note\n";
    out << "max time: tick " << song.max_time << " (" << fixed(song_seconds_at(song, song.max_time), 2) << " s)\n";

    out << "tempo map: " << song.tempo.size() << " events\n";
    for (const TempoEvent& t : song.tempo)
        out << "  tick " << t.tick << ": " << t.us_per_quarter << " us per quarter (" << fixed(bpm_of(t.us_per_quarter), 2)
            << " bpm), time signature " << int(t.numerator) << "/" << (1 << std::min<int>(t.denominator, 16)) << " ["
            << int(t.numerator) << " " << int(t.denominator) << " " << int(t.third) << "]\n";

    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelEvents& ch = song.channels[c];
        if (ch.notes.empty()) continue;
        out << "channel " << c << ": " << ch.notes_struck() << " notes (" << ch.notes.size() << " note events), "
            << ch.programs.size() << " programs, "
            << ch.bends.size() << " pitch bends";
        for (int j = 0; j < kControllerTracks; ++j)
            if (!ch.controllers[j].empty()) out << ", " << ch.controllers[j].size() << " x controller " << j + 1;
        out << "\n";
        for (const Line& l : channel_lines(ch)) out << "  tick " << l.tick << ": " << l.text << "\n";
    }

    out << "globals: " << song.globals.size() << " bytes\n";
    groups_text(out, kGlobalParams, song.globals.data(), song.globals.size(), "  ");

    out << "patch map: " << song.patch_map.size() << " bytes\n";
    // patch_map_entries throws BankError for a map it cannot split; the error becomes one line and
    // the speech texts are still printed.
    try {
        const std::vector<MapEntry> entries = patch_map_entries(song.patch_map);
        for (size_t p = 0; p < entries.size(); ++p) {
            const std::vector<uint8_t>& b = entries[p].bytes;
            out << "  program " << p << " (offset " << entries[p].offset << ")";
            // A program whose bytes equal an earlier program's is printed as a reference to the
            // first such program, e.g. programs 3 and 5 with equal bytes give "same as program 3"
            // for 5.
            auto same = std::find_if(entries.begin(), entries.begin() + static_cast<long>(p),
                                     [&](const MapEntry& e) { return e.bytes == b; });
            if (same != entries.begin() + static_cast<long>(p)) {
                out << ": same as program " << (same - entries.begin()) << "\n";
                continue;
            }
            out << ":\n";
            groups_text(out, kPatchParams, b.data(), kPatchParamTotal, "    ");
            const int n = patch_mod_count(b.data());
            for (int k = 0; k < n; ++k) {
                const ModEntry m = patch_mod_entry(b.data(), k);
                out << "    modulation " << k + 1 << ": " << mod_source_name(m.source) << " -> "
                    << mod_destination_name(m.destination) << ", amount " << int(m.amount) << " ("
                    << factor_text(m.amount) << ")\n";
            }
        }
    } catch (const BankError& e) {
        out << "  unreadable: " << e.what() << "\n";
    }

    out << "speech texts: " << song.texts.size() << "\n";
    for (size_t k = 0; k < song.texts.size(); ++k) out << "  " << k << ": " << quoted(song.texts[k]) << "\n";
    return out.str();
}

// The text dump's content as a JSON object, with raw tick and value arrays instead of text lines
// and patches laid out by bank_to_json.
Json song_dump_json(const Song& song) {
    Json j = Json::object();
    j["time_division"] = song.time_division;
    j["max_time"] = song.max_time;
    j["seconds"] = song_seconds_at(song, song.max_time);
    j["tempo"] = Json::array();
    for (const TempoEvent& t : song.tempo)
        j["tempo"].push_back({{"tick", t.tick},
                              {"us_per_quarter", t.us_per_quarter},
                              {"time_signature", {t.numerator, t.denominator, t.third}}});
    j["channels"] = Json::array();
    // Each event becomes [tick, value1], or [tick, value1, value2] when values is 2 (notes and
    // bends).
    auto events = [](const std::vector<TrackEvent>& v, int values) {
        Json a = Json::array();
        for (const TrackEvent& e : v) {
            Json x = Json::array({e.tick, e.value1});
            if (values == 2) x.push_back(e.value2);
            a.push_back(x);
        }
        return a;
    };
    for (int c = 0; c < kSongChannels; ++c) {
        const ChannelEvents& ch = song.channels[c];
        if (ch.notes.empty()) continue;
        Json cj = Json::object();
        cj["channel"] = c;
        cj["notes_struck"] = ch.notes_struck();
        cj["notes"] = events(ch.notes, 2);
        cj["programs"] = events(ch.programs, 1);
        cj["bends"] = events(ch.bends, 2);
        cj["controllers"] = Json::object();
        for (int j2 = 0; j2 < kControllerTracks; ++j2)
            if (!ch.controllers[j2].empty()) cj["controllers"][std::to_string(j2 + 1)] = events(ch.controllers[j2], 1);
        j["channels"].push_back(cj);
    }
    // globals_to_json takes a full array: a shorter globals block is filled from kDefaultGlobals
    // and a longer one is cut to kGlobalParamTotal, while globals_size keeps the real length.
    std::array<uint8_t, kGlobalParamTotal> g = kDefaultGlobals;
    std::copy_n(song.globals.begin(), std::min(song.globals.size(), g.size()), g.begin());
    j["globals_size"] = song.globals.size();
    j["globals"] = globals_to_json(g);
    j["patch_map_size"] = song.patch_map.size();
    j["patches"] = Json::array();
    try {
        const std::vector<MapEntry> entries = patch_map_entries(song.patch_map);
        for (size_t p = 0; p < entries.size(); ++p) {
            const std::vector<uint8_t>& b = entries[p].bytes;
            Json pj = Json::object();
            pj["program"] = p;
            pj["offset"] = entries[p].offset;
            auto same = std::find_if(entries.begin(), entries.begin() + static_cast<long>(p),
                                     [&](const MapEntry& e) { return e.bytes == b; });
            if (same != entries.begin() + static_cast<long>(p)) {
                pj["same_as"] = same - entries.begin();
            } else {
                // Wraps the program's bytes in a one-patch bank so that bank_to_json lays out its
                // parameters and modulations as it does for a bank. Every key of that patch except
                // name and programs is copied, since "program" already identifies it.
                Bank one;
                BankPatch patch;
                std::copy_n(b.begin(), kPatchParamTotal, patch.params.begin());
                for (int k = 0; k < patch_mod_count(b.data()); ++k) patch.mods.push_back(patch_mod_entry(b.data(), k));
                patch.programs = {static_cast<int>(p)};
                patch.name = "Program " + std::to_string(p);
                one.patches.push_back(patch);
                one.globals = kDefaultGlobals;
                Json full = bank_to_json(one)["patches"][0];
                for (auto& [k, v] : full.items())
                    if (k != "name" && k != "programs") pj[k] = v;
            }
            j["patches"].push_back(pj);
        }
    } catch (const BankError& e) {
        // The error text is kept under patch_map_error, and the texts are still written.
        j["patch_map_error"] = e.what();
    }
    j["texts"] = song.texts;
    return j;
}

}  // namespace zpm::authoring
