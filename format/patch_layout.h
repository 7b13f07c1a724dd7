// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The byte layouts of a patch and of the global-parameter block: every
// parameter's index, group, name, range and the sound-bank version that
// introduced it, plus the default patch and global bytes of the current
// version. The enums below are the one numbering of the parameters and of
// the modulation sources; the tables list the parameters in that order.
// Editors, the converter and the authoring tool read the tables; the
// synthesizer itself only uses the indices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zpm {

// Byte i of a patch is parameter i. 0..58 belong to a voice, 59..87 to its
// channel; MaxPoly is read as a byte by the voice allocation only.
enum PatchParam : int {
    kPanning, kTranspose,
    kOsc1Mode, kOsc1RingMod, kOsc1Transpose, kOsc1Detune, kOsc1Color, kOsc1Volume,
    kOsc2Mode, kOsc2RingMod, kOsc2Transpose, kOsc2Detune, kOsc2Color, kOsc2Volume,
    kOsc3Mode, kOsc3RingMod, kOsc3Transpose, kOsc3Detune, kOsc3Color, kOsc3Volume,
    kVcf1Mode, kVcf1Cutoff, kVcf1Reso,
    kVcf2Mode, kVcf2Cutoff, kVcf2Reso,
    kFilterRouting, kFilterBalance,
    kVoiceDistMode, kVoiceDistInGain, kVoiceDistParam1, kVoiceDistParam2,
    kAmpEgAttack, kAmpEgDecay, kAmpEgSustain, kAmpEgSusTime, kAmpEgRelease, kAmpEgAmplify,
    kEg2Attack, kEg2Decay, kEg2Sustain, kEg2SusTime, kEg2Release, kEg2Amplify,
    kLfo1Mode, kLfo1KeySync, kLfo1EnvMode, kLfo1Rate, kLfo1Phase, kLfo1Polarity, kLfo1Amplify,
    kLfo2Mode, kLfo2KeySync, kLfo2EnvMode, kLfo2Rate, kLfo2Phase, kLfo2Polarity, kLfo2Amplify,
    kKeySync,
    kChanVol, kAuxARecv, kAuxBRecv, kAuxASend, kAuxBSend, kReverbSend, kDelaySend, kFxRoute, kBoost,
    kChanDistMode, kChanDistInGain, kChanDistParam1, kChanDistParam2,
    kChorusAmount, kChorusFeedback, kChorusDelayL, kChorusDelayR,
    kChorusModRate, kChorusModDepth, kChorusModPhase,
    kCompMode, kCompCouple, kCompAutoGain, kCompLookAhead, kCompThreshold,
    kCompRatio, kCompAttack, kCompRelease, kCompOutGain,
    kMaxPoly,
    kPatchParamTotal
};

// Where each unit's consecutive parameters begin, for the units that read a
// run of them.
inline constexpr int kOscParamStart[3] = {kOsc1Mode, kOsc2Mode, kOsc3Mode};
inline constexpr int kVcfParamStart[2] = {kVcf1Mode, kVcf2Mode};
inline constexpr int kLfoParamStart[2] = {kLfo1Mode, kLfo2Mode};

// Patch parameters a voice converts (0..58) and a channel converts (59..87).
inline constexpr int kVoiceParamCount = kKeySync + 1;
inline constexpr int kChannelParamBase = kChanVol;
inline constexpr int kChannelParamCount = kMaxPoly - kChanVol;
// Position of a channel parameter in a channel's row of converted values.
constexpr int channel_row(int param) { return param - kChannelParamBase; }

// Byte i of the global block is global parameter i. The synthesizer reads
// all but the last, which belongs to the editor.
enum GlobalParam : int {
    kReverbTime, kReverbHighCut, kReverbLowCut, kReverbVolume,
    kDelayVolume, kDelayFeedback, kDelayL, kDelayR, kDelayModRate, kDelayModDepth, kDelayModPhase,
    kPostLowCut, kPostHighCut,
    kSumCompMode, kSumCompCouple, kSumCompAutoGain, kSumCompLookAhead, kSumCompThreshold,
    kSumCompRatio, kSumCompAttack, kSumCompRelease, kSumCompOutGain,
    kGuiFeatures,
    kGlobalParamTotal
};

inline constexpr int kGlobalParamCount = kGuiFeatures;   // read by the synthesizer (of 23)

// Source byte of a modulation entry. Every byte from kModNote up is the note.
enum ModSource : int {
    kModVelocity,
    kModController1, kModController2, kModController3, kModController4,
    kModController5, kModController6, kModController7,
    kModAmpEg, kModEg2, kModLfo1, kModLfo2,
    kModNote
};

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

extern const std::array<ParamInfo, kPatchParamTotal> kPatchParams;
extern const std::array<ParamInfo, kGlobalParamTotal> kGlobalParams;

// Bytes of a new patch / global block of the current version.
extern const std::array<uint8_t, kPatchParamTotal> kDefaultPatch;
extern const std::array<uint8_t, kGlobalParamTotal> kDefaultGlobals;

// Names of the modulation sources 0..12 (12 and above: the note).
extern const std::array<std::string_view, kModNote + 1> kModSourceNames;

// Number of parameters a version of the format holds.
int patch_param_count(int version);
int global_param_count(int version);

}  // namespace zpm
