// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/module_convert.h"

#include <algorithm>
#include <cstring>

#include "format/module_info.h"
#include "format/module_version.h"
#include "format/bytes.h"
#include "format/version_table.h"
#include "format/patch_layout.h"

namespace zpm {

namespace {

// Appended to every output: it gives a module that ended after its patch
// map a speech size field of 0.
constexpr size_t kAppendedZeros = 4;

ConvertResult failure(ConvertStatus status, std::string reason) {
    return ConvertResult{status, -1, {}, std::move(reason)};
}

// Where the old patches lie. The new offsets assume that each old patch
// follows the one before it in table order, so the table is checked for
// exactly that before anything is written.
bool check_old_patches(const uint8_t* map, uint32_t map_size, uint32_t count, int params, std::string& why) {
    if (uint64_t(count) * 4 > map_size) {
        why = "the patch map's offset table runs past the patch map";
        return false;
    }
    uint64_t previous_end = uint64_t(count) * 4;
    for (uint32_t p = 0; p < count; ++p) {
        const uint64_t start = read_le32(map + 4 * size_t(p));
        if (start < previous_end) {
            why = "the patch map's offsets are not in ascending order at patch " + std::to_string(p);
            return false;
        }
        if (start + uint64_t(params) + 1 > map_size) {
            why = "patch " + std::to_string(p) + " lies outside the patch map";
            return false;
        }
        const uint64_t end = start + uint64_t(params) + 1 + uint64_t(kModEntryBytes) * map[start + params];
        if (end > map_size) {
            why = "the modulation entries of patch " + std::to_string(p) + " run past the patch map";
            return false;
        }
        previous_end = end;
    }
    return true;
}

}  // namespace

uint8_t renumber_destination(uint8_t d, int u) {
    int index = d;
    for (int k = 0; k <= index && k < kPatchParamTotal; ++k) {
        if (kPatchParams[k].since_version > u) ++index;
    }
    return static_cast<uint8_t>(std::min(index, 255));
}

ConvertResult convert_module(const uint8_t* image, size_t size) {
    ModuleInfo info;
    std::string why;
    if (!module_walk(image, size, info, &why)) return failure(ConvertStatus::damaged, why);
    const int result = detect_module_version(image, info, &why);
    if (result == kNoPatchData) return failure(ConvertStatus::no_patch_data, why);
    if (result < 0) return failure(ConvertStatus::unknown_version, why);

    if (result == 0) {
        ConvertResult r{ConvertStatus::already_current, kCurrentBankVersion, {}, {}};
        r.bytes.reserve(size + kAppendedZeros);
        r.bytes.assign(image, image + size);
        r.bytes.resize(size + kAppendedZeros, 0);
        return r;
    }

    const int u = kCurrentBankVersion - result;
    const FormatVersion& old = version_table()[u];
    const FormatVersion& now = version_table()[kCurrentBankVersion];
    const uint32_t patch_growth = uint32_t(now.greatest_patch_size - old.greatest_patch_size);
    const uint32_t global_growth = uint32_t(now.global_params - old.global_params);

    const uint8_t* old_map = image + info.patch_map;
    // With one program in use the detection never looks into the map, so
    // its first offset may not even be there.
    if (info.patch_map_size < 4) return failure(ConvertStatus::damaged, "the patch map is too short for its offset table");
    const uint32_t patches = read_le32(old_map) / 4;
    if (patches == 0) return failure(ConvertStatus::no_patch_data, "the patch map's offset table is empty");
    if (!check_old_patches(old_map, info.patch_map_size, patches, old.patch_params, why))
        return failure(ConvertStatus::damaged, why);

    ConvertResult r{ConvertStatus::converted, u, {}, {}};
    r.bytes.assign(size + size_t(patches) * patch_growth + global_growth + kAppendedZeros, 0);
    uint8_t* out = r.bytes.data();

    // Header, tempo track and channel blocks stay as they are.
    std::memcpy(out, image, info.globals_size_field);
    size_t pos = info.globals_size_field;

    write_le32(out + pos, uint32_t(kGlobalParamTotal));
    pos += 4;
    const uint8_t* old_global = image + info.globals;
    for (int i = 0; i < kGlobalParamTotal; ++i)
        out[pos + i] = kGlobalParams[i].since_version <= u ? *old_global++ : kDefaultGlobals[i];
    pos += kGlobalParamTotal;

    const uint32_t new_map_size = info.patch_map_size + patches * patch_growth;
    write_le32(out + pos, new_map_size);
    pos += 4;
    uint8_t* new_map = out + pos;
    for (uint32_t p = 0; p < patches; ++p) {
        const uint32_t old_offset = read_le32(old_map + 4 * size_t(p));
        const uint32_t new_offset = old_offset + p * patch_growth;
        write_le32(new_map + 4 * size_t(p), new_offset);

        // Each new patch goes where its offset says, which is right after the
        // one before it when the old patches followed each other closely.
        const uint8_t* src = old_map + old_offset;
        uint8_t* dst = new_map + new_offset;
        for (int j = 0; j < kPatchParamTotal; ++j)
            dst[j] = kPatchParams[j].since_version <= u ? *src++ : kDefaultPatch[j];
        dst += kPatchParamTotal;
        const uint8_t entries = *src++;
        *dst++ = entries;
        for (int e = 0; e < entries; ++e) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = renumber_destination(src[2], u);
            src += kModEntryBytes;
            dst += kModEntryBytes;
        }
    }
    pos += new_map_size;

    write_le32(out + pos, uint32_t(info.speech_size));
    pos += 4;
    if (info.speech_size > 0) std::memcpy(out + pos, image + info.speech_block, size_t(info.speech_size));
    return r;
}

}  // namespace zpm
