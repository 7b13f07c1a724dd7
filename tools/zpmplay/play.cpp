// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay play: the command line of the terminal player, and the loop that
// ties the terminal, the display and the playback session together.
//
// On a terminal a display follows playback and keys control it; with
// TERM=dumb a single status line does; without a terminal each song gets
// one line on stdout and nothing else.
#include "tools/zpmplay/play.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "audio/output_adapter.h"
#include "audio/sound_output.h"
#include "cli/program.h"
#include "tools/zpmplay/display.h"
#include "tools/zpmplay/exit_codes.h"
#include "tools/zpmplay/keys.h"
#include "tools/zpmplay/playlist.h"
#include "tools/zpmplay/session.h"
#include "tools/zpmplay/song_source.h"
#include "tools/zpmplay/terminal.h"

namespace zpm::tools {

namespace {

constexpr int kPollMs = 50;   // display and key polling: about 20 times a second
// A --device value equal to this lists the devices instead of opening one.
constexpr const char* kListDevices = "help";

struct Options {
    std::vector<std::string> files;
    std::string device = "default";
    SessionOptions session;
    bool shuffle = false;
    bool verbose = false;
};

// On success, sets repeat to -1 for endless or to 0..1000000, and leaves it untouched on failure.
// "12" gives 12; "12x" fails because used is 2, not 3; "-1" fails; a number too large for long
// throws out_of_range, which the catch turns into false.
bool parse_repeat(const std::string& text, int& repeat) {
    if (text == "inf" || text == "infinite" || text == "forever") {
        repeat = -1;
        return true;
    }
    try {
        size_t used = 0;
        const long n = std::stol(text, &used);
        if (used != text.size() || n < 0 || n > 1000000) return false;
        repeat = static_cast<int>(n);
        return true;
    } catch (...) {
        return false;
    }
}

// Prints one aligned line per device and always succeeds, even when none is found.
int list_devices() {
    sound_quiet_library_messages();
    const std::vector<SoundDeviceInfo> devices = sound_list_devices();
    if (devices.empty()) {
        std::printf("no ALSA PCM devices found; \"default\" may still play\n");
        return kExitOk;
    }
    size_t width = 0;
    for (const SoundDeviceInfo& d : devices) width = std::max(width, d.name.size());
    for (const SoundDeviceInfo& d : devices)
        std::printf("%-*s  %s\n", static_cast<int>(width), d.name.c_str(), d.description.c_str());
    return kExitOk;
}

// What the display shows, read from the session and the levels the library
// publishes as it renders.
ScreenState screen_state(const PlaybackSession& s, const std::string& device) {
    ScreenState st;
    const std::string& path = s.current_file();
    const size_t slash = path.find_last_of('/');
    // Only the part after the last '/' is shown; a path with no slash is shown whole.
    st.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // This is clamped so that an index past the end, as when the last song has finished, shows as
    // count: index 3 of 3 gives min(4, 3) = 3.
    st.index = std::min(s.index() + 1, s.count());
    st.count = s.count();
    st.elapsed_ms = s.elapsed_ms();
    st.length_ms = s.length_ms();
    // Nothing renders while paused, so the meters would freeze: show them
    // empty instead.
    const bool live = s.state() != SessionState::paused;
    // The channel levels come in left/right pairs per channel; each meter shows the louder side.
    // If zpm_song_levels fails, the meters stay at zero.
    float main[2] = {0.0f, 0.0f}, channels[2 * ZPM_CHANNELS] = {};
    if (live && zpm_song_levels(s.song(), main, channels) == ZPM_OK) {
        st.main_left = main[0];
        st.main_right = main[1];
        for (int c = 0; c < ZPM_CHANNELS; ++c)
            st.channel[static_cast<size_t>(c)] = std::max(channels[2 * c], channels[2 * c + 1]);
    }
    for (int c = 0; c < ZPM_CHANNELS; ++c) st.muted[static_cast<size_t>(c)] = s.channel_muted(c);
    st.volume = s.volume();
    st.repeat = s.repeat();
    st.loop_all = s.loop_all();
    st.status = state_name(s.state());
    // During a song's tail, "ending" is shown in place of "playing".
    if (st.status == "playing" && s.in_tail()) st.status = "ending";
    st.device = device;
    return st;
}

int run(Options opt) {
    PlaylistResult list = expand_arguments(opt.files);
    for (const std::string& problem : list.problems) std::fprintf(stderr, "zpmplay: %s\n", problem.c_str());
    // Seeded from random_device, so every run gets a new order.
    if (opt.shuffle) std::shuffle(list.files.begin(), list.files.end(), std::mt19937(std::random_device{}()));

    install_player_signals();
    sound_quiet_library_messages();
    // Keys and the display need both ends on a terminal; with either one redirected, the player
    // runs without a display.
    const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    const bool dumb = terminal_is_dumb(std::getenv("TERM"));
    // Without setlocale, nl_langinfo would report the C locale's codeset and never "UTF-8".
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    SoundDevice device;
    device.name = opt.device;
    OutputAdapter output(make_alsa_backend(device));
    SteadyClock clock;

    // Playlist failures from the expansion above count first.
    int exit_code = list.exit_code;
    {
        // The terminal is raw only inside this block; the destructor restores
        // it on every way out of it.
        std::unique_ptr<Terminal> term;
        std::unique_ptr<Display> display;
        if (interactive) {
            term = std::make_unique<Terminal>();
            display = std::make_unique<Display>(stdout, utf8, dumb);
        }
        // Without a display, messages go to stderr, so stdout keeps only the "Playing" lines.
        auto say = [&](const std::string& line) {
            if (display) display->message(line);
            else std::fprintf(stderr, "%s\n", line.c_str());
        };
        // A full display already shows the song, so nothing is printed. A dumb terminal gets a
        // message line, and no terminal gets a stdout line flushed at once, so a reader of a pipe
        // sees each song as it starts.
        auto started = [&](const std::string& path, int32_t length_ms) {
            if (interactive && !dumb) return;
            if (display) display->message("Playing " + path + " (" + clock_text(length_ms) + ")");
            else {
                std::printf("Playing %s (%s)\n", path.c_str(), clock_text(length_ms).c_str());
                std::fflush(stdout);
            }
        };
        // Declared after term, so it is destroyed before term at the end of the block, and the
        // terminal is restored last.
        PlaybackSession session(output, clock, list.files, opt.session, say, started);
        while (!session.finished() && quit_signal() == 0) {
            // Checking finished right after step keeps the loop from reading keys or drawing once
            // the last song is over.
            session.step();
            if (session.finished()) break;
            if (term) {
                // read_input waits up to kPollMs for keys, which paces the loop; without a
                // terminal, the sleep below does that.
                for (const Command& c : decode_keys(Terminal::read_input(kPollMs))) {
                    // Help and redraw need the display, so they are handled here, yet every
                    // command, these two included, still goes to the session.
                    if (c.action == Action::help) {
                        for (std::string_view line : key_help(utf8)) say("  " + std::string(line));
                    } else if (c.action == Action::redraw) {
                        display->refresh();
                    }
                    session.handle(c);
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            }
            if (display && !session.finished()) {
                // After a resize or a stop the old drawing is gone or out of
                // place: draw a new one below.
                if (take_redraw()) display->forget();
                // The width is read on each frame, so the drawing follows a resize.
                display->draw(screen_state(session, opt.device), Terminal::width());
            }
        }
        // A playlist failure outranks the session's own code.
        exit_code = first_failure(exit_code, session.exit_code());
    }
    // A quit signal decides the exit code over everything else: SIGINT gives 130. It is checked
    // after the block, so the terminal is already restored.
    if (const int sig = quit_signal(); sig != 0) return cli::exit_code_of_signal(sig);
    return exit_code;
}

}  // namespace

}  // namespace zpm::tools

int zpmplay_play(int argc, char** argv) {
    using namespace zpm::tools;
    std::vector<char*> args(argv, argv + argc);
    // A copy of argv loses an explicit "play", so "zpmplay play a.zpm" parses the same as "zpmplay
    // a.zpm".
    if (args.size() > 1 && std::strcmp(args[1], "play") == 0) args.erase(args.begin() + 1);

    CLI::App app{"Plays ZPM songs and playlists on the sound card, one after another.", "zpmplay"};
    Options opt;
    // Kept as text until parsing is done; the validator checks it, and the value is stored after
    // parsing.
    std::string repeat_text = "0";
    app.add_option("songs", opt.files, "ZPM song files and playlists (.m3u, .m3u8)");
    app.add_option("-d,--device", opt.device, "ALSA device (default: \"default\"); 'help' lists them");
    app.add_option("--volume", opt.session.volume, "volume in percent, 0..100 (default 100)")
        ->check(CLI::Range(0, 100));
    std::string start_text = "0";
    app.add_option("-s,--start", start_text, "start each song here: milliseconds, or minutes:seconds (1:30)")
        ->check(CLI::Validator(
            [](std::string& text) {
                int32_t ms = 0;
                // An empty string tells CLI11 the text is valid; any other string is the error it
                // shows.
                return parse_position_ms(text, ms) ? std::string() : "expects milliseconds or minutes:seconds";
            },
            "MS|M:SS"));
    app.add_option("-r,--repeat", repeat_text, "play each song N more times, or endlessly with 'inf'")
        ->check(CLI::Validator(
            [](std::string& text) {
                int n = 0;
                return parse_repeat(text, n) ? std::string() : "expects a number or 'inf'";
            },
            "N|inf"));
    app.add_flag("--shuffle", opt.shuffle, "play the files in a random order");
    app.add_flag("--loop-all", opt.session.loop_all, "after the last file, start again with the first");
    app.add_flag("-q,--quiet", opt.session.quiet, "print errors only");
    app.add_flag("-v,--verbose", opt.verbose, "accepted as by the other verbs; changes nothing: the display shows it all");
    zpm::cli::add_version_flag(app, "zpmplay");
    app.footer(std::string(
                   "Keys while playing: space pause/resume, left/right seek 5 s, up/down volume,\n"
                   "n next file, p or b previous file, r repeat on/off, 1-9 and 0 mute channels 1-10,\n"
                   "shifted 1-6 (! @ # $ % ^) mute channels 11-16, h or ? key help, Ctrl-L redraw, q quit.\n") +
               kExitCodeHelp +
               "\nOther verbs: zpmplay info SONG.zpm, zpmplay render SONG.zpm -o OUT.wav.\n"
               "Examples:\n"
               "  zpmplay song.zpm other.zpm\n"
               "  zpmplay --shuffle --loop-all list.m3u\n"
               "  zpmplay --device plughw:1 --volume 70 --repeat inf --start 1:30 song.zpm\n"
               "  zpmplay --device help");
    if (const int code = zpm::cli::parse_command_line(app, static_cast<int>(args.size()), args.data()); code >= 0)
        return code;
    // This is checked before the file list, so "--device help" works without naming any song.
    if (opt.device == kListDevices) return list_devices();
    if (opt.files.empty()) {
        std::fprintf(stderr, "zpmplay: no song to play\nRun with --help for more information.\n");
        return kExitUsage;
    }
    // The return values are not checked here because the validators have already accepted any text
    // given on the command line.
    parse_repeat(repeat_text, opt.session.repeat);
    parse_position_ms(start_text, opt.session.start_ms);
    return run(std::move(opt));
}
