// zpmplay info: the load result and what the song holds, read through
// libzpm's C API.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "tools/zpmplay/commands.h"
#include "zpm/zpm.h"

namespace zpm::tools {

namespace {

std::string mm_ss(int32_t ms) {
    const int32_t s = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

constexpr size_t kReasonSize = 512;

}  // namespace

int info_main(int argc, char** argv) {
    CLI::App app{"Shows what a ZPM song holds: load result, length, tracks, patches, texts.", "zpmplay info"};
    std::string path;
    bool json = false;
    app.add_option("song", path, "ZPM song file")->required();
    app.add_flag("--json", json, "print one JSON object on stdout");
    app.footer("Exit codes: 0 loaded, 1 bad command line, 2 not loaded, 3 load fault.\n"
               "Example: zpmplay info song.zpm --json");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    int status = ZPM_OK;
    char reason[kReasonSize];
    zpm_song* song = zpm_song_open_file(path.c_str(), 44100, 0, &status, reason, sizeof reason);
    nlohmann::json j;
    j["file"] = path;
    j["result"] = load_result_text(status);
    j["length_ms"] = song ? zpm_song_length_ms(song) : 0;
    if (song == nullptr) {
        j["reason"] = reason;
        if (json) std::printf("%s\n", j.dump(2).c_str());
        std::fprintf(stderr, "zpmplay: %s: %s (%s)\n", path.c_str(), reason, load_result_text(status));
        return exit_code_of(status);
    }

    zpm_song_info info;
    zpm_song_get_info(song, &info);
    j["length"] = mm_ss(info.length_ms);
    j["time_division"] = info.time_division;
    j["max_time"] = info.max_time;
    j["tempo_events"] = info.tempo_events;
    j["patch_count"] = info.patch_count;
    nlohmann::json channels = nlohmann::json::array();
    for (int c = 0; c < ZPM_CHANNELS; ++c) {
        channels.push_back({{"channel", c},
                            {"notes", info.channel_notes[c]},
                            {"programs", info.channel_programs[c]},
                            {"controllers", info.channel_controllers[c]},
                            {"bends", info.channel_bends[c]}});
    }
    j["channels"] = channels;
    nlohmann::json texts = nlohmann::json::array();
    for (int k = 0; k < ZPM_TEXT_SLOTS; ++k)
        if (const char* text = zpm_song_text(song, k)) texts.push_back({{"index", k}, {"text", text}});
    j["speech_texts"] = texts;
    zpm_song_close(song);

    if (json) {
        // Texts are 8-bit strings of any encoding: replace what is not UTF-8.
        std::printf("%s\n", j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return kExitOk;
    }
    std::printf("file:          %s\n", path.c_str());
    std::printf("result:        loaded\n");
    std::printf("length:        %s (%d ms)\n", mm_ss(info.length_ms).c_str(), info.length_ms);
    std::printf("time division: %d ticks per quarter\n", info.time_division);
    std::printf("tempo events:  %d\n", info.tempo_events);
    std::printf("patches:       %d\n", info.patch_count);
    std::printf("channel  notes  programs  controllers  bends\n");
    for (const auto& c : channels) {
        if (c["notes"].get<int>() == 0) continue;
        std::printf("%7d %6d %9d %12d %6d\n", c["channel"].get<int>(), c["notes"].get<int>(),
                    c["programs"].get<int>(), c["controllers"].get<int>(), c["bends"].get<int>());
    }
    for (const auto& t : texts)
        std::printf("text %d: %s\n", t["index"].get<int>(), t["text"].get<std::string>().c_str());
    return kExitOk;
}

}  // namespace zpm::tools
