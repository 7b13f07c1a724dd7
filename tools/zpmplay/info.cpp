// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay info: the load result and what the song holds, read through
// libzpm's C API.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/program.h"
#include "tools/zpmplay/commands.h"
#include "tools/zpmplay/song_source.h"
#include "zpm/zpm.h"

namespace zpm::tools {

namespace {

// Seconds are truncated, not rounded, and minutes never roll over into hours: 125999 ms gives s =
// 125 and "2:05", and 3725000 ms gives "62:05".
std::string mm_ss(int32_t ms) {
    const int32_t s = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}


// Everything info says about one file, as JSON; the exit code of the file.
int describe(const std::string& path, nlohmann::json& j, bool quiet) {
    SongSource src;
    // open_song leaves the load status and reason in src whether or not it returns a song; a null
    // song is the failure path below.
    zpm_song* song = open_song(path, 44100, 0, src);
    // Resetting j means a json object that was used before holds only this file's fields.
    j = nlohmann::json::object();
    j["file"] = path;
    j["result"] = load_result_text(src.status);
    // length_ms is set before the failure check, so a failed file's JSON also carries it, as 0.
    j["length_ms"] = song ? zpm_song_length_ms(song) : 0;
    // A failure adds "reason", which print_text takes as the sign to stop early. The error line
    // goes to stderr even with --quiet, which only silences the conversion note.
    if (song == nullptr) {
        j["reason"] = src.reason;
        std::fprintf(stderr, "zpmplay: %s: %s (%s)\n", path.c_str(), src.reason.c_str(), load_result_text(src.status));
        return exit_code_of(src.status);
    }
    // A negative converted_from means the song was not converted.
    if (src.converted_from >= 0) {
        j["converted_from_version"] = src.converted_from;
        if (!quiet) std::fprintf(stderr, "zpmplay: %s: %s\n", path.c_str(), conversion_note(src.converted_from).c_str());
    }
    zpm_song_info info;
    zpm_song_get_info(song, &info);
    j["length"] = mm_ss(info.length_ms);
    j["time_division"] = info.time_division;
    j["max_time"] = info.max_time;
    j["tempo_events"] = info.tempo_events;
    j["patch_count"] = info.patch_count;
    // "Notes" are struck notes, as zpmtool counts them; the releases are
    // note events too.
    int32_t struck[ZPM_CHANNELS];
    // Per-channel struck counts come from their own call; the total comes from info.
    zpm_song_get_struck_notes(song, struck);
    j["notes"] = info.struck_notes;
    nlohmann::json channels = nlohmann::json::array();
    // All ZPM_CHANNELS channels go into the JSON, empty ones too; only the text output leaves out
    // silent channels.
    for (int c = 0; c < ZPM_CHANNELS; ++c) {
        channels.push_back({{"channel", c},
                            {"notes", struck[c]},
                            {"note_events", info.channel_notes[c]},
                            {"programs", info.channel_programs[c]},
                            {"controllers", info.channel_controllers[c]},
                            {"bends", info.channel_bends[c]}});
    }
    j["channels"] = channels;
    nlohmann::json texts = nlohmann::json::array();
    // Slots whose text is null are skipped, so the array can have gaps, and each entry keeps its
    // slot index.
    for (int k = 0; k < ZPM_TEXT_SLOTS; ++k)
        if (const char* text = zpm_song_text(song, k)) texts.push_back({{"index", k}, {"text", text}});
    j["speech_texts"] = texts;
    // The song is closed only here: the failure path above returns with no song to close.
    zpm_song_close(song);
    return kExitOk;
}

// Reads the object describe built; a failure object holds only file, result, length_ms and reason,
// so it returns before any other field is read.
void print_text(const nlohmann::json& j) {
    std::printf("file:          %s\n", j["file"].get<std::string>().c_str());
    std::printf("result:        %s\n", j["result"].get<std::string>().c_str());
    if (j.contains("reason")) {
        std::printf("reason:        %s\n", j["reason"].get<std::string>().c_str());
        return;
    }
    if (j.contains("converted_from_version"))
        std::printf("converted:     from sound-bank version %d, in memory\n", j["converted_from_version"].get<int>());
    std::printf("length:        %s (%d ms)\n", j["length"].get<std::string>().c_str(), j["length_ms"].get<int>());
    std::printf("time division: %d ticks per quarter\n", j["time_division"].get<int>());
    std::printf("tempo events:  %d\n", j["tempo_events"].get<int>());
    std::printf("patches:       %d\n", j["patch_count"].get<int>());
    std::printf("notes:         %d\n", j["notes"].get<int>());
    std::printf("channel  notes  note events  programs  controllers  bends\n");
    for (const auto& c : j["channels"]) {
        // A channel with no note events at all is left out of the table.
        if (c["note_events"].get<int>() == 0) continue;
        // Channels are 1..16 wherever people read them; the JSON keeps the
        // index its readers already use.
        std::printf("%7d %6d %12d %9d %12d %6d\n", c["channel"].get<int>() + 1, c["notes"].get<int>(),
                    c["note_events"].get<int>(), c["programs"].get<int>(), c["controllers"].get<int>(),
                    c["bends"].get<int>());
    }
    // Text slot indexes are printed as stored, from 0, unlike the channel numbers above.
    for (const auto& t : j["speech_texts"])
        std::printf("text %d: %s\n", t["index"].get<int>(), t["text"].get<std::string>().c_str());
}

}  // namespace

int info_main(int argc, char** argv) {
    CLI::App app{"Shows what ZPM songs hold: load result, length, tracks, patches, texts.", "zpmplay info"};
    std::vector<std::string> paths;
    bool json = false, quiet = false, verbose = false;
    // Marking the option required makes the parser reject a command line that names no song.
    app.add_option("songs", paths, "ZPM song files")->required();
    app.add_flag("--json", json,
                 "print JSON on stdout: one object, or an array of one object per file; \"channel\" there is the "
                 "index 0..15 of channels 1..16");
    app.add_flag("-q,--quiet", quiet, "print nothing on stderr but errors");
    app.add_flag("-v,--verbose", verbose, "accepted as by the other verbs; changes nothing: info prints it all");
    cli::add_version_flag(app, "zpmplay");
    app.footer("Exit codes: 0 loaded, 1 bad command line, 2 not loaded, 3 load fault; for several files the\n"
               "first failure's code, after every file has been shown.\n"
               "Examples:\n"
               "  zpmplay info song.zpm --json\n"
               "  zpmplay info *.zpm");
    // A code of 0 or more (help, version, or a parse error) ends the verb at once; a negative one
    // means the arguments were parsed and the files should be processed.
    if (const int code = cli::parse_command_line(app, argc, argv); code >= 0) return code;

    int exit_code = kExitOk;
    nlohmann::json all = nlohmann::json::array();
    for (size_t i = 0; i < paths.size(); ++i) {
        nlohmann::json j;
        const int code = describe(paths[i], j, quiet);
        // The first failing file sets the exit code, but every later file is still described.
        if (exit_code == kExitOk) exit_code = code;
        if (json) {
            all.push_back(j);
        } else {
            if (i > 0) std::printf("\n");
            // A single file that failed prints nothing on stdout, since stderr already has its
            // error; with several files, each one gets its block, failed ones included.
            if (code == kExitOk || paths.size() > 1) print_text(j);
        }
    }
    if (json) {
        // File names are bytes and texts 8-bit strings of any encoding:
        // what is not UTF-8 becomes U+FFFD instead of ending the program.
        const nlohmann::json& shown = paths.size() == 1 ? all[0] : all;
        // Indent of 2, ensure_ascii false so UTF-8 text stays as it is, and invalid bytes replaced
        // rather than throwing.
        std::printf("%s\n", shown.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return exit_code;
}

}  // namespace zpm::tools
