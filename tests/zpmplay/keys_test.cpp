// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The terminal player's key map, byte for byte.
#include <gtest/gtest.h>

#include "tools/zpmplay/keys.h"

namespace zpm::tools {
namespace {

using Commands = std::vector<Command>;

TEST(Keys, EveryKeyAndSequence) {
    const struct {
        const char* bytes;
        Commands commands;
    } cases[] = {
        {" ", {{Action::pause}}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {{Action::louder}, {Action::softer}, {Action::seek_forward}, {Action::seek_back}}},
        {"\x1bOC\x1bOD", {{Action::seek_forward}, {Action::seek_back}}},   // application cursor mode
        {"nN", {{Action::next}, {Action::next}}},
        {"pPbB", {{Action::previous}, {Action::previous}, {Action::previous}, {Action::previous}}},
        {"rR", {{Action::repeat}, {Action::repeat}}},
        {"hH?", {{Action::help}, {Action::help}, {Action::help}}},
        {"\x0c", {{Action::redraw}}},
        {"qQ", {{Action::quit}, {Action::quit}}},
        {"1", {{Action::mute, 0}}},
        {"9", {{Action::mute, 8}}},
        {"0", {{Action::mute, 9}}},
        {"!@#$%^", {{Action::mute, 10}, {Action::mute, 11}, {Action::mute, 12}, {Action::mute, 13},
                    {Action::mute, 14}, {Action::mute, 15}}},
        // Unknown keys and sequences are skipped, the keys around them kept.
        {"xz\x01", {}},
        {"\x1b[1;5Cq", {{Action::quit}}},     // Ctrl-right
        {"\x1b[15~n", {{Action::next}}},      // F5
        {"\x1b", {}},                         // a lone escape
        {"\x1b[", {}},                        // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(decode_keys(c.bytes), c.commands) << testing::PrintToString(c.bytes);
}

TEST(Keys, HelpNamesEveryKey) {
    for (bool utf8 : {false, true}) {
        std::string all;
        for (std::string_view line : key_help(utf8)) all += std::string(line) + "\n";
        for (const char* key : {"space", "n ", "p b", "r ", "1-9 0", "! @ # $ % ^", "Ctrl-L", "h ?", "q "})
            EXPECT_NE(all.find(key), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace zpm::tools
