// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "converter/conzpm.h"

#include <vector>

#include "format/module_convert.h"
#include "converter/module_file.h"
#include "format/version_table.h"
#include "io/file_io.h"
#include "format/patch_layout.h"
#include "zpm/zpm.h"

namespace zpm {

const char* const kConzpmUsage = "\nCONZPM\n\nUsage: conzpm <infile> [outfile]\n\n";

namespace {

int report(std::FILE* out, std::FILE* err, const std::string& file, const std::string& reason, int code) {
    std::fflush(out);
    std::fprintf(err, "conzpm: %s: %s\n", file.c_str(), reason.c_str());
    return code;
}

// Whether the library opens the module as players do (with its length
// scan); why receives its reason when not.
bool loads(const std::vector<uint8_t>& module, std::string& why) {
    constexpr int32_t kAnyRate = 44100;
    char reason[256] = "";
    int status = ZPM_OK;
    zpm_song* song = zpm_song_open_memory(module.data(), module.size(), kAnyRate, 0, &status, reason, sizeof reason);
    zpm_song_close(song);
    if (song) return true;
    why = reason[0] ? reason : zpm_status_text(status);
    return false;
}

int exit_code(ConvertStatus s) {
    switch (s) {
    case ConvertStatus::converted:
    case ConvertStatus::already_current: return kExitConverted;
    case ConvertStatus::no_patch_data: return kExitNoPatchData;
    case ConvertStatus::unknown_version: return kExitUnknownVersion;
    case ConvertStatus::damaged: return kExitDamaged;
    }
    return kExitDamaged;
}

}  // namespace

int conzpm_run(const std::string& infile, const std::string& outfile, std::FILE* out, std::FILE* err) {
    // The module itself may go to standard output; the console lines then
    // go beside the error messages.
    if (out == stdout && !outfile.empty() && io::is_standard_output(outfile)) out = err;
    const VersionTable& versions = version_table();
    std::fprintf(out, "sound size: %d\n", kPatchParamTotal);
    for (int v = 0; v <= kCurrentBankVersion; ++v)
        std::fprintf(out, "size of version %d sound bank: %d params, %d globals\n", v, versions[v].patch_params,
                     versions[v].global_params);

    const std::string target = outfile.empty() ? converted_name(infile) : outfile;
    std::vector<uint8_t> image;
    std::string reason;
    if (!read_module_file(infile, image, reason)) return report(out, err, infile, reason, kExitUnreadable);

    const ConvertResult r = convert_module(image.data(), image.size());
    if (r.status != ConvertStatus::converted && r.status != ConvertStatus::already_current)
        return report(out, err, infile, r.reason, exit_code(r.status));
    // The conversion rewrites patches and globals only: speech texts or
    // offsets outside the image, modulation counts past the end, a time
    // division of 0 come through as they were. A module the player would
    // still refuse is damaged, not converted.
    if (std::string why; !loads(r.bytes, why))
        return report(out, err, infile, "even converted, players refuse it: " + why, kExitDamaged);

    std::fprintf(out, "writing %s...\n", target.c_str());
    if (!write_file_replacing(target, r.bytes, infile, reason)) return report(out, err, target, reason, kExitWriteFailed);
    std::fflush(out);
    return kExitConverted;
}

}  // namespace zpm
