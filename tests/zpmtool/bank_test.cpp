// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Bank files: parameters by group and name with defaults for the rest,
// modulation by names, and a clear message for every kind of mistake.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/file_io.h"
#include "tools/zpmtool/lyrics.h"

namespace zpm::authoring::test {
namespace {

// Checks that bank_from_json reads patches and globals from JSON, fills every parameter not named
// with its default, takes choices by label or number and modulation entries by name or number, and
// that bank_to_json writes a bank that reads back the same. Each listed bad bank must throw a
// BankError whose message holds a given fragment naming the patch, group, parameter or program at
// fault. The bank under examples/banks must give each program to exactly one patch. The lyrics
// parser is checked the same way: blocks become speech texts, and spacing that would change how
// phonemes are read throws a LyricsError.
TEST(Bank, ParametersLeftOutTakeTheirDefaults) {
    const Bank b = bank_from_json(Json::parse(R"({"patches": [{"programs": [0], "VCF 2": {"Cutoff": 99}}]})"));
    // Only VCF 2 Cutoff is named, so the expected patch is the default one with the single byte
    // where the test places that parameter, index 24, set to 99.
    std::array<uint8_t, kPatchParamTotal> expected = kDefaultPatch;
    expected[24] = 99;
    EXPECT_EQ(b.patches[0].params, expected);
    // With no "globals" key in the JSON, every global takes its default.
    EXPECT_EQ(b.globals, kDefaultGlobals);
}

TEST(Bank, ChoicesByLabelOrNumberAndModulationByName) {
    // Choices come by label ("fm", "+-") or by number (Routing 2), MaxPoly sits at the patch's top
    // level, and the range string "0-1" expands to programs 0 and 1.
    const Bank b = bank_from_json(Json::parse(R"({"patches": [{"programs": ["0-1"],
        "Osc 2": {"Mode": "fm"}, "LFO 1": {"Polarity": "+-"}, "Filters": {"Routing": 2}, "MaxPoly": 16,
        "Modulation": [{"source": "LFO 2", "amount": 0, "destination": "Chorus/Flanger: M.Depth"},
                       {"source": 200, "amount": 127, "destination": 88},
                       {"source": "controller 7", "destination": "Voice: Panning"}]}],
        "globals": {"Post Filters": {"HighCut": 100}, "Gui Features": 3}})"));
    const BankPatch& p = b.patches[0];
    EXPECT_EQ(p.programs, (std::vector<int>{0, 1}));
    // A label stores its choice number: "fm" is expected to become 5.
    EXPECT_EQ(p.params[8], 5);
    EXPECT_EQ(p.params[49], 2);
    EXPECT_EQ(p.params[26], 2);
    EXPECT_EQ(p.params[88], 16);
    // Names become numbers (LFO 2 is source 11, "Chorus/Flanger: M.Depth" is destination 77),
    // numbers pass through unchanged (200, 127, 88), "controller 7" becomes source 7, and an entry
    // with no amount gets 64.
    EXPECT_EQ(p.mods, (std::vector<ModEntry>{{11, 0, 77}, {200, 127, 88}, {7, 64, 0}}));
    // Global groups read like patch groups: Post Filters HighCut lands at global 12, and the
    // top-level Gui Features at global 22.
    EXPECT_EQ(b.globals[12], 100);
    EXPECT_EQ(b.globals[22], 3);
}

TEST(Bank, WrittenBanksReadBackUnchanged) {
    Bank b = bank_from_json(Json::parse(R"({"drums": {"midi_channel": 10, "program": 127}, "patches": [
        {"name": "A", "programs": [0, 5, "7-9"], "Osc 1": {"Mode": "Noise"},
         "Modulation": [{"source": "Note", "amount": 90, "destination": "Amp EG: Decay"}]},
        {"name": "B", "programs": [127], "Compressor": {"Mode": "RMS", "Threshd": 12}}]})"));
    // Writing and reading again must give the same patch map, the same globals and the same drum
    // program.
    const Bank again = bank_from_json(bank_to_json(b));
    EXPECT_EQ(bank_patch_map(again), bank_patch_map(b));
    EXPECT_EQ(again.globals, b.globals);
    ASSERT_TRUE(again.drums);
    EXPECT_EQ(again.drums->program, 127);
    // Programs are written back in the form they were given: single numbers stay numbers and "7-9"
    // stays one range string, not 7, 8, 9.
    EXPECT_EQ(bank_to_json(b)["patches"][0]["programs"], Json::parse(R"([0, 5, "7-9"])"));
}

TEST(Bank, GlobalFilesGiveGroupsAloneOrUnderGlobals) {
    // A globals file may hold its groups at the top level, beside other keys such as
    // "description", or under a "globals" key; both forms must give the same array.
    const auto alone = globals_from_json(Json::parse(R"({"Stereo Delay": {"Delay L": 30}, "description": "x"})"));
    const auto nested = globals_from_json(Json::parse(R"({"globals": {"Stereo Delay": {"Delay L": 30}}})"));
    std::array<uint8_t, kGlobalParamTotal> expected = kDefaultGlobals;
    expected[6] = 30;
    EXPECT_EQ(alone, expected);
    EXPECT_EQ(nested, expected);
    // Global values are range-checked too: Delay L = 0 must throw.
    EXPECT_THROW(globals_from_json(Json::parse(R"({"Stereo Delay": {"Delay L": 0}})")), BankError);
}

// One rejected bank: a label for the trace, the JSON text, and a fragment its error message must
// contain.
struct BadBank {
    const char* name;
    const char* json;
    const char* message_part;
};

TEST(Bank, MistakesAreNamed) {
    // A message quotes a name with control bytes written as \x escapes, so a zero byte shows as
    // \x00 and an escape byte as \x1B, and an unknown name is followed by the known names or
    // choices. The program cases require that no two patches share a program, that some patch
    // holds program 0, and that a range does not run backwards.
    const BadBank cases[] = {
        {"unknown group", R"({"patches": [{"programs": [0], "Osc 4": {}}]})", "unknown group \"Osc 4\""},
        {"unknown parameter", R"({"patches": [{"name": "P", "programs": [0], "Osc 1": {"Volumee": 3}}]})",
         "patch \"P\": Osc 1: unknown parameter \"Volumee\" (known: Mode, Ringmod, Txpose, Detune, Color, Volume)"},
        {"value out of range", R"({"patches": [{"programs": [0], "Osc 1": {"Volume": 128}}]})",
         "Osc 1: Volume = 128 is outside its range 0..127"},
        {"value below range", R"({"patches": [{"programs": [0], "Chorus/Flanger": {"Delay L": 0}}]})",
         "Chorus/Flanger: Delay L = 0 is outside its range 1..127"},
        {"MaxPoly out of range", R"({"patches": [{"programs": [0], "MaxPoly": 17}]})", "MaxPoly = 17 is outside its range 1..16"},
        {"not a whole number", R"({"patches": [{"programs": [0], "Amp EG": {"Decay": 3.5}}]})", "is not a whole number"},
        // Beyond 64 bits an integer is parsed as a double: still whole, and out of range.
        {"integer beyond 64 bits", R"({"patches": [{"programs": [0], "Osc 1": {"Volume": 100000000000000000000}}]})",
         "Osc 1: Volume = 1e+20 is outside its range 0..127"},
        {"zero byte in a key", R"({"patches": [{"programs": [0], "Osc\u00001": {}}]})", "unknown group \"Osc\\x001\" (known:"},
        {"escape in a name", R"({"patches": [{"programs": [0], "Osc 1": {"Vol\u001b[2J": 1}}]})",
         "unknown parameter \"Vol\\x1B[2J\""},
        {"unknown choice", R"({"patches": [{"programs": [0], "VCF 1": {"Mode": "Lowpass"}}]})",
         "unknown choice \"Lowpass\" (choices: Off, Low, Band, High, Notch, All, MoogL, MoogH)"},
        {"unknown source", R"({"patches": [{"programs": [0], "Modulation": [{"source": "Wheel", "destination": 1}]}]})",
         "unknown modulation source \"Wheel\""},
        {"unknown destination", R"({"patches": [{"programs": [0], "Modulation": [{"source": 0, "destination": "VCF 3: Cutoff"}]}]})",
         "unknown modulation destination \"VCF 3: Cutoff\""},
        {"amount out of range", R"({"patches": [{"programs": [0], "Modulation": [{"source": 0, "amount": 128, "destination": 1}]}]})",
         "amount 128 is outside its range 0..127"},
        {"program twice", R"({"patches": [{"name": "A", "programs": [0, 3]}, {"name": "B", "programs": ["2-4"]}]})",
         "patch \"B\": program 3 already belongs to patch \"A\""},
        {"no program 0", R"({"patches": [{"programs": [1]}]})", "no patch holds program 0"},
        {"bad range", R"({"patches": [{"programs": ["9-3"]}]})", "program range \"9-3\""},
        {"unknown top key", R"({"patches": [{"programs": [0]}], "global": {}})", "unknown key \"global\""},
        {"unknown global", R"({"patches": [{"programs": [0]}], "globals": {"Reverb": {"Size": 3}}})",
         "globals: Reverb: unknown parameter \"Size\""},
        {"no patches", R"({"globals": {}})", "non-empty \"patches\""},
        {"drum channel", R"({"patches": [{"programs": [0]}], "drums": {"midi_channel": 17, "program": 1}})", "midi_channel 17"},
    };
    for (const BadBank& c : cases) {
        // SCOPED_TRACE puts the case name on every failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        try {
            // A bank that parses fails the case. Only BankError is caught, so any other exception
            // fails the whole test.
            bank_from_json(Json::parse(c.json));
            ADD_FAILURE() << "accepted";
        } catch (const BankError& e) {
            // The check is a substring search, so a fragment may be just the middle of the
            // message; the out-of-range cases, for example, leave out the patch prefix.
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(Bank, TheDefaultBankCoversEveryProgram) {
    // The bank is looked for under ZPM_SOURCE_DIR when that is set, and under the working folder
    // otherwise.
    const char* dir = std::getenv("ZPM_SOURCE_DIR");
    const Bank b = bank_from_json(Json::parse(read_text_file(std::string(dir ? dir : ".") + "/examples/banks/default.json")));
    // owners counts how many patches list each program, so a gap (0) or an overlap (2) fails with
    // that program's number printed.
    std::array<int, kProgramCount> owners{};
    for (const BankPatch& p : b.patches)
        for (int program : p.programs) ++owners[program];
    for (int p = 0; p < kProgramCount; ++p) EXPECT_EQ(owners[p], 1) << p;
    EXPECT_GE(b.patches.size(), 16u);
    ASSERT_TRUE(b.drums);
    EXPECT_EQ(b.drums->midi_channel, 10);
}

TEST(Lyrics, BlocksCommentsAndLayout) {
    // Lines starting with # are comments, spaces and line breaks inside a block are dropped, and
    // blank lines end a block: "!hh eh _ l" and "  !ow _" join into one text, and "2ae , sil"
    // becomes "2ae,sil".
    const auto texts = lyrics_parse("# title\n!hh eh _ l\n  !ow _\n\n\n# second\n2ae , sil\n");
    EXPECT_EQ(texts, (std::vector<std::string>{"!hheh_l!ow_", "2ae,sil"}));
}

TEST(Lyrics, LayoutThatWouldChangeTheReadingIsRefused) {
    // Each case pairs a refused layout with a fragment of its message; lines are counted from 1.
    const struct {
        const char* text;
        const char* message_part;
    } cases[] = {
        {"!t h ax _", "line 1: \"t h\" would be read as \"th\""},
        {"ok\n!s il _", "line 2: \"s il\" would be read as \"sil\""},
        {"!e a _", "\"e a\" would be read as \"ea\""},
        {"!c ax _", "no phoneme name starts at \"cax\""},
        {"!699051ae _", "line 1: the multiplier 699051 is above 699050"},
        {"ok\n!ih 99999999999999999999999ae _", "line 2: the multiplier 99999999999999999999999 is above"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            lyrics_parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const LyricsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // Spacing that keeps the reading is accepted, as is a multiplier of exactly 699050. A
    // multiplier written with many leading zeros counts by its value, 12, not by its length.
    EXPECT_NO_THROW(lyrics_parse("!th ax _ !s ih _ 3,"));
    EXPECT_NO_THROW(lyrics_parse("!699050ae _ 000000000000000012ih"));
}

}  // namespace
}  // namespace zpm::authoring::test
