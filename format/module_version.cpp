// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/module_version.h"

#include "format/bytes.h"
#include "format/tracks.h"
#include "format/version_table.h"

namespace zpm {

// Tells a module's sound-bank version from its shape alone. estimate_patch_count guesses how many
// programs the channels use. version_matches tests one version against the global block size and
// the spacing of that many patch offsets. detect_module_version tries the versions from
// kCurrentBankVersion down and returns the distance of the first one that fits.
int estimate_patch_count(const uint8_t* image, const ModuleInfo& info) {
    int largest = -1;
    for (const ProgramTrack& t : info.programs) {
        // Stored bytes of 128 and more would be negative steps, not programs.
        const TrackPlanes planes(image + t.position, t.count);
        for (int32_t k = 0; k < t.count; ++k) {
            const uint8_t stored = planes.stored(0, k);
            // Only the greatest qualifying byte counts: stored bytes 3, 0 and 7 across all
            // channels give 7, so the result is 8; with none, -1 + 1 gives 0.
            if (stored < kProgramCount && stored > largest) largest = stored;
        }
    }
    return largest + 1;
}

bool version_matches(const uint8_t* image, const ModuleInfo& info, int patch_count, int v) {
    const FormatVersion& f = version_table()[v];
    if (info.globals_size != uint32_t(f.global_params)) return false;
    const uint8_t* map = image + info.patch_map;
    const uint64_t map_size = info.patch_map_size;
    const int64_t n = f.patch_params;
    // Each pair of neighbouring offsets measures one patch, so the last patch's length is never
    // tested; with one program the loop does not run and the global size alone decides.
    for (int i = 0; i + 1 < patch_count; ++i) {
        // Offsets or counts outside the patch map cannot belong to any version.
        if (4 * uint64_t(i + 2) > map_size) return false;
        const uint64_t start = read_le32(map + 4 * size_t(i));
        const uint64_t next = read_le32(map + 4 * size_t(i + 1));
        if (start + uint64_t(n) >= map_size) return false;
        // What is left after n parameters and the count byte must be whole entries, exactly as
        // many as that byte says: a gap of n + 1 + 2 * kModEntryBytes fits only a count of 2.
        const int64_t entry_bytes = int64_t(next) - int64_t(start) - n - 1;
        if (entry_bytes < 0 || entry_bytes % kModEntryBytes != 0) return false;
        if (entry_bytes / kModEntryBytes != map[start + uint64_t(n)]) return false;
    }
    return true;
}

int detect_module_version(const uint8_t* image, const ModuleInfo& info, std::string* reason) {
    if (info.patch_map_size == 0) {
        if (reason) *reason = "the module holds no patch data";
        return kNoPatchData;
    }
    const int patches = estimate_patch_count(image, info);
    if (patches == 0) {
        if (reason) *reason = "the module holds no program changes, so its patches cannot be told apart";
        return kNoPatchData;
    }
    // Newest first, so when two versions share both sizes the newer one wins; a fit at v = 4
    // returns 2.
    for (int v = kCurrentBankVersion; v >= 0; --v) {
        if (version_matches(image, info, patches, v)) return kCurrentBankVersion - v;
    }
    if (reason) *reason = "the module was written by no known synthesizer version";
    return kUnknownVersion;
}

int detect_module_version(const uint8_t* image, size_t size) {
    ModuleInfo info;
    if (!module_walk(image, size, info)) return kModuleDamaged;
    return detect_module_version(image, info);
}

}  // namespace zpm
