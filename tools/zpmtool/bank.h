// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Sound banks as JSON files: patches with their parameters by group and name
// (the names of the patch table), modulation entries by source and
// destination names, and the global effect parameters. A bank turns into the
// patch map and global block of a song, and a song's can be turned back
// into a bank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/patch_layout.h"
#include "format/patch_map.h"
#include "tools/zpmtool/printable.h"

namespace zpm::authoring {

using Json = nlohmann::ordered_json;

// The message shows the bank's own text (keys, names) with its control
// bytes escaped.
class BankError : public std::runtime_error {
public:
    explicit BankError(const std::string& what) : std::runtime_error(printable(what)) {}
};

struct BankPatch {
    std::string name;
    std::vector<int> programs;
    std::array<uint8_t, kPatchParamTotal> params;
    std::vector<ModEntry> mods;
    std::vector<uint8_t> bytes() const;   // 89 parameters, count, entries
};

// A MIDI channel whose program changes the build replaces by one program
// (the drum kit of General MIDI songs lives on channel 10, whatever program
// the file selects).
struct DrumChannel {
    int midi_channel;   // 1..16
    int program;        // 0..127
};

struct Bank {
    std::vector<BankPatch> patches;
    std::array<uint8_t, kGlobalParamTotal> globals;
    int program_count = kProgramCount;   // entries of the patch map's table
    std::optional<DrumChannel> drums;
};

// The deepest nesting of arrays and objects a bank or global-parameter file
// may hold: a bank needs four levels, and a parser that follows thousands
// runs out of stack before it can say what is wrong.
inline constexpr int kMaxJsonDepth = 64;

// Parses the text of a bank or global-parameter file: BankError naming the
// line and column where the nesting goes deeper than kMaxJsonDepth, the
// parser's Json::exception for text that is not JSON.
Json bank_json_parse(const std::string& text);

// Parses a bank; parameters left out take their default values. BankError
// names the patch, group and parameter of the first problem.
Bank bank_from_json(const Json& j);
Json bank_to_json(const Bank& bank);

// A global-parameter file: either {"globals": {...}} or the groups alone.
std::array<uint8_t, kGlobalParamTotal> globals_from_json(const Json& j);
Json globals_to_json(const std::array<uint8_t, kGlobalParamTotal>& globals);

// The patch map: one offset per program, then each program's patch in
// program order. Programs no patch names play program 0's patch.
std::vector<uint8_t> bank_patch_map(const Bank& bank);

// A bank holding a song's patches (identical patches merged, named after
// their first program) and globals. note receives a remark when building
// with the bank would not give back the same patch map bytes.
Bank bank_from_song(const std::vector<uint8_t>& globals, const std::vector<uint8_t>& patch_map, std::string* note = nullptr);

// Decoded patches of a patch map, one per table entry: the patch bytes and
// their offset. BankError when the map is malformed.
struct MapEntry {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};
std::vector<MapEntry> patch_map_entries(const std::vector<uint8_t>& patch_map);

// Text forms used by the bank files and the dump.
std::string param_value_text(const ParamInfo& p, int value);
std::string mod_source_name(int source);
std::string mod_destination_name(int destination);   // "Group: Name" or the number

}  // namespace zpm::authoring
