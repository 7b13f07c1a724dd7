// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The patch map of a song: a table of 32-bit little-endian offsets, one per
// program number, counted from the start of the map, and behind it the
// patches. A patch is its parameter bytes (89 in the current layout, fewer in
// older ones), a count N of modulation entries and N entries of 3 bytes:
// source, amount (64 adds nothing) and destination (a parameter index).
//
// The table holds as many offsets as its first offset leaves room for
// (first offset / 4). Two kinds of access: unchecked reads for the
// synthesizer, which plays a map the loader has proven, and checked ones that
// never read outside the map for everything that meets a map first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/patch_layout.h"

namespace zpm {

inline constexpr int kProgramCount = 128;                  // program numbers 0..127
inline constexpr int kPatchHeaderSize = kPatchParamTotal + 1;   // parameters and the entry count
inline constexpr int kModEntryBytes = 3;
inline constexpr int kMaxModEntries = 255;

struct ModEntry {
    uint8_t source, amount, destination;
    bool operator==(const ModEntry&) const = default;
};

// --- unchecked, for a proven map -------------------------------------------

// Offsets the table holds: its first offset / 4.
inline uint32_t patch_map_entries(const uint8_t* map) { return read_le32(map) / 4; }
inline const uint8_t* patch_map_patch(const uint8_t* map, uint32_t program) {
    return map + read_le32(map + 4 * size_t(program));
}
// Modulation count and entry k of a current-layout patch.
inline int patch_mod_count(const uint8_t* patch) { return patch[kPatchParamTotal]; }
inline ModEntry patch_mod_entry(const uint8_t* patch, int k) {
    const uint8_t* e = patch + kPatchHeaderSize + kModEntryBytes * k;
    return ModEntry{e[0], e[1], e[2]};
}

// --- checked ----------------------------------------------------------------

// Where one patch lies inside a map of map_size bytes, for patches of
// params parameter bytes.
struct PatchSpan {
    uint64_t offset;     // first parameter byte
    uint64_t size;       // params + 1 + 3 * entries
    int mod_count;
};

// Offset table entries of a map of map_size bytes, or 0 when the map is too
// short to hold a first offset.
uint32_t patch_map_entries_checked(const uint8_t* map, size_t map_size);

// Programs whose patches a player can reach in a map whose table holds
// `entries` offsets: programs beyond the table play program 0, so an empty
// table still needs a patch 0, and only programs 0..127 exist.
inline uint32_t patch_map_reachable(uint32_t entries) {
    return entries == 0 ? 1 : (entries > uint32_t(kProgramCount) ? uint32_t(kProgramCount) : entries);
}

enum class PatchFault {
    none,
    table,     // the program's table entry lies outside the map
    patch,     // the patch's parameters and entry count lie outside the map
    entries,   // its modulation entries run past the map
};

// Locates the patch of a program; the fault says what does not lie inside
// the map. The second form words the fault as a reason.
PatchFault patch_map_find(const uint8_t* map, size_t map_size, uint32_t program, int params, PatchSpan& out);
bool patch_map_locate(const uint8_t* map, size_t map_size, uint32_t program, int params, PatchSpan& out,
                      std::string& why);

// Whether the synthesizer reads only inside the map when it plays it: the
// offset table and, for every program a channel can select, the patch with
// its modulation entries. Programs beyond the table play program 0, so an
// empty table still needs a patch 0.
bool patch_map_playable(const uint8_t* map, size_t map_size, std::string& why);

// --- writing ----------------------------------------------------------------

// The bytes of a patch: its parameters, the entry count and the entries.
// At most kMaxModEntries entries (the count is one byte).
std::vector<uint8_t> patch_encode(std::span<const uint8_t> params, std::span<const ModEntry> mods);

// A map of the given patches in table order: one offset per patch, each
// patch right after the one before it.
std::vector<uint8_t> patch_map_encode(const std::vector<std::vector<uint8_t>>& patches);

}  // namespace zpm
