#include "format/patch_map.h"

namespace zpm {

uint32_t patch_map_entries_checked(const uint8_t* map, size_t map_size) {
    return map_size < 4 ? 0 : patch_map_entries(map);
}

bool patch_map_locate(const uint8_t* map, size_t map_size, uint32_t program, int params, PatchSpan& out,
                      std::string& why) {
    const uint64_t size = map_size;
    if (4 * (uint64_t(program) + 1) > size) {
        why = "the patch map's offset table runs past the patch map";
        return false;
    }
    const uint64_t offset = read_le32(map + 4 * size_t(program));
    if (offset + uint64_t(params) + 1 > size) {
        why = "patch " + std::to_string(program) + " lies outside the patch map";
        return false;
    }
    const int entries = map[offset + uint64_t(params)];
    const uint64_t length = uint64_t(params) + 1 + uint64_t(kModEntryBytes) * uint64_t(entries);
    if (offset + length > size) {
        why = "the modulation entries of patch " + std::to_string(program) + " run past the patch map";
        return false;
    }
    out = PatchSpan{offset, length, entries};
    return true;
}

bool patch_map_playable(const uint8_t* map, size_t map_size, std::string& why) {
    if (map_size < 4) {
        why = "the patch map holds no offset table";
        return false;
    }
    const uint32_t entries = patch_map_entries(map);
    // Only programs 0..127 exist.
    const uint32_t checked = entries == 0 ? 1 : (entries > kProgramCount ? kProgramCount : entries);
    if (uint64_t(checked) * 4 > map_size) {
        why = "the patch map's offset table runs past the patch map";
        return false;
    }
    PatchSpan span;
    for (uint32_t p = 0; p < checked; ++p)
        if (!patch_map_locate(map, map_size, p, kPatchParamTotal, span, why)) return false;
    return true;
}

}  // namespace zpm
