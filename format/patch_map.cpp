// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/patch_map.h"

namespace zpm {

// A map shorter than 4 bytes has no first offset to read, so it counts as holding no table entries
// rather than being read past its end.
uint32_t patch_map_entries_checked(const uint8_t* map, size_t map_size) {
    return map_size < 4 ? 0 : patch_map_entries(map);
}

PatchFault patch_map_find(const uint8_t* map, size_t map_size, uint32_t program, int params, PatchSpan& out) {
    const uint64_t size = map_size;
    // Program p's table entry is the 4 bytes at 4 * p, so the map must reach 4 * (p + 1);
    // computing in 64 bits keeps a program near 2^32 from wrapping. Program 2 in a 10-byte map
    // needs 12 bytes and faults here.
    if (4 * (uint64_t(program) + 1) > size) return PatchFault::table;
    const uint64_t offset = read_le32(map + 4 * size_t(program));
    // The entry count byte sits right after the params parameter bytes, at offset + params, so
    // that byte must be inside the map.
    if (offset + uint64_t(params) + 1 > size) return PatchFault::patch;
    const int entries = map[offset + uint64_t(params)];
    // For 89 parameter bytes and 2 entries this is 89 + 1 + 3 * 2 = 96 bytes.
    const uint64_t length = uint64_t(params) + 1 + uint64_t(kModEntryBytes) * uint64_t(entries);
    if (offset + length > size) return PatchFault::entries;
    // out is written only on success; on any fault it keeps what it held before.
    out = PatchSpan{offset, length, entries};
    return PatchFault::none;
}

bool patch_map_locate(const uint8_t* map, size_t map_size, uint32_t program, int params, PatchSpan& out,
                      std::string& why) {
    switch (patch_map_find(map, map_size, program, params, out)) {
    case PatchFault::none: return true;
    case PatchFault::table: why = "the patch map's offset table runs past the patch map"; break;
    case PatchFault::patch: why = "patch " + std::to_string(program) + " lies outside the patch map"; break;
    case PatchFault::entries:
        why = "the modulation entries of patch " + std::to_string(program) + " run past the patch map";
        break;
    }
    return false;
}

bool patch_map_playable(const uint8_t* map, size_t map_size, std::string& why) {
    if (map_size < 4) {
        why = "the patch map holds no offset table";
        return false;
    }
    // Only programs a channel can select are checked: an empty table still needs patch 0, and at
    // most 128 programs count however large the first offset is.
    const uint32_t checked = patch_map_reachable(patch_map_entries(map));
    // A first offset of 512 gives 128 entries, whose table needs 512 bytes, so a 300-byte map is
    // rejected here before any patch is looked at.
    if (uint64_t(checked) * 4 > map_size) {
        why = "the patch map's offset table runs past the patch map";
        return false;
    }
    PatchSpan span;
    // Every reachable patch must fit in the current layout, and the first failure's reason is the
    // one returned.
    for (uint32_t p = 0; p < checked; ++p)
        if (!patch_map_locate(map, map_size, p, kPatchParamTotal, span, why)) return false;
    return true;
}

std::vector<uint8_t> patch_encode(std::span<const uint8_t> params, std::span<const ModEntry> mods) {
    std::vector<uint8_t> out(params.begin(), params.end());
    // The count is a single byte, which is why at most kMaxModEntries entries may be passed.
    out.push_back(static_cast<uint8_t>(mods.size()));
    // Each entry is three bytes in the order source, amount, destination, which is the order
    // patch_mod_entry reads them back.
    for (const ModEntry& m : mods) out.insert(out.end(), {m.source, m.amount, m.destination});
    return out;
}

std::vector<uint8_t> patch_map_encode(const std::vector<std::vector<uint8_t>>& patches) {
    std::vector<uint8_t> map;
    // Patches begin right after a table of 4 bytes per patch, so the first offset divided by 4 is
    // the patch count that patch_map_entries reads back. Three patches of 96 bytes get offsets 12,
    // 108 and 204.
    size_t offset = 4 * patches.size();
    for (const auto& p : patches) {
        append_le32(map, static_cast<uint32_t>(offset));
        offset += p.size();
    }
    // Patches follow the whole table, in the same order as their offsets.
    for (const auto& p : patches) map.insert(map.end(), p.begin(), p.end());
    return map;
}

}  // namespace zpm
