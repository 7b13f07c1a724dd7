// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/bank.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

namespace zpm::authoring {

namespace {

// Lowers byte by byte through tolower, with the unsigned char cast keeping bytes above 127
// defined; used for case-insensitive matching of choice and source names.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips leading and trailing whitespace; used on the two halves of a "Group: Name" destination.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Splits p.choices on '|', and a label's position is the byte it stands for: "a|b|c" gives {"a",
// "b", "c"}, so "b" is 1. A string without '|' gives one label, and an empty one gives one empty
// label.
std::vector<std::string> choice_labels(const ParamInfo& p) {
    std::vector<std::string> labels;
    std::string_view rest = p.choices;
    while (true) {
        const size_t bar = rest.find('|');
        labels.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return labels;
}

// Lists the groups in table order, merging only neighbouring entries of the same group, so the
// table must list each group's parameters together or that group would appear twice.
template <size_t N>
std::vector<std::string> groups_of(const std::array<ParamInfo, N>& table) {
    std::vector<std::string> groups;
    for (const ParamInfo& p : table)
        if (groups.empty() || groups.back() != p.group) groups.emplace_back(p.group);
    return groups;
}

// The named parameters of one group as a comma list, for the "known:" part of an error; the
// unnamed byte of a group is left out.
template <size_t N>
std::string names_in_group(const std::array<ParamInfo, N>& table, std::string_view group) {
    std::string s;
    for (const ParamInfo& p : table)
        if (p.group == group && !p.name.empty()) s += (s.empty() ? "" : ", ") + std::string(p.name);
    return s;
}

// A JSON integer as it was written: parsed numbers reach 64 bits, and one
// beyond int must fail a range check instead of wrapping into range.
int64_t json_integer(const Json& v) {
    // Example: 18446744073709551615 is unsigned and above INT64_MAX, so it becomes INT64_MAX and
    // still fails every later range check.
    if (v.is_number_unsigned()) return v.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v.get<uint64_t>());
    return v.get<int64_t>();
}

// An integer within lo..hi, or nullopt for anything else.
std::optional<int> json_int_in(const Json& v, int lo, int hi) {
    // Only JSON integers pass; a float such as 3.0 or a string gives nullopt, as does any value
    // outside lo..hi.
    if (!v.is_number_integer()) return std::nullopt;
    const int64_t x = json_integer(v);
    if (x < lo || x > hi) return std::nullopt;
    return static_cast<int>(x);
}

// A byte the editor's range does not allow but a song may hold (and plays):
// written {"raw": N} so that a bank extracted from any song builds it again.
constexpr const char* kRawKey = "raw";
// Raw only when the object has exactly the one key "raw"; {"raw": 5, "x": 1} is not raw and is
// handled as a group or value object.
bool is_raw(const Json& v) { return v.is_object() && v.size() == 1 && v.contains(kRawKey); }
Json raw_json(int byte) { return Json::object({{kRawKey, byte}}); }

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

// A parameter value: a number, or for a choice one of its labels.
int parse_value(const ParamInfo& p, const Json& v, const std::string& where) {
    const std::string what = where + std::string(p.group) + ": " + std::string(p.name);
    int64_t value;
    if (is_raw(v)) {
        const auto byte = json_int_in(v.at(kRawKey), 0, 255);
        if (!byte) throw BankError(what + " = " + v.dump() + ": a raw value is a byte 0..255");
        return *byte;
    }
    if (v.is_number_integer()) {
        value = json_integer(v);
    } else if (v.is_number()) {
        // An integer too long for 64 bits reaches us as a double: whole, but
        // far outside every range.
        const double d = v.get<double>();
        // A whole double outside the range gets the range message; anything else that is not an
        // integer, such as 1.5, is reported as not a whole number.
        if (std::isfinite(d) && std::trunc(d) == d && (d < p.min || d > p.max))
            throw BankError(what + " = " + v.dump() + " is outside its range " + std::to_string(p.min) + ".." +
                            std::to_string(p.max));
        throw BankError(what + " = " + v.dump() + " is not a whole number");
    } else if (v.is_string() && p.kind == ParamKind::Choice) {
        const std::vector<std::string> labels = choice_labels(p);
        const std::string wanted = lower(v.get<std::string>());
        auto it = std::find_if(labels.begin(), labels.end(), [&](const std::string& l) { return lower(l) == wanted; });
        // The plus-minus polarity may be written in plain ASCII as well.
        if (it == labels.end() && (wanted == "+-" || wanted == "+/-") && labels.size() == 3 && labels[0] == "+")
            it = labels.begin() + 2;
        if (it == labels.end())
            throw BankError(what + ": unknown choice \"" + v.get<std::string>() + "\" (choices: " + join(labels) + ")");
        // The label's index becomes the value and then goes through the same range check as a
        // number, so a label beyond p.max is rejected.
        value = static_cast<int>(it - labels.begin());
    } else {
        throw BankError(what + " must be " + (p.kind == ParamKind::Choice ? "a number or a choice name" : "a number"));
    }
    if (value < p.min || value > p.max)
        throw BankError(what + " = " + v.dump() + " is outside its range " + std::to_string(p.min) + ".." +
                        std::to_string(p.max));
    return static_cast<int>(value);
}

// Reads {"Group": {"Name": value}} objects into bytes, leaving other keys to
// the caller (they are checked by the caller's own list).
template <size_t N>
void parse_groups(const std::array<ParamInfo, N>& table, const Json& obj, uint8_t* bytes, const std::string& where,
                  const std::vector<std::string>& other_keys) {
    // Every key of obj must be a group of the table or one of other_keys; parameters not mentioned
    // keep whatever the caller put into bytes beforehand, such as the defaults.
    const std::vector<std::string> groups = groups_of(table);
    for (const auto& [key, value] : obj.items()) {
        if (std::find(other_keys.begin(), other_keys.end(), key) != other_keys.end()) continue;
        if (std::find(groups.begin(), groups.end(), key) == groups.end()) {
            std::vector<std::string> known = groups;
            known.insert(known.end(), other_keys.begin(), other_keys.end());
            throw BankError(where + "unknown group \"" + key + "\" (known: " + join(known) + ")");
        }
        // The unnamed byte of a group (the editor's flags) is given as a plain number.
        if (!value.is_object() || is_raw(value)) {
            // Structured bindings reach the lambda through init-captures:
            // clang before 16 cannot capture them directly.
            auto it = std::find_if(table.begin(), table.end(),
                                   [&group = key](const ParamInfo& p) { return p.group == group; });
            // it is never the end here, because key matched a group of the table; the value may
            // stand for the group only when the group's first entry is its unnamed byte and the
            // value is an integer or raw.
            if (it->name.empty() && (value.is_number_integer() || is_raw(value))) {
                bytes[it->index] = static_cast<uint8_t>(parse_value(*it, value, where));
                continue;
            }
            throw BankError(where + "group \"" + key + "\" must be an object of parameter names and values");
        }
        // Each name is looked up within its group, and its byte is written at the table's index
        // for that parameter.
        for (const auto& [name, v] : value.items()) {
            auto it = std::find_if(table.begin(), table.end(),
                                   [&group = key, &param = name](const ParamInfo& p) {
                                       return p.group == group && p.name == param;
                                   });
            if (it == table.end())
                throw BankError(where + key + ": unknown parameter \"" + name + "\" (known: " + names_in_group(table, key) + ")");
            bytes[it->index] = static_cast<uint8_t>(parse_value(*it, v, where));
        }
    }
}

// Writes the inverse of parse_groups: skip_index leaves one entry out (the patch's MaxPoly, which
// is written apart), and -1 skips nothing.
template <size_t N>
Json groups_to_json(const std::array<ParamInfo, N>& table, const uint8_t* bytes, int skip_index) {
    Json out = Json::object();
    for (const ParamInfo& p : table) {
        if (p.index == skip_index) continue;
        const int v = bytes[p.index];
        // A choice byte up to p.max is written as its label, a byte outside min..max as {"raw":
        // N}, and anything else as a number; for example 200 for a 0..127 parameter becomes
        // {"raw": 200}, which parse_value reads back as 200.
        const bool label = p.kind == ParamKind::Choice && v <= p.max;
        Json value = label ? Json(choice_labels(p)[v]) : v < p.min || v > p.max ? raw_json(v) : Json(v);
        // The unnamed byte sits directly under its group's key, the same form parse_groups
        // accepts.
        if (p.name.empty())
            out[std::string(p.group)] = value;
        else
            out[std::string(p.group)][std::string(p.name)] = value;
    }
    return out;
}

int parse_program(const Json& v, const std::string& where) {
    const auto program = json_int_in(v, 0, kProgramCount - 1);
    if (!program) throw BankError(where + "program " + v.dump() + " is not a number 0..127");
    return *program;
}

// Takes one value or a list; a string is "A" or "A-B" with A <= B inside 0..kProgramCount-1,
// expanded to every program between. "3-", "-5" and "5-3" all fail: stoi throws on an empty half,
// and a reversed range throws out_of_range, both caught as logic_error. Duplicates are not removed
// here.
std::vector<int> parse_programs(const Json& v, const std::string& where) {
    std::vector<int> programs;
    const Json list = v.is_array() ? v : Json::array({v});
    for (const Json& item : list) {
        if (item.is_string()) {
            const std::string s = item.get<std::string>();
            const size_t dash = s.find('-');
            try {
                size_t used = 0;
                const int a = std::stoi(s.substr(0, dash), &used);
                const int b = dash == std::string::npos ? a : std::stoi(s.substr(dash + 1));
                if (a < 0 || b >= kProgramCount || a > b) throw std::out_of_range(s);
                for (int p = a; p <= b; ++p) programs.push_back(p);
            } catch (const std::logic_error&) {
                throw BankError(where + "program range \"" + s + "\" is not of the form \"A-B\" within 0..127");
            }
        } else {
            programs.push_back(parse_program(item, where));
        }
    }
    return programs;
}

// Runs of three or more consecutive programs, in the order given, become "A-B"; shorter runs stay
// numbers. Example: [0, 1, 2, 5, 6] gives ["0-2", 5, 6].
Json programs_to_json(const std::vector<int>& programs) {
    Json out = Json::array();
    for (size_t i = 0; i < programs.size();) {
        size_t j = i;
        while (j + 1 < programs.size() && programs[j + 1] == programs[j] + 1) ++j;
        if (j > i + 1)
            out.push_back(std::to_string(programs[i]) + "-" + std::to_string(programs[j]));
        else
            for (size_t k = i; k <= j; ++k) out.push_back(programs[k]);
        i = j + 1;
    }
    return out;
}

// A number passes through if it is 0..255, even beyond the named sources; a name is matched
// without regard to case, and its position in kModSourceNames is the source.
int parse_source(const Json& v, const std::string& where) {
    if (v.is_number_integer()) {
        const auto s = json_int_in(v, 0, 255);
        if (!s) throw BankError(where + "modulation source " + v.dump() + " is outside 0..255");
        return *s;
    }
    if (v.is_string()) {
        const std::string wanted = lower(v.get<std::string>());
        for (size_t i = 0; i < kModSourceNames.size(); ++i)
            if (lower(kModSourceNames[i]) == wanted) return static_cast<int>(i);
        std::vector<std::string> names(kModSourceNames.begin(), kModSourceNames.end());
        throw BankError(where + "unknown modulation source \"" + v.get<std::string>() + "\" (sources: " + join(names) + ")");
    }
    throw BankError(where + "a modulation source must be a name or a number");
}

// A number 0..255 is used as it is; "Group: Name" is split at the first colon and trimmed, while
// the two-string array form is not trimmed. Names are matched exactly against kPatchParams, and
// the result is that parameter's index.
int parse_destination(const Json& v, const std::string& where) {
    if (v.is_number_integer()) {
        const auto d = json_int_in(v, 0, 255);
        if (!d) throw BankError(where + "modulation destination " + v.dump() + " is outside 0..255");
        return *d;
    }
    std::string group, name;
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        const size_t colon = s.find(':');
        if (colon == std::string::npos)
            throw BankError(where + "modulation destination \"" + s + "\" must be written \"Group: Name\"");
        group = trim(s.substr(0, colon));
        name = trim(s.substr(colon + 1));
    } else if (v.is_array() && v.size() == 2 && v[0].is_string() && v[1].is_string()) {
        group = v[0].get<std::string>();
        name = v[1].get<std::string>();
    } else {
        throw BankError(where + "a modulation destination must be \"Group: Name\" or a number");
    }
    for (const ParamInfo& p : kPatchParams)
        if (p.group == group && p.name == name) return p.index;
    throw BankError(where + "unknown modulation destination \"" + group + ": " + name + "\"");
}

}  // namespace

// Quotes inside strings are tracked with their escapes, so a bracket within a string, or after \",
// never counts. The depth floors at 0, so stray closers cannot lower it below zero. Line and
// column are 1-based, and the column counts bytes.
Json bank_json_parse(const std::string& text) {
    // The brackets are counted before the parser sees them, outside strings
    // (where a quote may be escaped), so no nesting reaches its recursion.
    int depth = 0, line = 1;
    size_t line_start = 0;
    bool in_string = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                throw BankError("line " + std::to_string(line) + ", column " + std::to_string(i - line_start + 1) +
                                ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        } else if (c == ']' || c == '}') {
            depth = std::max(0, depth - 1);
        }
        if (c == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Json::parse(text);
}

// A choice value within 0..max is shown as its label; anything else, including out-of-range
// choices, is shown as decimal.
std::string param_value_text(const ParamInfo& p, int value) {
    if (p.kind == ParamKind::Choice && value >= 0 && value <= p.max) return choice_labels(p)[value];
    return std::to_string(value);
}

// Sources 0 through kModNote are named from kModSourceNames; any higher byte is shown as decimal.
std::string mod_source_name(int source) {
    if (source >= 0 && source < kModNote) return std::string(kModSourceNames[source]);
    if (source == kModNote) return std::string(kModSourceNames[kModNote]);
    return std::to_string(source);
}

std::string mod_destination_name(int destination) {
    if (destination >= 0 && destination < kPatchParamTotal)
        return std::string(kPatchParams[destination].group) + ": " + std::string(kPatchParams[destination].name);
    return std::to_string(destination);
}

// The encoded form of params and mods; bank_from_song compares these bytes to find programs that
// share a patch.
std::vector<uint8_t> BankPatch::bytes() const { return patch_encode(params, mods); }

// Accepts either a whole document holding "globals" or the bare group object; only in the bare
// form is a "description" key passed over. Groups not given keep kDefaultGlobals.
std::array<uint8_t, kGlobalParamTotal> globals_from_json(const Json& j) {
    std::array<uint8_t, kGlobalParamTotal> g = kDefaultGlobals;
    if (!j.is_object()) throw BankError("globals: must be an object of groups");
    const Json& obj = j.contains("globals") ? j.at("globals") : j;
    if (!obj.is_object()) throw BankError("globals: must be an object of groups");
    parse_groups(kGlobalParams, obj, g.data(), "globals: ", j.contains("globals") ? std::vector<std::string>{} : std::vector<std::string>{"description"});
    return g;
}

Json globals_to_json(const std::array<uint8_t, kGlobalParamTotal>& globals) {
    return groups_to_json(kGlobalParams, globals.data(), -1);
}

// Unknown top-level keys are rejected before anything is read, so a misspelt key is the first
// error reported.
Bank bank_from_json(const Json& j) {
    if (!j.is_object()) throw BankError("a bank must be a JSON object with \"patches\"");
    for (const auto& [key, value] : j.items()) {
        static const std::vector<std::string> keys = {"description", "globals", "patches", "drums", "programs"};
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            throw BankError("unknown key \"" + key + "\" (known: " + join(keys) + ")");
    }
    Bank bank;
    bank.globals = j.contains("globals") ? globals_from_json(j.at("globals")) : kDefaultGlobals;
    if (j.contains("programs")) {
        const Json& n = j.at("programs");
        // program_count is read before any patch, so the "programs" lists below are checked
        // against it whatever the key order.
        const auto count = json_int_in(n, 1, kProgramCount);
        if (!count) throw BankError("\"programs\" must be the number of programs in the patch map, 1..128");
        bank.program_count = *count;
    }
    if (j.contains("drums")) {
        const Json& d = j.at("drums");
        if (!d.is_object() || !d.contains("midi_channel") || !d.contains("program"))
            throw BankError("drums: must be {\"midi_channel\": 1..16, \"program\": 0..127}");
        const Json& ch = d.at("midi_channel");
        const auto channel = json_int_in(ch, 1, 16);
        if (!channel) throw BankError("drums: midi_channel " + ch.dump() + " is not a number 1..16");
        bank.drums = DrumChannel{*channel, parse_program(d.at("program"), "drums: ")};
    }
    if (!j.contains("patches") || !j.at("patches").is_array() || j.at("patches").empty())
        throw BankError("a bank needs a non-empty \"patches\" list");

    // Maps each program to the patch that claimed it, so a program listed by two patches is
    // rejected and program 0 can be checked at the end.
    std::map<int, std::string> owner;
    for (size_t i = 0; i < j.at("patches").size(); ++i) {
        const Json& pj = j.at("patches")[i];
        BankPatch patch;
        // The name is taken before the object check so every message names the patch; without one
        // the patch is called "#" plus its 1-based position.
        patch.name = pj.is_object() && pj.contains("name") && pj.at("name").is_string() ? pj.at("name").get<std::string>()
                                                                                       : "#" + std::to_string(i + 1);
        const std::string where = "patch \"" + patch.name + "\": ";
        if (!pj.is_object()) throw BankError(where + "must be an object");
        if (!pj.contains("programs")) throw BankError(where + "has no \"programs\"");
        patch.programs = parse_programs(pj.at("programs"), where);
        for (int p : patch.programs) {
            if (p >= bank.program_count)
                throw BankError(where + "program " + std::to_string(p) + " is beyond the " +
                                std::to_string(bank.program_count) + " programs of the bank");
            if (owner.count(p)) throw BankError(where + "program " + std::to_string(p) + " already belongs to patch \"" + owner[p] + "\"");
            owner[p] = patch.name;
        }
        patch.params = kDefaultPatch;
        // MaxPoly and Modulation are passed over as groups and read just below: MaxPoly is a bare
        // value, and Modulation is a list.
        parse_groups(kPatchParams, pj, patch.params.data(), where, {"name", "programs", "description", "MaxPoly", "Modulation"});
        if (pj.contains("MaxPoly")) patch.params[kMaxPoly] = static_cast<uint8_t>(parse_value(kPatchParams[kMaxPoly], pj.at("MaxPoly"), where));
        if (pj.contains("Modulation")) {
            const Json& mods = pj.at("Modulation");
            if (!mods.is_array()) throw BankError(where + "\"Modulation\" must be a list");
            if (mods.size() > size_t(kMaxModEntries))
                throw BankError(where + "more than " + std::to_string(kMaxModEntries) + " modulation entries");
            for (size_t k = 0; k < mods.size(); ++k) {
                const Json& m = mods[k];
                const std::string at = where + "modulation " + std::to_string(k + 1) + ": ";
                if (!m.is_object() || !m.contains("source") || !m.contains("destination"))
                    throw BankError(at + "needs \"source\", \"amount\" and \"destination\"");
                for (const auto& [key, value] : m.items())
                    if (key != "source" && key != "amount" && key != "destination")
                        throw BankError(at + "unknown key \"" + key + "\" (known: source, amount, destination)");
                // An entry without "amount" gets 64; a raw amount may be any byte, while a plain
                // one is limited to 0..127.
                int amount = 64;
                if (m.contains("amount")) {
                    const Json& a = m.at("amount");
                    const auto value = is_raw(a) ? json_int_in(a.at(kRawKey), 0, 255) : json_int_in(a, 0, 127);
                    if (!value) throw BankError(at + "amount " + a.dump() + " is outside its range 0..127 (64 is none)");
                    amount = *value;
                }
                patch.mods.push_back({static_cast<uint8_t>(parse_source(m.at("source"), at)), static_cast<uint8_t>(amount),
                                      static_cast<uint8_t>(parse_destination(m.at("destination"), at))});
            }
        }
        bank.patches.push_back(std::move(patch));
    }
    // Program 0 is required because programs without a patch of their own play its patch, both
    // here and in bank_patch_map.
    if (!owner.count(0)) throw BankError("no patch holds program 0, which programs without a patch of their own play");
    return bank;
}

Json bank_to_json(const Bank& bank) {
    Json j = Json::object();
    if (bank.drums) j["drums"] = {{"midi_channel", bank.drums->midi_channel}, {"program", bank.drums->program}};
    // "programs" is written only when the bank holds fewer than kProgramCount, and bank_from_json
    // defaults it otherwise.
    if (bank.program_count != kProgramCount) j["programs"] = bank.program_count;
    j["globals"] = globals_to_json(bank.globals);
    j["patches"] = Json::array();
    for (const BankPatch& p : bank.patches) {
        Json pj = Json::object();
        pj["name"] = p.name;
        pj["programs"] = programs_to_json(p.programs);
        const Json groups = groups_to_json(kPatchParams, p.params.data(), kMaxPoly);
        for (const auto& [k, v] : groups.items()) pj[k] = v;
        const ParamInfo& poly = kPatchParams[kMaxPoly];
        // Kept out of the groups by skip_index and written at the patch's top level, as {"raw": N}
        // when outside its range, matching what bank_from_json reads.
        pj["MaxPoly"] = p.params[kMaxPoly] < poly.min || p.params[kMaxPoly] > poly.max ? raw_json(p.params[kMaxPoly]) : Json(p.params[kMaxPoly]);
        Json mods = Json::array();
        for (const ModEntry& m : p.mods) {
            Json mj = Json::object();
            // Sources, amounts and destinations fall back to numbers or the raw form past their
            // named ranges, so bank_from_json reads every byte back unchanged.
            mj["source"] = m.source <= kModNote ? Json(mod_source_name(m.source)) : Json(m.source);
            mj["amount"] = m.amount <= 127 ? Json(m.amount) : raw_json(m.amount);
            mj["destination"] = m.destination < kPatchParamTotal ? Json(mod_destination_name(m.destination)) : Json(m.destination);
            mods.push_back(mj);
        }
        pj["Modulation"] = mods;
        j["patches"].push_back(pj);
    }
    return j;
}

std::vector<uint8_t> bank_patch_map(const Bank& bank) {
    // -1 marks a program with no patch; a program at or beyond program_count is ignored, and a
    // program listed twice goes to the later patch.
    std::vector<int> patch_of(bank.program_count, -1);
    for (size_t i = 0; i < bank.patches.size(); ++i)
        for (int p : bank.patches[i].programs)
            if (p < bank.program_count) patch_of[p] = static_cast<int>(i);
    if (patch_of[0] < 0) throw BankError("no patch holds program 0");
    // Every program gets its own copy: players estimate a patch's size from
    // the distance to the next program's patch.
    std::vector<std::vector<uint8_t>> patches;
    for (int p = 0; p < bank.program_count; ++p)
        patches.push_back(bank.patches[patch_of[p] < 0 ? patch_of[0] : patch_of[p]].bytes());
    return patch_map_encode(patches);
}

std::vector<MapEntry> patch_map_entries(const std::vector<uint8_t>& map) {
    // The first four bytes must exist because the number of programs is read from the first
    // offset.
    if (map.size() < 4) throw BankError("the patch map holds no offset table");
    // As the player reads it: a first offset below 4 still holds program 0,
    // and programs beyond 127 cannot be selected.
    const uint32_t count = patch_map_reachable(zpm::patch_map_entries(map.data()));
    // The table of count four-byte offsets must fit inside the map before any program's patch is
    // located.
    if (size_t(count) * 4 > map.size()) throw BankError("the patch map's offset table runs past its end");
    std::vector<MapEntry> entries;
    for (uint32_t p = 0; p < count; ++p) {
        PatchSpan span;
        switch (patch_map_find(map.data(), map.size(), p, kPatchParamTotal, span)) {
        case PatchFault::none: break;
        case PatchFault::table:
        case PatchFault::patch:
            throw BankError("the patch of program " + std::to_string(p) + " lies outside the patch map");
        case PatchFault::entries:
            throw BankError("the modulation entries of program " + std::to_string(p) + " run past the patch map");
        }
        // Each entry keeps the patch's offset and a copy of its span.size bytes.
        const auto first = map.begin() + static_cast<std::ptrdiff_t>(span.offset);
        entries.push_back({static_cast<uint32_t>(span.offset),
                           std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(span.size))});
    }
    return entries;
}

Bank bank_from_song(const std::vector<uint8_t>& globals, const std::vector<uint8_t>& patch_map, std::string* note) {
    Bank bank;
    bank.globals = kDefaultGlobals;
    // A shorter global block leaves the remaining bytes at their defaults, and a longer one is cut
    // to the bank's size.
    std::copy_n(globals.begin(), std::min(globals.size(), bank.globals.size()), bank.globals.begin());
    const std::vector<MapEntry> entries = patch_map_entries(patch_map);
    bank.program_count = static_cast<int>(entries.size());
    for (size_t p = 0; p < entries.size(); ++p) {
        const std::vector<uint8_t>& b = entries[p].bytes;
        // Programs with byte-identical patches share one BankPatch, named after the first program
        // holding it, so a map that repeats a patch becomes one patch with several programs.
        auto same = std::find_if(bank.patches.begin(), bank.patches.end(), [&](const BankPatch& x) { return x.bytes() == b; });
        if (same != bank.patches.end()) {
            same->programs.push_back(static_cast<int>(p));
            continue;
        }
        BankPatch patch;
        patch.name = "Program " + std::to_string(p);
        patch.programs = {static_cast<int>(p)};
        // The first kPatchParamTotal bytes are the parameters; the modulation entries follow,
        // their number read from the patch bytes.
        std::copy_n(b.begin(), kPatchParamTotal, patch.params.begin());
        for (int k = 0; k < patch_mod_count(b.data()); ++k) patch.mods.push_back(patch_mod_entry(b.data(), k));
        bank.patches.push_back(std::move(patch));
    }
    if (note) {
        note->clear();
        if (globals.size() != kGlobalParamTotal)
            *note = "the song's global block has " + std::to_string(globals.size()) + " bytes; the bank holds " +
                    std::to_string(kGlobalParamTotal);
        // The bank is built back into a map and compared; a song whose programs point at one
        // shared patch differs, for example, because a build gives every program its own copy.
        if (bank_patch_map(bank) != patch_map)
            *note += std::string(note->empty() ? "" : "; ") +
                     "the song's patch map is laid out differently; a build with this bank writes an equivalent map, not the same bytes";
    }
    return bank;
}

}  // namespace zpm::authoring
