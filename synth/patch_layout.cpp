/*
 * Holds the fixed parameter tables of a patch and of the global block, their default bytes, the
 * modulation source names, and the per-version parameter counts. In both tables each row's index
 * equals its position, and the default arrays line up with the rows byte for byte, so byte i of a
 * patch is described by kPatchParams[i]. A row's since_version is the only input the two count
 * functions read, so adding a parameter means appending a row, a default byte and raising the
 * total together.
 */
#include "synth/patch_layout.h"

namespace zpm {

// The seventh number of a row is shown_offset, not a default: Panning's 64 makes a stored 64 show
// as 0 and the range 0..127 show as -64..63. Rows of later versions sit among older ones (index 1
// since 2, index 67 since 1, 79..87 since 1), so a version's rows are not a leading run of the
// table.
const std::array<ParamInfo, kPatchParamTotal> kPatchParams = {{
    {0, "Voice", "Panning", ParamKind::Value, 0, 127, 64, "", true, 0},
    {1, "Voice", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 2},
    {2, "Osc 1", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Saw/Tri|Pulse|Sin|Noise|XX|AuxA|AuxB", false, 0},
    {3, "Osc 1", "Ringmod", ParamKind::Hidden, 0, 1, 0, "", false, 2},
    {4, "Osc 1", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 0},
    {5, "Osc 1", "Detune", ParamKind::Value, 0, 127, 64, "", true, 0},
    {6, "Osc 1", "Color", ParamKind::Value, 0, 127, 64, "", true, 0},
    {7, "Osc 1", "Volume", ParamKind::Value, 0, 127, 0, "", true, 0},
    {8, "Osc 2", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Tri|Pul|Sin|Noi|FM|AuxA|AuxB", false, 0},
    {9, "Osc 2", "RingMod", ParamKind::Choice, 0, 1, 0, "Off|On", false, 2},
    {10, "Osc 2", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 0},
    {11, "Osc 2", "Detune", ParamKind::Value, 0, 127, 64, "", true, 0},
    {12, "Osc 2", "Color", ParamKind::Value, 0, 127, 64, "", true, 0},
    {13, "Osc 2", "Volume", ParamKind::Value, 0, 127, 0, "", true, 0},
    {14, "Osc 3", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Tri|Pul|Sin|Noi|FM|AuxA|AuxB", false, 0},
    {15, "Osc 3", "RingMod", ParamKind::Choice, 0, 1, 0, "Off|On", false, 2},
    {16, "Osc 3", "Txpose", ParamKind::Value, 0, 127, 64, "", true, 0},
    {17, "Osc 3", "Detune", ParamKind::Value, 0, 127, 64, "", true, 0},
    {18, "Osc 3", "Color", ParamKind::Value, 0, 127, 64, "", true, 0},
    {19, "Osc 3", "Volume", ParamKind::Value, 0, 127, 0, "", true, 0},
    {20, "VCF 1", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Low|Band|High|Notch|All|MoogL|MoogH", false, 0},
    {21, "VCF 1", "Cutoff", ParamKind::Value, 0, 127, 0, "", true, 0},
    {22, "VCF 1", "Reso", ParamKind::Value, 0, 127, 0, "", true, 0},
    {23, "VCF 2", "Mode", ParamKind::Choice, 0, 7, 0, "Off|Low|Band|High|Notch|All|MoogL|MoogH", false, 0},
    {24, "VCF 2", "Cutoff", ParamKind::Value, 0, 127, 0, "", true, 0},
    {25, "VCF 2", "Reso", ParamKind::Value, 0, 127, 0, "", true, 0},
    {26, "Filters", "Routing", ParamKind::Choice, 0, 2, 0, "single|serial|parallel", false, 0},
    {27, "Filters", "Balance", ParamKind::Value, 0, 127, 64, "", true, 3},
    {28, "Voice Dist", "Mode", ParamKind::Choice, 0, 10, 0, "Off|OD|Clip|Crush|Dec|LPF|BPF|HPF|NoF|APF|MoL", false, 0},
    {29, "Voice Dist", "InGain", ParamKind::Value, 0, 127, 32, "", true, 0},
    {30, "Voice Dist", "Param 1", ParamKind::Value, 0, 127, 0, "", true, 0},
    {31, "Voice Dist", "Param 2", ParamKind::Value, 0, 127, 0, "", true, 0},
    {32, "Amp EG", "Attack", ParamKind::Value, 0, 127, 0, "", true, 0},
    {33, "Amp EG", "Decay", ParamKind::Value, 0, 127, 0, "", true, 0},
    {34, "Amp EG", "Sustain", ParamKind::Value, 0, 127, 0, "", true, 0},
    {35, "Amp EG", "SusTime", ParamKind::Value, 0, 127, 64, "", true, 0},
    {36, "Amp EG", "Release", ParamKind::Value, 0, 127, 0, "", true, 0},
    {37, "Amp EG", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {38, "EG 2", "Attack", ParamKind::Value, 0, 127, 0, "", true, 0},
    {39, "EG 2", "Decay", ParamKind::Value, 0, 127, 0, "", true, 0},
    {40, "EG 2", "Sustain", ParamKind::Value, 0, 127, 0, "", true, 0},
    {41, "EG 2", "SusTime", ParamKind::Value, 0, 127, 64, "", true, 0},
    {42, "EG 2", "Release", ParamKind::Value, 0, 127, 0, "", true, 0},
    {43, "EG 2", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {44, "LFO 1", "Mode", ParamKind::Choice, 0, 4, 0, "Saw|Tri|Pulse|Sin|S+H", false, 0},
    {45, "LFO 1", "KeySync", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {46, "LFO 1", "EnvMode", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {47, "LFO 1", "Rate", ParamKind::Value, 0, 127, 0, "", true, 0},
    {48, "LFO 1", "Phase", ParamKind::Value, 0, 127, 0, "", true, 0},
    {49, "LFO 1", "Polarity", ParamKind::Choice, 0, 2, 0, "+|-|\u00b1", false, 5},
    {50, "LFO 1", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {51, "LFO 2", "Mode", ParamKind::Choice, 0, 4, 0, "Saw|Tri|Pulse|Sin|S+H", false, 0},
    {52, "LFO 2", "KeySync", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {53, "LFO 2", "EnvMode", ParamKind::Choice, 0, 2, 0, "Off|On", false, 0},
    {54, "LFO 2", "Rate", ParamKind::Value, 0, 127, 0, "", true, 0},
    {55, "LFO 2", "Phase", ParamKind::Value, 0, 127, 0, "", true, 0},
    {56, "LFO 2", "Polarity", ParamKind::Choice, 0, 2, 0, "+|-|\u00b1", false, 5},
    {57, "LFO 2", "Amplify", ParamKind::Value, 0, 127, 0, "", true, 0},
    {58, "Global", "KeySync", ParamKind::Choice, 0, 2, 0, "None|Osc|Full", false, 0},
    {59, "Global", "ChanVol", ParamKind::Value, 0, 127, 0, "", true, 0},
    {60, "Global", "AuxA Recv", ParamKind::Value, 0, 127, 0, "", true, 6},
    {61, "Global", "AuxB Recv", ParamKind::Value, 0, 127, 0, "", true, 6},
    {62, "Global", "AuxA Send", ParamKind::Value, 0, 127, 0, "", true, 6},
    {63, "Global", "AuxB Send", ParamKind::Value, 0, 127, 0, "", true, 6},
    {64, "Global", "Reverb", ParamKind::Value, 0, 127, 0, "", true, 0},
    {65, "Global", "Delay", ParamKind::Value, 0, 127, 0, "", true, 0},
    {66, "Global", "FXRoute", ParamKind::Choice, 0, 1, 0, "Dis -> Cho|Cho -> Dis", false, 0},
    {67, "Global", "Boost", ParamKind::Value, 0, 127, 0, "", true, 1},
    {68, "Channel Dist", "Mode", ParamKind::Choice, 0, 10, 0, "Off|OD|Clip|Crush|Dec|LPF|BPF|HPF|NoF|APF|MoL", false, 0},
    {69, "Channel Dist", "InGain", ParamKind::Value, 0, 127, 32, "", true, 0},
    {70, "Channel Dist", "Param 1", ParamKind::Value, 0, 127, 0, "", true, 0},
    {71, "Channel Dist", "Param 2", ParamKind::Value, 0, 127, 0, "", true, 0},
    {72, "Chorus/Flanger", "Amount", ParamKind::Value, 0, 127, 64, "", true, 0},
    {73, "Chorus/Flanger", "FeedBk", ParamKind::Value, 0, 127, 64, "", true, 0},
    {74, "Chorus/Flanger", "Delay L", ParamKind::Value, 1, 127, 0, "", true, 0},
    {75, "Chorus/Flanger", "Delay R", ParamKind::Value, 1, 127, 0, "", true, 0},
    {76, "Chorus/Flanger", "M. Rate", ParamKind::Value, 0, 127, 0, "", true, 0},
    {77, "Chorus/Flanger", "M.Depth", ParamKind::Value, 0, 127, 0, "", true, 0},
    {78, "Chorus/Flanger", "M.Phase", ParamKind::Value, 0, 127, 64, "", true, 0},
    {79, "Compressor", "Mode", ParamKind::Choice, 0, 2, 0, "Off|Peak|RMS", false, 1},
    {80, "Compressor", "Couple", ParamKind::Choice, 0, 1, 0, "Mono|Stereo", false, 1},
    {81, "Compressor", "AutoGain", ParamKind::Choice, 0, 1, 0, "Off|On", false, 1},
    {82, "Compressor", "LkAhead", ParamKind::Value, 0, 10, 0, "", true, 1},
    {83, "Compressor", "Threshd", ParamKind::Value, 0, 127, 0, "", true, 1},
    {84, "Compressor", "Ratio", ParamKind::Value, 0, 127, 0, "", true, 1},
    {85, "Compressor", "Attack", ParamKind::Value, 0, 127, 0, "", true, 1},
    {86, "Compressor", "Release", ParamKind::Value, 0, 127, 0, "", true, 1},
    {87, "Compressor", "OutGain", ParamKind::Value, 0, 127, 64, "", true, 1},
    {88, "Polyphony", "MaxPoly", ParamKind::Value, 1, 16, 0, "", false, 0},
}};

// Every row here has mod_target false, unlike the patch table's value rows. Row 22 is hidden and
// unnamed; rows 13..21 arrived in version 1 and row 2 in version 4, so they interleave with
// version 0 rows just as in the patch table.
const std::array<ParamInfo, kGlobalParamTotal> kGlobalParams = {{
    {0, "Reverb", "Time", ParamKind::Value, 0, 127, 0, "", false, 0},
    {1, "Reverb", "HighCut", ParamKind::Value, 0, 127, 0, "", false, 0},
    {2, "Reverb", "LowCut", ParamKind::Value, 0, 127, 0, "", false, 4},
    {3, "Reverb", "Volume", ParamKind::Value, 0, 127, 0, "", false, 0},
    {4, "Stereo Delay", "Volume", ParamKind::Value, 0, 127, 64, "", false, 0},
    {5, "Stereo Delay", "FeedBk", ParamKind::Value, 0, 127, 64, "", false, 0},
    {6, "Stereo Delay", "Delay L", ParamKind::Value, 1, 127, 0, "", false, 0},
    {7, "Stereo Delay", "Delay R", ParamKind::Value, 1, 127, 0, "", false, 0},
    {8, "Stereo Delay", "M. Rate", ParamKind::Value, 0, 127, 0, "", false, 0},
    {9, "Stereo Delay", "M.Depth", ParamKind::Value, 0, 127, 0, "", false, 0},
    {10, "Stereo Delay", "M.Phase", ParamKind::Value, 0, 127, 64, "", false, 0},
    {11, "Post Filters", "Low Cut", ParamKind::Value, 0, 127, 0, "", false, 0},
    {12, "Post Filters", "HighCut", ParamKind::Value, 0, 127, 0, "", false, 0},
    {13, "Sum Compressor", "Mode", ParamKind::Choice, 0, 2, 0, "Off|Peak|RMS", false, 1},
    {14, "Sum Compressor", "Couple", ParamKind::Choice, 0, 1, 0, "Mono|Stereo", false, 1},
    {15, "Sum Compressor", "AutoGain", ParamKind::Choice, 0, 1, 0, "Off|On", false, 1},
    {16, "Sum Compressor", "LkAhead", ParamKind::Value, 0, 127, 0, "", false, 1},
    {17, "Sum Compressor", "Threshd", ParamKind::Value, 0, 127, 0, "", false, 1},
    {18, "Sum Compressor", "Ratio", ParamKind::Value, 0, 127, 0, "", false, 1},
    {19, "Sum Compressor", "Attack", ParamKind::Value, 0, 127, 0, "", false, 1},
    {20, "Sum Compressor", "Release", ParamKind::Value, 0, 127, 0, "", false, 1},
    {21, "Sum Compressor", "OutGain", ParamKind::Value, 0, 127, 64, "", false, 1},
    {22, "Gui Features", "", ParamKind::Hidden, 0, 3, 0, "", false, 6},
}};

// Choice bytes index the row's '|' labels: byte 2 is 1, the second label of Osc 1 Mode, Saw/Tri,
// and byte 20 is 1, VCF 1 Low. Byte 88 is 1, inside MaxPoly's 1..16. Bytes 79..87 read 0, 0, 1, 2,
// 90, 32, 20, 64, 64: Compressor Off, Mono, AutoGain On.
const std::array<uint8_t, kPatchParamTotal> kDefaultPatch = {
    64, 64, 1, 0, 64, 64, 0, 127, 0, 0, 64, 64, 32, 127, 0, 0, 64, 64, 32, 127,
    1, 127, 0, 0, 64, 0, 0, 64, 0, 32, 0, 64, 0, 64, 127, 64, 80, 0, 0, 64,
    127, 64, 80, 64, 1, 1, 0, 64, 2, 0, 0, 1, 1, 0, 64, 2, 0, 127, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 100, 64, 64, 64, 32, 32, 0, 0, 64, 0,
    0, 1, 2, 90, 32, 20, 64, 64, 1};

// Bytes 13..21 repeat the patch's compressor bytes 79..87, so both compressors start with the same
// settings; byte 12 is 127 for the post high cut and the hidden byte 22 starts at 0.
const std::array<uint8_t, kGlobalParamTotal> kDefaultGlobals = {
    64, 64, 32, 127, 100, 80, 64, 64, 0, 0, 64, 0, 127, 0, 0, 1, 2, 90, 32, 20, 64, 64, 0};

// Entries 1..7 are controllers 1..7, 8 and 9 the two envelopes, 10 and 11 the LFOs, 12 the note.
const std::array<std::string_view, 13> kModSourceNames = {
    "Velocity", "Controller 1", "Controller 2", "Controller 3", "Controller 4",
    "Controller 5", "Controller 6", "Controller 7", "Amp EG", "EG 2", "LFO 1", "LFO 2", "Note"};

// Counts rows, not a prefix of indices: a version's parameters need not be the first n rows.
// Twenty-one rows carry a nonzero version, so version 0 counts 68, 1 gives 78, 2 gives 82, 3 gives
// 83, 4 and 5 give 85, and 6 or any higher version gives all 89; a negative version gives 0.
int patch_param_count(int version) {
    int n = 0;
    // The comparison is a bool, so each row adds 0 or 1.
    for (const ParamInfo& p : kPatchParams) n += p.since_version <= version;
    return n;
}

// Eleven rows carry a nonzero version: version 0 counts 12, versions 1 to 3 count 21, 4 and 5
// count 22, 6 and above all 23.
int global_param_count(int version) {
    int n = 0;
    for (const ParamInfo& p : kGlobalParams) n += p.since_version <= version;
    return n;
}

}  // namespace zpm
