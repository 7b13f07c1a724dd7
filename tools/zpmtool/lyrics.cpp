#include "tools/zpmtool/lyrics.h"

#include <sstream>

namespace zpm::authoring {

std::vector<std::string> lyrics_parse(const std::string& file_text) {
    std::vector<std::string> texts;
    std::string current;
    bool in_text = false;
    std::istringstream in(file_text);
    std::string line;
    auto finish = [&] {
        if (in_text && !current.empty()) texts.push_back(current);
        current.clear();
        in_text = false;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            finish();
            continue;
        }
        if (line[first] == '#') continue;
        in_text = true;
        for (char c : line)
            if (c != ' ' && c != '\t') current += c;
    }
    finish();
    return texts;
}

}  // namespace zpm::authoring
