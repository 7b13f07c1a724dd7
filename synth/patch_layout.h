// The byte layouts of a patch and of the global-parameter block: every
// parameter's index, group, name, range and the sound-bank version that
// introduced it, plus the default patch and global bytes of the current
// version. Editors, the converter and the authoring tool read these tables;
// the synthesizer itself only uses the indices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zpm {

enum class ParamKind { Value, Choice, Hidden };

struct ParamInfo {
    int index;
    std::string_view group;
    std::string_view name;        // empty for the unnamed global byte 22
    ParamKind kind;
    int min, max;
    int shown_offset;             // editors show value - shown_offset
    std::string_view choices;     // labels separated by '|', for choices
    bool mod_target;              // offered as a modulation destination
    int since_version;            // sound-bank version that introduced it
};

inline constexpr int kCurrentBankVersion = 6;
inline constexpr int kPatchParamTotal = 89;
inline constexpr int kGlobalParamTotal = 23;

extern const std::array<ParamInfo, kPatchParamTotal> kPatchParams;
extern const std::array<ParamInfo, kGlobalParamTotal> kGlobalParams;

// Bytes of a new patch / global block of the current version.
extern const std::array<uint8_t, kPatchParamTotal> kDefaultPatch;
extern const std::array<uint8_t, kGlobalParamTotal> kDefaultGlobals;

// Names of the modulation sources 0..12 (12 and above: the note).
extern const std::array<std::string_view, 13> kModSourceNames;

// Number of parameters a version of the format holds.
int patch_param_count(int version);
int global_param_count(int version);

}  // namespace zpm
