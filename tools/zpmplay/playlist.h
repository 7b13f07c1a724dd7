// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The files a command line names: songs as they are, and playlists
// (.m3u, .m3u8) expanded into the songs they list.
//
// A playlist is text, one entry a line, UTF-8 (a byte-order mark and
// CR LF line ends are taken as well): blank lines and lines starting with
// '#' (comments, #EXTM3U, #EXTINF) are skipped; a relative path is
// resolved against the playlist's own folder; a URL (scheme://) is not a
// file and is skipped with a note, as is a playlist that lists nothing;
// a playlist listed in a playlist is
// expanded in its place, up to a few levels deep.
#pragma once

#include <string>
#include <vector>

namespace zpm::tools {

struct PlaylistResult {
    std::vector<std::string> files;
    // One line per playlist that cannot be read or entry skipped, naming
    // the file and the reason.
    std::vector<std::string> problems;
    // kExitNotLoaded when a playlist could not be read, or when no file is
    // left to play (empty playlists, or ones of URLs only).
    int exit_code = 0;
};

bool is_playlist(const std::string& path);
// The entries of playlist text read from a file at list_path, resolved.
std::vector<std::string> parse_playlist(const std::string& text, const std::string& list_path,
                                        std::vector<std::string>& problems);
// Expands every playlist among the arguments.
PlaylistResult expand_arguments(const std::vector<std::string>& args);

}  // namespace zpm::tools
