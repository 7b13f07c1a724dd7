// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The parameter tables are the one numbering of patch and global bytes: each
// entry sits at its own index, the groups come in their stored order and
// sizes, and each format version holds the documented number of parameters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format/patch_layout.h"
#include "format/patch_map.h"

namespace zpm {
namespace {

// Counts runs of consecutive entries that share a group. A group whose entries are not adjacent
// shows up as two runs, so comparing the runs checks both order and contiguity.
template <size_t N>
std::vector<std::pair<std::string, int>> group_runs(const std::array<ParamInfo, N>& table) {
    std::vector<std::pair<std::string, int>> runs;
    for (const ParamInfo& p : table) {
        // p.group is converted to std::string so the name is compared by its characters.
        if (runs.empty() || runs.back().first != p.group) runs.emplace_back(std::string(p.group), 0);
        ++runs.back().second;
    }
    return runs;
}

TEST(ParamTable, EveryEntrysIndexIsItsPosition) {
    // Each table entry's index field must equal its array position, so looking an entry up by
    // index and by position give the same entry.
    for (size_t i = 0; i < kPatchParams.size(); ++i) EXPECT_EQ(kPatchParams[i].index, int(i)) << kPatchParams[i].name;
    for (size_t i = 0; i < kGlobalParams.size(); ++i) EXPECT_EQ(kGlobalParams[i].index, int(i)) << kGlobalParams[i].name;
}

TEST(ParamTable, NamedIndicesPointAtTheirEntries) {
    struct Case { int index; const char* group; const char* name; };
    const Case patch[] = {
        {kPanning, "Voice", "Panning"},          {kOsc2RingMod, "Osc 2", "RingMod"},
        {kFilterBalance, "Filters", "Balance"},  {kLfo1Polarity, "LFO 1", "Polarity"},
        {kKeySync, "Global", "KeySync"},          {kChanVol, "Global", "ChanVol"},
        {kBoost, "Global", "Boost"},              {kChanDistMode, "Channel Dist", "Mode"},
        {kChorusModPhase, "Chorus/Flanger", "M.Phase"}, {kCompOutGain, "Compressor", "OutGain"},
        {kMaxPoly, "Polyphony", "MaxPoly"},
    };
    for (const Case& c : patch) {
        // Each named index constant must land on the entry with the expected group and name.
        EXPECT_EQ(kPatchParams[c.index].group, c.group) << c.index;
        EXPECT_EQ(kPatchParams[c.index].name, c.name) << c.index;
    }
    const Case global[] = {
        {kReverbLowCut, "Reverb", "LowCut"}, {kDelayModPhase, "Stereo Delay", "M.Phase"},
        {kPostHighCut, "Post Filters", "HighCut"}, {kSumCompOutGain, "Sum Compressor", "OutGain"},
        {kGuiFeatures, "Gui Features", ""},
    };
    for (const Case& c : global) {
        EXPECT_EQ(kGlobalParams[c.index].group, c.group) << c.index;
        EXPECT_EQ(kGlobalParams[c.index].name, c.name) << c.index;
    }
}

TEST(ParamTable, SizesOfTheRowsAndTheirSplit) {
    // The patch groups listed below sum to this: 58 up to LFO 2, plus 10 + 4 + 7 + 9 + 1 = 89.
    EXPECT_EQ(kPatchParamTotal, 89);
    EXPECT_EQ(kVoiceParamCount, 59);
    EXPECT_EQ(kChannelParamBase, 59);
    EXPECT_EQ(kChannelParamCount, 29);
    EXPECT_EQ(kMaxPoly, 88);
    EXPECT_EQ(kPatchHeaderSize, 90);
    // The global groups sum to this: 4 + 7 + 2 + 9 + 1 = 23, where Gui Features is the 23rd entry.
    EXPECT_EQ(kGlobalParamTotal, 23);
    EXPECT_EQ(kGlobalParamCount, 22);
    EXPECT_EQ(kModNote, 12);
    EXPECT_EQ(kModSourceNames[kModController7], "Controller 7");
    EXPECT_EQ(kModSourceNames[kModLfo2], "LFO 2");
}

TEST(ParamTable, GroupsInStoredOrderWithTheirCounts) {
    const std::vector<std::pair<std::string, int>> patch = {
        {"Voice", 2}, {"Osc 1", 6}, {"Osc 2", 6}, {"Osc 3", 6}, {"VCF 1", 3}, {"VCF 2", 3},
        {"Filters", 2}, {"Voice Dist", 4}, {"Amp EG", 6}, {"EG 2", 6}, {"LFO 1", 7}, {"LFO 2", 7},
        {"Global", 10}, {"Channel Dist", 4}, {"Chorus/Flanger", 7}, {"Compressor", 9}, {"Polyphony", 1}};
    // The runs must match this list exactly: same groups, same order, same sizes.
    EXPECT_EQ(group_runs(kPatchParams), patch);
    const std::vector<std::pair<std::string, int>> global = {
        {"Reverb", 4}, {"Stereo Delay", 7}, {"Post Filters", 2}, {"Sum Compressor", 9}, {"Gui Features", 1}};
    EXPECT_EQ(group_runs(kGlobalParams), global);
}

TEST(ParamTable, ParameterCountsOfEachFormatVersion) {
    // The rows are indexed by version. Version 0's 68 patch parameters are exactly the groups up
    // to and including Global: 58 + 10.
    const int expected[][2] = {{68, 12}, {78, 21}, {82, 21}, {83, 21}, {83, 22}, {85, 22}, {89, 23}};
    for (int v = 0; v <= kCurrentBankVersion; ++v) {
        // The last row, 89 and 23, equals kPatchParamTotal and kGlobalParamTotal.
        EXPECT_EQ(patch_param_count(v), expected[v][0]) << "version " << v;
        EXPECT_EQ(global_param_count(v), expected[v][1]) << "version " << v;
    }
}

}  // namespace
}  // namespace zpm
