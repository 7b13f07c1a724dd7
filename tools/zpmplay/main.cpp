// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay: plays, renders and inspects ZPM songs from the command line.
//
//   zpmplay SONG.zpm [MORE.zpm ...]        play through the sound card
//   zpmplay info SONG.zpm [--json]         what the song holds
//   zpmplay render SONG.zpm -o OUT.wav     render to a WAV file
//
// Exit codes: tools/zpmplay/exit_codes.h, the same numbers in every verb.
#include <cstdio>
#include <cstring>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/program.h"
#include "tools/zpmplay/commands.h"
#include "tools/zpmplay/exit_codes.h"
#ifdef ZPMPLAY_HAVE_PLAY
#include "tools/zpmplay/play.h"
#endif

namespace {

int run(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "--version" || verb == "-V") {
        std::printf("%s\n", zpm::cli::version_line("zpmplay").c_str());
        return zpm::tools::kExitOk;
    }
    if (verb == "info") return zpm::tools::info_main(argc - 1, argv + 1);
    if (verb == "render") return zpm::tools::render_main(argc - 1, argv + 1);
#ifdef ZPMPLAY_HAVE_PLAY
    return zpmplay_play(argc, argv);
#else
    if (verb == "--help" || verb == "-h" || verb.empty()) {
        std::printf("usage: zpmplay info SONG.zpm [--json]\n"
                    "       zpmplay render SONG.zpm -o OUT.wav [options]\n");
        return verb.empty() ? zpm::tools::kExitUsage : zpm::tools::kExitOk;
    }
    std::fprintf(stderr, "zpmplay: this build has no sound output; use 'zpmplay render'\n");
    return zpm::tools::kExitUsage;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    zpm::cli::keep_standard_streams_apart();
    return zpm::cli::finish_standard_output("zpmplay", run(argc, argv));
}
