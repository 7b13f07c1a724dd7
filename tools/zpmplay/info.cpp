// zpmplay info: the load result and what the song holds.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "player/player.h"
#include "tools/zpmplay/commands.h"

namespace zpm::tools {

namespace {

std::string mm_ss(int32_t ms) {
    const int32_t s = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

int exit_code_of(LoadResult r) {
    switch (r) {
    case LoadResult::loaded: return kExitOk;
    case LoadResult::not_loaded: return kExitNotLoaded;
    case LoadResult::load_fault: return kExitLoadFault;
    }
    return kExitLoadFault;
}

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

    auto player = player_create_seeded(0);
    const LoadResult r = player_load_file(*player, path);
    const SongModule& m = player->module;
    nlohmann::json j;
    j["file"] = path;
    j["result"] = load_result_name(r);
    j["length_ms"] = r == LoadResult::loaded ? player_length_ms(*player) : 0;
    if (r != LoadResult::loaded) {
        j["reason"] = player->load_reason;
        if (json) std::printf("%s\n", j.dump(2).c_str());
        std::fprintf(stderr, "zpmplay: %s: %s (%s)\n", path.c_str(), player->load_reason.c_str(),
                     load_result_name(r));
        return exit_code_of(r);
    }

    j["length"] = mm_ss(player_length_ms(*player));
    j["time_division"] = m.time_division;
    j["max_time"] = m.max_time;
    j["tempo_events"] = m.global_count;
    j["patch_count"] = player->synth->patch_entries;
    nlohmann::json channels = nlohmann::json::array();
    for (int c = 0; c < 16; ++c) {
        const ChannelTracks& t = m.channels[c];
        int32_t controllers = 0;
        if (t.note_count > 0)
            for (int k = 0; k < kControllerTracks; ++k) controllers += t.controller_count[k];
        channels.push_back({{"channel", c},
                            {"notes", t.note_count},
                            {"programs", t.note_count > 0 ? t.program_count : 0},
                            {"controllers", controllers},
                            {"bends", t.note_count > 0 ? t.bend_count : 0}});
    }
    j["channels"] = channels;
    nlohmann::json texts = nlohmann::json::array();
    for (int k = 0; k < kSongTextSlots; ++k)
        if (m.speech_texts[k]) texts.push_back({{"index", k}, {"text", m.speech_texts[k]}});
    j["speech_texts"] = texts;

    if (json) {
        // Texts are 8-bit strings of any encoding: replace what is not UTF-8.
        std::printf("%s\n", j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return kExitOk;
    }
    std::printf("file:          %s\n", path.c_str());
    std::printf("result:        loaded\n");
    std::printf("length:        %s (%d ms)\n", mm_ss(player_length_ms(*player)).c_str(), player_length_ms(*player));
    std::printf("time division: %d ticks per quarter\n", m.time_division);
    std::printf("tempo events:  %d\n", m.global_count);
    std::printf("patches:       %d\n", player->synth->patch_entries);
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
