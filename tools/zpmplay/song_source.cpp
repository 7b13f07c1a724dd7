// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/song_source.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "io/file_io.h"

namespace zpm::tools {

namespace {

constexpr size_t kReasonSize = 512;

// Opens the bytes, converting a module of an older version in memory.
zpm_song* open_bytes(const std::vector<uint8_t>& bytes, int32_t rate, uint32_t seed, int& status, std::string& reason) {
    // Starts empty, so reason is an empty string unless the library writes text into it.
    char text[kReasonSize] = "";
    zpm_song* song = zpm_song_open_memory_ex(bytes.data(), bytes.size(), rate, seed, ZPM_OPEN_CONVERT_OLDER, &status,
                                             text, sizeof text);
    reason = text;
    return song;
}

}  // namespace

// Resets src first, so status, reason and converted_from (back to -1) never carry over from an
// earlier call; a failed read keeps the reason read_file gave.
zpm_song* open_song(const std::string& path, int32_t rate, uint32_t seed, SongSource& src) {
    src = SongSource{};
    if (io::read_file(path, io::kMaxSongFileSize, src.bytes, src.reason) != io::ReadStatus::ok) {
        src.status = ZPM_NOT_LOADED;
        return nullptr;
    }
    // An empty file is turned away before the library sees it, with a reason of its own.
    if (src.bytes.empty()) {
        src.status = ZPM_NOT_LOADED;
        src.reason = "the file is empty";
        return nullptr;
    }
    zpm_song* song = open_bytes(src.bytes, rate, seed, src.status, src.reason);
    if (song == nullptr) return nullptr;
    zpm_song_info info;
    zpm_song_get_info(song, &info);
    // converted_from is set only when the library reports a conversion, and stays -1 otherwise.
    if (info.converted) src.converted_from = info.converted_from;
    return song;
}

// Status and reason are thrown away here: a failure shows only as a null song.
zpm_song* reopen_song(const SongSource& src, int32_t rate, uint32_t seed) {
    int status = ZPM_OK;
    std::string reason;
    return open_bytes(src.bytes, rate, seed, status, reason);
}

std::string conversion_note(int converted_from) {
    return "a module of the older sound-bank version " + std::to_string(converted_from) +
           ", converted in memory (conzpm writes the converted file)";
}

// Example: "90000" gives 90000; "1:30.5" gives round((1 * 60 + 30.5) * 1000) = 90500.
bool parse_position_ms(const std::string& text, int32_t& ms) {
    if (text.empty()) return false;
    const size_t colon = text.find(':');
    char* end = nullptr;
    if (colon == std::string::npos) {
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // The digit test on the first character rejects what strtoll alone would let through, such
        // as a leading sign or space ("-5", " 5"), and the end check rejects trailing text
        // ("90s").
        if (*end != '\0' || v < 0 || v > INT32_MAX || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
        ms = static_cast<int32_t>(v);
        return true;
    }
    const std::string minutes = text.substr(0, colon), seconds = text.substr(colon + 1);
    if (minutes.empty() || seconds.empty() || !std::isdigit(static_cast<unsigned char>(minutes[0])) ||
        !std::isdigit(static_cast<unsigned char>(seconds[0])))
        return false;
    const long long m = std::strtoll(minutes.c_str(), &end, 10);
    if (*end != '\0') return false;
    const double s = std::strtod(seconds.c_str(), &end);
    // Seconds must stay below 60, so "1:60" fails; only the first colon splits, so "1:2:3" fails
    // here as well, because strtod stops at the second colon.
    if (*end != '\0' || !std::isfinite(s) || s >= 60.0) return false;
    const double total = std::round((double(m) * 60.0 + s) * 1000.0);
    if (total > INT32_MAX) return false;
    ms = static_cast<int32_t>(total);
    return true;
}

}  // namespace zpm::tools
