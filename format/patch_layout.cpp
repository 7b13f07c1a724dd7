// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/patch_layout.h"

namespace zpm {

// Layout tables that the converter and the editors read: for each parameter its place, range,
// display data and the version that introduced it, together with the current default bytes, the
// modulation source names and the per-version parameter counts. Entry i must describe parameter i,
// because the converter walks kPatchParams by position. Its since_version decides which bytes an
// older patch holds, from 68 at version 0 up to all 89 at version 6. Editors show value -
// shown_offset, so Panning's stored 64 reads as 0.
const std::array<ParamInfo, kPatchParamTotal> kPatchParams = {{
    {kPanning, "Voice", "Panning", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kTranspose, "Voice", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 2},
    {kOsc1Mode, "Osc 1", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Saw/Tri|Pulse|Sin|Noise|XX|AuxA|AuxB", false, 0},
    {kOsc1RingMod, "Osc 1", "Ringmod", ParamKind::Hidden, 0, 1, 0, "", false, 2},
    {kOsc1Transpose, "Osc 1", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc1Detune, "Osc 1", "Detune", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc1Color, "Osc 1", "Color", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc1Volume, "Osc 1", "Volume", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kOsc2Mode, "Osc 2", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Tri|Pul|Sin|Noi|FM|AuxA|AuxB", false, 0},
    {kOsc2RingMod, "Osc 2", "RingMod", ParamKind::Choice, 0, 1, 0, "Off|On", false, 2},
    {kOsc2Transpose, "Osc 2", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc2Detune, "Osc 2", "Detune", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc2Color, "Osc 2", "Color", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc2Volume, "Osc 2", "Volume", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kOsc3Mode, "Osc 3", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Tri|Pul|Sin|Noi|FM|AuxA|AuxB", false, 0},
    {kOsc3RingMod, "Osc 3", "RingMod", ParamKind::Choice, 0, 1, 0, "Off|On", false, 2},
    {kOsc3Transpose, "Osc 3", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc3Detune, "Osc 3", "Detune", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc3Color, "Osc 3", "Color", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kOsc3Volume, "Osc 3", "Volume", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kVcf1Mode, "VCF 1", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Low|Band|High|Notch|All|MoogL|MoogH", false, 0},
    {kVcf1Cutoff, "VCF 1", "Cutoff", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kVcf1Reso, "VCF 1", "Reso", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kVcf2Mode, "VCF 2", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Low|Band|High|Notch|All|MoogL|MoogH", false, 0},
    {kVcf2Cutoff, "VCF 2", "Cutoff", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kVcf2Reso, "VCF 2", "Reso", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kFilterRouting, "Filters", "Routing", ParamKind::Choice, 0, 2, 0, "single|serial|parallel", false, 0},
    {kFilterBalance, "Filters", "Balance", ParamKind::Value, 0, 127, 64, "", true, 3},
    {kVoiceDistMode, "Voice Dist", "Mode", ParamKind::Choice, 0, 10, 0, "Off|OD|Clip|Crush|Dec|LPF|BPF|HPF|NoF|APF|MoL", false, 0},
    {kVoiceDistInGain, "Voice Dist", "InGain", ParamKind::Value, 0, 127, 32, "", true, 0},
    {kVoiceDistParam1, "Voice Dist", "Param 1", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kVoiceDistParam2, "Voice Dist", "Param 2", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kAmpEgAttack, "Amp EG", "Attack", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kAmpEgDecay, "Amp EG", "Decay", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kAmpEgSustain, "Amp EG", "Sustain", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kAmpEgSusTime, "Amp EG", "SusTime", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kAmpEgRelease, "Amp EG", "Release", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kAmpEgAmplify, "Amp EG", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kEg2Attack, "EG 2", "Attack", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kEg2Decay, "EG 2", "Decay", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kEg2Sustain, "EG 2", "Sustain", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kEg2SusTime, "EG 2", "SusTime", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kEg2Release, "EG 2", "Release", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kEg2Amplify, "EG 2", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kLfo1Mode, "LFO 1", "Mode", ParamKind::Choice, 0, 4, 0, "Saw|Tri|Pulse|Sin|S+H", false, 0},
    {kLfo1KeySync, "LFO 1", "KeySync", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {kLfo1EnvMode, "LFO 1", "EnvMode", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {kLfo1Rate, "LFO 1", "Rate", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kLfo1Phase, "LFO 1", "Phase", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kLfo1Polarity, "LFO 1", "Polarity", ParamKind::Choice, 0, 2, 0, "+|-|\u00b1", false, 5},
    {kLfo1Amplify, "LFO 1", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kLfo2Mode, "LFO 2", "Mode", ParamKind::Choice, 0, 4, 0, "Saw|Tri|Pulse|Sin|S+H", false, 0},
    {kLfo2KeySync, "LFO 2", "KeySync", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {kLfo2EnvMode, "LFO 2", "EnvMode", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {kLfo2Rate, "LFO 2", "Rate", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kLfo2Phase, "LFO 2", "Phase", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kLfo2Polarity, "LFO 2", "Polarity", ParamKind::Choice, 0, 2, 0, "+|-|\u00b1", false, 5},
    {kLfo2Amplify, "LFO 2", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kKeySync, "Global", "KeySync", ParamKind::Choice, 0, 2, 0, "None|Osc|Full", false, 0},
    {kChanVol, "Global", "ChanVol", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kAuxARecv, "Global", "AuxA Recv", ParamKind::Value, 0, 127, 0, "", true, 6},
    {kAuxBRecv, "Global", "AuxB Recv", ParamKind::Value, 0, 127, 0, "", true, 6},
    {kAuxASend, "Global", "AuxA Send", ParamKind::Value, 0, 127, 0, "", true, 6},
    {kAuxBSend, "Global", "AuxB Send", ParamKind::Value, 0, 127, 0, "", true, 6},
    {kReverbSend, "Global", "Reverb", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kDelaySend, "Global", "Delay", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kFxRoute, "Global", "FXRoute", ParamKind::Choice, 0, 1, 0, "Dis -> Cho|Cho -> Dis", false, 0},
    {kBoost, "Global", "Boost", ParamKind::Value, 0, 127, 0, "", true, 1},
    {kChanDistMode, "Channel Dist", "Mode", ParamKind::Choice, 0, 10, 0, "Off|OD|Clip|Crush|Dec|LPF|BPF|HPF|NoF|APF|MoL", false, 0},
    {kChanDistInGain, "Channel Dist", "InGain", ParamKind::Value, 0, 127, 32, "", true, 0},
    {kChanDistParam1, "Channel Dist", "Param 1", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kChanDistParam2, "Channel Dist", "Param 2", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kChorusAmount, "Chorus/Flanger", "Amount", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kChorusFeedback, "Chorus/Flanger", "FeedBk", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kChorusDelayL, "Chorus/Flanger", "Delay L", ParamKind::Value, 1, 127, 0, "", true, 0},
    {kChorusDelayR, "Chorus/Flanger", "Delay R", ParamKind::Value, 1, 127, 0, "", true, 0},
    {kChorusModRate, "Chorus/Flanger", "M. Rate", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kChorusModDepth, "Chorus/Flanger", "M.Depth", ParamKind::Value, 0, 127, 0, "", true, 0},
    {kChorusModPhase, "Chorus/Flanger", "M.Phase", ParamKind::Value, 0, 127, 64, "", true, 0},
    {kCompMode, "Compressor", "Mode", ParamKind::Choice, 0, 2, 0, "Off|Peak|RMS", false, 1},
    {kCompCouple, "Compressor", "Couple", ParamKind::Choice, 0, 1, 0, "Mono|Stereo", false, 1},
    {kCompAutoGain, "Compressor", "AutoGain", ParamKind::Choice, 0, 1, 0, "Off|On", false, 1},
    {kCompLookAhead, "Compressor", "LkAhead", ParamKind::Value, 0, 10, 0, "", true, 1},
    {kCompThreshold, "Compressor", "Threshd", ParamKind::Value, 0, 127, 0, "", true, 1},
    {kCompRatio, "Compressor", "Ratio", ParamKind::Value, 0, 127, 0, "", true, 1},
    {kCompAttack, "Compressor", "Attack", ParamKind::Value, 0, 127, 0, "", true, 1},
    {kCompRelease, "Compressor", "Release", ParamKind::Value, 0, 127, 0, "", true, 1},
    {kCompOutGain, "Compressor", "OutGain", ParamKind::Value, 0, 127, 64, "", true, 1},
    {kMaxPoly, "Polyphony", "MaxPoly", ParamKind::Value, 1, 16, 0, "", false, 0},
}};

// The global block uses the same entry fields, in GlobalParam order. The converter copies an old
// byte for each entry whose since_version is at most the old version and takes kDefaultGlobals[i]
// for the rest. A version-0 block of 12 bytes therefore gains ReverbLowCut, the nine
// sum-compressor bytes and GuiFeatures, in their places. mod_target is false in every entry, so no
// global parameter is offered as a modulation destination.
const std::array<ParamInfo, kGlobalParamTotal> kGlobalParams = {{
    {kReverbTime, "Reverb", "Time", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kReverbHighCut, "Reverb", "HighCut", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kReverbLowCut, "Reverb", "LowCut", ParamKind::Value, 0, 127, 0, "", false, 4},
    {kReverbVolume, "Reverb", "Volume", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kDelayVolume, "Stereo Delay", "Volume", ParamKind::Value, 0, 127, 64, "", false, 0},
    {kDelayFeedback, "Stereo Delay", "FeedBk", ParamKind::Value, 0, 127, 64, "", false, 0},
    {kDelayL, "Stereo Delay", "Delay L", ParamKind::Value, 1, 127, 0, "", false, 0},
    {kDelayR, "Stereo Delay", "Delay R", ParamKind::Value, 1, 127, 0, "", false, 0},
    {kDelayModRate, "Stereo Delay", "M. Rate", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kDelayModDepth, "Stereo Delay", "M.Depth", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kDelayModPhase, "Stereo Delay", "M.Phase", ParamKind::Value, 0, 127, 64, "", false, 0},
    {kPostLowCut, "Post Filters", "Low Cut", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kPostHighCut, "Post Filters", "HighCut", ParamKind::Value, 0, 127, 0, "", false, 0},
    {kSumCompMode, "Sum Compressor", "Mode", ParamKind::Choice, 0, 2, 0, "Off|Peak|RMS", false, 1},
    {kSumCompCouple, "Sum Compressor", "Couple", ParamKind::Choice, 0, 1, 0, "Mono|Stereo", false, 1},
    {kSumCompAutoGain, "Sum Compressor", "AutoGain", ParamKind::Choice, 0, 1, 0, "Off|On", false, 1},
    {kSumCompLookAhead, "Sum Compressor", "LkAhead", ParamKind::Value, 0, 127, 0, "", false, 1},
    {kSumCompThreshold, "Sum Compressor", "Threshd", ParamKind::Value, 0, 127, 0, "", false, 1},
    {kSumCompRatio, "Sum Compressor", "Ratio", ParamKind::Value, 0, 127, 0, "", false, 1},
    {kSumCompAttack, "Sum Compressor", "Attack", ParamKind::Value, 0, 127, 0, "", false, 1},
    {kSumCompRelease, "Sum Compressor", "Release", ParamKind::Value, 0, 127, 0, "", false, 1},
    {kSumCompOutGain, "Sum Compressor", "OutGain", ParamKind::Value, 0, 127, 64, "", false, 1},
    {kGuiFeatures, "Gui Features", "", ParamKind::Hidden, 0, 3, 0, "", false, 6},
}};

// Byte i is the value of patch parameter i in a new patch of the current version, and the
// converter writes it wherever an older patch lacks that parameter. For example, Transpose, which
// version 2 introduced, gets 64 when a version-0 patch is upgraded. The four rows of 20 and the
// last row of 9 give 89 bytes, one for each kPatchParams entry. An extra value would fail to
// compile, while a missing one would be zero-filled by std::array without any warning.
const std::array<uint8_t, kPatchParamTotal> kDefaultPatch = {
    64, 64, 1, 0, 64, 64, 0, 127, 0, 0, 64, 64, 32, 127, 0, 0, 64, 64, 32, 127,
    1, 127, 0, 0, 64, 0, 0, 64, 0, 32, 0, 64, 0, 64, 127, 64, 80, 0, 0, 64,
    127, 64, 80, 64, 1, 1, 0, 64, 2, 0, 0, 1, 1, 0, 64, 2, 0, 127, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 100, 64, 64, 64, 32, 32, 0, 0, 64, 0,
    0, 1, 2, 90, 32, 20, 64, 64, 1};

// Default global bytes in GlobalParam order, 23 in all. An upgraded version-0 module gets 32 for
// ReverbLowCut (index 2), 0 through 64 for the sum compressor and 0 for GuiFeatures.
const std::array<uint8_t, kGlobalParamTotal> kDefaultGlobals = {
    64, 64, 32, 127, 100, 80, 64, 64, 0, 0, 64, 0, 127, 0, 0, 1, 2, 90, 32, 20, 64, 64, 0};

// The size 13 must equal kModNote + 1 in the declaration, or the two no longer name the same type.
// The names follow ModSource order, and every source byte of kModNote or above shares the last
// name.
const std::array<std::string_view, 13> kModSourceNames = {
    "Velocity", "Controller 1", "Controller 2", "Controller 3", "Controller 4",
    "Controller 5", "Controller 6", "Controller 7", "Amp EG", "EG 2", "LFO 1", "LFO 2", "Note"};

// Counts the entries a version already had, because kPatchParams is ordered by parameter and not
// by version. Version 0 gives 68. Version 1 adds Boost and the nine compressor bytes for 78,
// version 2 adds Transpose and the three ring-mod bytes for 82, and version 3 gives 83. Version 4
// adds none, version 5 gives 85 and version 6 gives all 89. Any version above 6 counts every
// entry.
int patch_param_count(int version) {
    int n = 0;
    for (const ParamInfo& p : kPatchParams) n += p.since_version <= version;
    return n;
}

// The same count for the global block: 12 at version 0, 21 from version 1, 22 from version 4 and
// 23 at version 6.
int global_param_count(int version) {
    int n = 0;
    for (const ParamInfo& p : kGlobalParams) n += p.since_version <= version;
    return n;
}

}  // namespace zpm
