// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/lyrics.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "synth/speech/phoneme_tables.h"
#include "synth/speech/speech.h"

namespace zpm::authoring {

namespace {

// Length of the phoneme name that the synthesizer finds at s (first match in
// table order, letters compared without regard to case), 0 for none.
size_t phoneme_at(const std::string& s, size_t pos) {
    for (int k = 0; k < kNamedPhonemeCount; ++k) {
        const char* name = kPhonemes[k].name;
        const size_t len = std::strlen(name);
        bool match = pos + len <= s.size();
        for (size_t i = 0; match && i < len; ++i) match = ((s[pos + i] | 0x20) == (name[i] | 0x20));
        if (match) return len;
    }
    return 0;
}

// Where the synthesizer's reading of a text puts the boundaries between its
// items: "!", "_", or optional digits followed by a phoneme name or by one
// other character.
std::vector<bool> item_starts(const std::string& text, std::string& unknown_letter) {
    std::vector<bool> starts(text.size() + 1, false);
    size_t pos = 0;
    while (pos < text.size()) {
        starts[pos] = true;
        if (text[pos] == '!' || text[pos] == '_') {
            ++pos;
            continue;
        }
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos == text.size()) break;
        const size_t len = phoneme_at(text, pos);
        if (len == 0 && std::isalpha(static_cast<unsigned char>(text[pos])) && unknown_letter.empty())
            unknown_letter = text.substr(pos, 3);
        pos += len ? len : 1;
    }
    starts[text.size()] = true;
    return starts;
}

struct Piece {
    std::string text;
    int line;
};

// A multiplier beyond what the synthesizer's step count can hold would play
// its frame for a day and more instead of as written.
void check_multipliers(const Piece& p) {
    for (size_t pos = 0; pos < p.text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(p.text[pos]))) {
            ++pos;
            continue;
        }
        const size_t start = pos;
        uint64_t value = 0;
        for (; pos < p.text.size() && std::isdigit(static_cast<unsigned char>(p.text[pos])); ++pos)
            if (value <= uint64_t(kSpeechMaxMultiplier)) value = value * 10 + uint64_t(p.text[pos] - '0');
        if (value > uint64_t(kSpeechMaxMultiplier))
            throw LyricsError("line " + std::to_string(p.line) + ": the multiplier " + p.text.substr(start, pos - start) +
                              " is above " + std::to_string(kSpeechMaxMultiplier) +
                              ", the longest a phoneme can be held");
    }
}

std::string finish_text(const std::vector<Piece>& pieces) {
    std::string text;
    std::vector<size_t> joins;   // positions where layout space was removed
    std::vector<int> join_lines;
    for (const Piece& p : pieces) {
        if (!text.empty()) {
            joins.push_back(text.size());
            join_lines.push_back(p.line);
        }
        text += p.text;
    }
    std::string unknown;
    const std::vector<bool> starts = item_starts(text, unknown);
    for (size_t k = 0; k < joins.size(); ++k) {
        if (starts[joins[k]]) continue;
        // Find the item that spans the join to name it.
        size_t a = joins[k];
        while (a > 0 && !starts[a]) --a;
        size_t b = joins[k];
        while (!starts[b]) ++b;
        throw LyricsError("line " + std::to_string(join_lines[k]) + ": \"" + text.substr(a, joins[k] - a) + " " +
                          text.substr(joins[k], b - joins[k]) + "\" would be read as \"" + text.substr(a, b - a) +
                          "\"; write it without the space if that is meant");
    }
    if (!unknown.empty())
        throw LyricsError("line " + std::to_string(pieces.front().line) + ": no phoneme name starts at \"" + unknown +
                          "\"");
    return text;
}

}  // namespace

std::vector<std::string> lyrics_parse(const std::string& file_text) {
    std::vector<std::string> texts;
    std::vector<Piece> pieces;
    std::istringstream in(file_text);
    std::string line;
    int number = 0;
    auto finish = [&] {
        if (!pieces.empty()) texts.push_back(finish_text(pieces));
        pieces.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            finish();
            continue;
        }
        if (line[first] == '#') continue;
        if (line.find('\0') != std::string::npos)
            throw LyricsError("line " + std::to_string(number) + ": \"" + line +
                              "\" holds a zero byte, where a stored text would end");
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            pieces.push_back({word, number});
            check_multipliers(pieces.back());
        }
    }
    finish();
    return texts;
}

}  // namespace zpm::authoring
