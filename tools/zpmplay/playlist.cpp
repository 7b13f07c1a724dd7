// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/playlist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "io/file_io.h"
#include "tools/zpmplay/exit_codes.h"

namespace zpm::tools {

namespace {

namespace fs = std::filesystem;

// Playlists are small; a bigger file is not one.
constexpr size_t kMaxPlaylistSize = size_t(4) << 20;
// A playlist that lists itself, directly or not, stops here.
constexpr int kMaxNesting = 8;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "http://...", "file:///..." : a scheme of letters, digits, + - . and then "://".
bool is_url(const std::string& entry) {
    const size_t colon = entry.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

void expand(const std::string& path, int depth, PlaylistResult& out) {
    if (!is_playlist(path)) {
        out.files.push_back(path);
        return;
    }
    if (depth >= kMaxNesting) {
        out.problems.push_back(path + ": playlists nested too deep (a playlist that lists itself?)");
        out.exit_code = first_failure(out.exit_code, kExitNotLoaded);
        return;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (io::read_file(path, kMaxPlaylistSize, bytes, reason) != io::ReadStatus::ok) {
        out.problems.push_back(path + ": " + reason);
        out.exit_code = first_failure(out.exit_code, kExitNotLoaded);
        return;
    }
    const std::string text(bytes.begin(), bytes.end());
    const std::vector<std::string> entries = parse_playlist(text, path, out.problems);
    if (entries.empty()) out.problems.push_back(path + ": lists no song files");
    for (const std::string& entry : entries) expand(entry, depth + 1, out);
}

}  // namespace

bool is_playlist(const std::string& path) {
    const std::string ext = lower(fs::path(path).extension().string());
    return ext == ".m3u" || ext == ".m3u8";
}

std::vector<std::string> parse_playlist(const std::string& text, const std::string& list_path,
                                        std::vector<std::string>& problems) {
    std::vector<std::string> entries;
    const fs::path folder = fs::path(list_path).parent_path();
    size_t at = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Leading and trailing blanks are not part of a name in a list.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line[0] == '#') continue;
        if (is_url(line)) {
            problems.push_back(list_path + ": " + line + ": not a file, skipped");
            continue;
        }
        const fs::path entry(line);
        entries.push_back(entry.is_absolute() || folder.empty() ? line : (folder / entry).string());
    }
    return entries;
}

PlaylistResult expand_arguments(const std::vector<std::string>& args) {
    PlaylistResult out;
    for (const std::string& a : args) expand(a, 0, out);
    // Playlists that are empty or list only URLs leave nothing: a run that
    // cannot play a single song is a failure, not a quiet success.
    if (out.files.empty() && !args.empty()) {
        out.problems.push_back("nothing to play");
        out.exit_code = first_failure(out.exit_code, kExitNotLoaded);
    }
    return out;
}

}  // namespace zpm::tools
