// zpmplay play: songs through the sound output, one after another.
//
// A song is over when the player says so: its sequencer has ended and its
// tail has played (three seconds of releases and effects, or less once the
// sound has stayed below -90 dBFS for half a second). Then the ring drains,
// so the tail is heard, and the next file loads.
//
// On a terminal a one-screen display follows playback and keys control it;
// the terminal's settings are restored on every way out, Ctrl-C and Ctrl-Z
// included. Without a terminal each song gets one line and nothing else.
#include "tools/zpmplay/play.h"

#include <alsa/asoundlib.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "audio/player_output.h"
#include "converter/module_convert.h"
#include "player/player.h"
#include "tools/common/file_io.h"
#include "tools/common/program.h"
#include "tools/zpmplay/song_source.h"

namespace zpm {

namespace {

enum PlayExit { kPlayOk = 0, kPlayUsage = 1, kPlayNotLoaded = 2, kPlayLoadFault = 3, kPlayNoDevice = 4,
                kPlayInterrupted = 130 };

constexpr int kPollMs = 50;                 // display and key polling: about 20 times a second
constexpr int32_t kPauseFadeMs = 60;
constexpr int32_t kSeekMs = 5000;
constexpr int kVolumeStep = 5;
constexpr auto kDrainLimit = std::chrono::seconds(3);   // the ring plus a sound server's own buffer
constexpr auto kStallLimit = std::chrono::seconds(5);   // no refill for this long: the device is gone
constexpr int kDisplayLines = 7;
constexpr double kMeterFloorDb = -60.0;

// ---- the terminal ----------------------------------------------------------

// What the signal handlers need lives here; nothing else does.
volatile sig_atomic_t g_quit_signal = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_raw_active = 0;
termios g_saved_termios;
termios g_raw_termios;

constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";

void write_all(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Only async-signal-safe calls from here on.
void restore_terminal_now() {
    if (!g_raw_active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    write_all(STDOUT_FILENO, kShowCursor);
}

void on_quit_signal(int sig) {
    if (g_quit_signal) {
        // A second signal while the first is being handled: leave now.
        restore_terminal_now();
        _exit(128 + sig);
    }
    g_quit_signal = sig;
}

void on_stop_signal(int) {
    restore_terminal_now();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);   // delivered when this handler returns
}

void on_continue_signal(int) {
    if (g_raw_active) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_termios);
        write_all(STDOUT_FILENO, kHideCursor);
    }
    signal(SIGTSTP, on_stop_signal);
    g_redraw = 1;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Raw keys, no echo, hidden cursor for as long as it lives.
class Terminal {
public:
    Terminal() {
        if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
        g_raw_termios = g_saved_termios;
        g_raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        g_raw_termios.c_cc[VMIN] = 0;
        g_raw_termios.c_cc[VTIME] = 0;
        g_raw_active = 1;
        install(SIGTSTP, on_stop_signal);
        install(SIGCONT, on_continue_signal);
        tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_termios);
        write_all(STDOUT_FILENO, kHideCursor);
    }
    ~Terminal() {
        restore_terminal_now();
        g_raw_active = 0;
        signal(SIGTSTP, SIG_DFL);
        signal(SIGCONT, SIG_DFL);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int width() const {
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 40) return ws.ws_col;
        return 80;
    }
};

enum class Key { none, pause, back, forward, louder, softer, next, repeat, quit };

// Waits up to timeout_ms for input and decodes what arrived (arrow keys come
// as ESC [ x or ESC O x).
std::vector<Key> read_keys(int timeout_ms) {
    std::vector<Key> keys;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0 || !(pfd.revents & POLLIN)) return keys;
    char buf[64];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '\x1b' && i + 2 < n && (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
            switch (buf[i + 2]) {
            case 'A': keys.push_back(Key::louder); break;
            case 'B': keys.push_back(Key::softer); break;
            case 'C': keys.push_back(Key::forward); break;
            case 'D': keys.push_back(Key::back); break;
            default: break;
            }
            i += 2;
            continue;
        }
        switch (c) {
        case ' ': keys.push_back(Key::pause); break;
        case 'n': case 'N': keys.push_back(Key::next); break;
        case 'r': case 'R': keys.push_back(Key::repeat); break;
        case 'q': case 'Q': keys.push_back(Key::quit); break;
        default: break;
        }
    }
    return keys;
}

// ---- the display -----------------------------------------------------------

std::string clock_text(int32_t ms) {
    const int32_t s = std::max(0, ms) / 1000;
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// song.zpm -> song.wav, in the current folder.
std::string wav_name(const std::string& path) {
    std::string name = base_name(path);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + ".wav";
}

double level_db(float level) { return 20.0 * std::log10(std::max(level, 1e-7f)); }

// 0..1 on a dB scale from kMeterFloorDb to full scale.
double meter_fraction(float level) {
    return std::clamp((level_db(level) - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
}

struct Glyphs {
    bool utf8;
    std::string bar(double fraction, int width) const {
        std::string s;
        if (!utf8) {
            const int filled = static_cast<int>(std::lround(fraction * width));
            s.append(static_cast<size_t>(filled), '#');
            s.append(static_cast<size_t>(width - filled), '-');
            return s;
        }
        // Eighth blocks for a smooth edge.
        static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
        const int units = static_cast<int>(std::lround(fraction * width * 8));
        const int full = units / 8;
        for (int i = 0; i < full; ++i) s += "█";
        int used = full;
        if (full < width && units % 8 != 0) {
            s += kEighths[units % 8];
            ++used;
        }
        for (int i = used; i < width; ++i) s += "·";
        return s;
    }
    std::string column(double fraction) const {
        static const char* const kUtf8[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
        static const char kAscii[] = " .:-=+*#%@";
        if (utf8) return kUtf8[static_cast<int>(std::lround(fraction * 8))];
        return std::string(1, kAscii[static_cast<int>(std::lround(fraction * 9))]);
    }
};

// What one poll reads from the player and the output, under the output's lock.
struct Snapshot {
    bool ended = false;         // the sequencer is past the last event
    bool over = false;          // and the tail has played
    int32_t position_ms = 0;
    int64_t rendered = 0;
    float channel[16] = {};
};

struct ScreenState {
    std::string name;
    int index = 0, count = 0;
    int32_t elapsed_ms = 0, length_ms = 0;
    float main_left = 0.0f, main_right = 0.0f;
    const float* channel = nullptr;
    int volume = 100;
    int repeat = 0;   // -1 endless
    const char* status = "";
    std::string device;
};

class Display {
public:
    Display(const Terminal& term, bool utf8) : term_(term), glyphs_{utf8} {}

    void draw(const ScreenState& st) {
        const int width = term_.width() - 1;
        std::string lines[kDisplayLines];
        const std::string counter = "[" + std::to_string(st.index) + "/" + std::to_string(st.count) + "]";
        lines[0] = fit(" " + std::string(st.status) + "  " + st.name, width - static_cast<int>(counter.size()) - 1);
        lines[0] += std::string(static_cast<size_t>(std::max(1, width - display_width(lines[0]) - static_cast<int>(counter.size()))), ' ') + counter;

        const std::string times = "  " + clock_text(st.elapsed_ms) + " / " + clock_text(st.length_ms) + "  ";
        const int bar_width = std::max(10, width - static_cast<int>(times.size()) - 2);
        const double progress = st.length_ms > 0 ? std::clamp(double(st.elapsed_ms) / st.length_ms, 0.0, 1.0) : 1.0;
        lines[1] = times + "[" + glyphs_.bar(progress, bar_width) + "]";

        const int vu_width = std::max(10, width - 14);
        lines[2] = main_meter("L", st.main_left, vu_width);
        lines[3] = main_meter("R", st.main_right, vu_width);

        lines[4] = "  ";
        for (int c = 0; c < 16; ++c) {
            const std::string col = glyphs_.column(st.channel ? meter_fraction(st.channel[c]) : 0.0);
            lines[4] += col + col + " ";
        }
        lines[4] += " channels 1-16";

        char info[160];
        std::snprintf(info, sizeof info, "  volume %3d%%   repeat %s   device %s", st.volume,
                      st.repeat == 0 ? "off" : st.repeat < 0 ? "on" : ("x" + std::to_string(st.repeat)).c_str(),
                      st.device.c_str());
        lines[5] = fit(info, width);
        lines[6] = fit(glyphs_.utf8 ? "  space pause  ←/→ seek 5 s  ↑/↓ volume  n next  r repeat  q quit"
                                    : "  space pause  left/right seek 5 s  up/down volume  n next  r repeat  q quit",
                       width);

        std::string frame;
        if (drawn_) frame += "\x1b[" + std::to_string(kDisplayLines) + "F";
        for (const std::string& line : lines) frame += line + "\x1b[K\n";
        std::fwrite(frame.data(), 1, frame.size(), stdout);
        std::fflush(stdout);
        drawn_ = true;
    }

    void forget() { drawn_ = false; }

    // A line above the display, which is drawn anew below it.
    void message(const std::string& text) {
        if (drawn_) {
            std::printf("\x1b[%dF\x1b[J", kDisplayLines);
            drawn_ = false;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }

private:
    std::string main_meter(const char* side, float level, int width) const {
        char db[16];
        const double value = level_db(level);
        if (value <= kMeterFloorDb) std::snprintf(db, sizeof db, "  -inf dB");
        else std::snprintf(db, sizeof db, " %5.1f dB", value);
        return std::string("  ") + side + " " + glyphs_.bar(meter_fraction(level), width) + db;
    }
    // Columns a text takes (UTF-8 continuation bytes take none).
    static int display_width(const std::string& s) {
        int w = 0;
        for (unsigned char c : s) w += (c & 0xC0) != 0x80;
        return w;
    }
    static std::string fit(const std::string& s, int width) {
        if (display_width(s) <= width) return s;
        std::string out;
        int w = 0;
        for (unsigned char c : s) {
            if ((c & 0xC0) != 0x80 && ++w > width) break;
            out += static_cast<char>(c);
        }
        return out;
    }

    const Terminal& term_;
    Glyphs glyphs_;
    bool drawn_ = false;
};

// ---- playback --------------------------------------------------------------

struct Options {
    std::vector<std::string> files;
    std::string device = "default";
    int volume = 100;
    int32_t start_ms = 0;
    int repeat = 0;   // plays after the first; -1 endless
    bool quiet = false, verbose = false;
};

enum class SongEnd { finished, next, quit, interrupted, stalled };

struct Session {
    Options opt;
    PlayerPtr player;
    SoundPlayerOutput* output = nullptr;
    Terminal* term = nullptr;
    Display* display = nullptr;
    int volume = 100;
    int repeat = 0;             // the current repeat setting
    int repeat_when_on = -1;    // what `r` switches back to
};

void say(Session& s, const std::string& text) {
    if (s.display) s.display->message(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

// The render thread moves the position; read it while no render runs.
int32_t position_ms(Session& s) {
    s.output->lock();
    const int32_t ms = player_position_ms(*s.player);
    s.output->unlock();
    return ms;
}

Snapshot read_snapshot(Session& s, float& main_left, float& main_right) {
    Snapshot snap;
    SongPlayer& p = *s.player;
    // Under the output's lock no render runs, so the player's state and the
    // synthesizer's meters are read whole.
    s.output->lock();
    snap.ended = player_has_ended(p);
    snap.over = player_song_over(p);
    snap.position_ms = player_position_ms(p);
    snap.rendered = s.output->frames_rendered();
    player_get_main_vu(p, &main_left, &main_right);
    for (int c = 0; c < 16; ++c) {
        float l = 0.0f, r = 0.0f;
        player_get_channel_vu(p, c, &l, &r);
        snap.channel[c] = std::max(l, r);
    }
    s.output->unlock();
    return snap;
}

SongEnd play_song(Session& s, const std::string& path, int index) {
    using Clock = std::chrono::steady_clock;
    SongPlayer& p = *s.player;
    const int32_t length_ms = player_length_ms(p);

    player_set_volume(p, s.volume / 100.0f);
    player_play(p, s.opt.start_ms);
    int plays_left = s.repeat;
    bool paused = false;
    int32_t paused_ms = 0;
    bool draining = false;
    int64_t drain_target = 0;
    Clock::time_point drain_deadline{};
    int64_t last_rendered = -1;
    Clock::time_point last_progress = Clock::now();
    float main_left = 0.0f, main_right = 0.0f;

    for (;;) {
        if (g_quit_signal) return SongEnd::interrupted;
        std::vector<Key> keys;
        if (s.term) keys = read_keys(kPollMs);
        else std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));

        for (Key k : keys) {
            switch (k) {
            case Key::quit: return SongEnd::quit;
            case Key::next: return SongEnd::next;
            case Key::pause:
                if (draining) break;
                if (paused) {
                    player_play(p, paused_ms);
                } else {
                    paused_ms = position_ms(s);
                    player_stop(p, kPauseFadeMs);
                }
                paused = !paused;
                break;
            case Key::back:
            case Key::forward: {
                const int32_t from = paused ? paused_ms : position_ms(s);
                const int32_t step = k == Key::back ? -kSeekMs : kSeekMs;
                const int32_t to = std::max(0, std::min(from, length_ms) + step);
                if (paused) {
                    paused_ms = std::min(to, length_ms);
                } else {
                    draining = false;
                    player_play(p, to);
                }
                break;
            }
            case Key::louder:
            case Key::softer:
                s.volume = std::clamp(s.volume + (k == Key::louder ? kVolumeStep : -kVolumeStep), 0, 100);
                player_set_volume(p, s.volume / 100.0f);
                break;
            case Key::repeat:
                if (s.repeat != 0) {
                    s.repeat_when_on = s.repeat;
                    s.repeat = 0;
                } else {
                    s.repeat = s.repeat_when_on;
                }
                plays_left = s.repeat;
                break;
            case Key::none: break;
            }
        }

        const Snapshot snap = read_snapshot(s, main_left, main_right);
        const auto now = Clock::now();
        if (snap.rendered != last_rendered) {
            last_rendered = snap.rendered;
            last_progress = now;
        } else if (now - last_progress > kStallLimit) {
            return SongEnd::stalled;
        }

        if (!paused && !draining && snap.over) {
            if (plays_left != 0) {
                if (plays_left > 0) --plays_left;
                player_play(p, 0);
            } else {
                // Everything rendered so far is still to be heard; the rest of
                // the stream is silence.
                player_stop(p, 0);
                draining = true;
                drain_target = snap.rendered;
                drain_deadline = now + kDrainLimit;
            }
        }
        if (draining && (s.output->frames_played() >= drain_target || now > drain_deadline)) {
            return SongEnd::finished;
        }

        if (s.display) {
            ScreenState st;
            st.name = base_name(path);
            st.index = index + 1;
            st.count = static_cast<int>(s.opt.files.size());
            st.elapsed_ms = std::min(paused ? paused_ms : snap.position_ms, length_ms);
            st.length_ms = length_ms;
            // Nothing renders while paused, so the meters would freeze.
            static const float kQuiet[16] = {};
            if (paused) main_left = main_right = 0.0f;
            st.main_left = main_left;
            st.main_right = main_right;
            st.channel = paused ? kQuiet : snap.channel;
            st.volume = s.volume;
            st.repeat = s.repeat;
            st.status = paused ? "paused " : draining || snap.ended ? "ending " : "playing";
            st.device = s.opt.device;
            if (g_redraw) {
                // Back from a stop (Ctrl-Z): the shell wrote below the old
                // display, so draw a new one.
                g_redraw = 0;
                s.display->forget();
            }
            s.display->draw(st);
        }
    }
}

// Gives ALSA's own diagnostics nowhere to go: the reasons reach the user
// through the output's error text.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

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

// Reads a song with the limit every program keeps and loads it; a module of
// an older synthesizer version loads converted in memory, which is said.
LoadResult load_song(Session& s, const std::string& path, std::string& reason) {
    std::vector<uint8_t> bytes;
    if (cli::read_file(path, cli::kMaxSongFileSize, bytes, reason) != cli::ReadStatus::ok) {
        player_load_image(*s.player, {});   // closes the song before, as every load does
        return LoadResult::not_loaded;
    }
    const ConvertResult older = convert_module(bytes.data(), bytes.size());
    LoadResult r = player_load_image(*s.player, std::move(bytes));
    reason = player_load_reason(*s.player);
    if (r == LoadResult::load_fault && older.status == ConvertStatus::converted &&
        player_load_image(*s.player, older.bytes) == LoadResult::loaded) {
        r = LoadResult::loaded;
        if (!s.opt.quiet)
            say(s, "zpmplay: " + path + ": a module of the older sound-bank version " + std::to_string(older.from_version) +
                       ", converted in memory (conzpm writes the converted file)");
    }
    return r;
}

int run(Options opt) {
    Session s;
    s.opt = std::move(opt);
    s.volume = s.opt.volume;
    s.repeat = s.opt.repeat;
    s.repeat_when_on = s.opt.repeat != 0 ? s.opt.repeat : -1;
    s.player = player_create();
    player_set_silent_tail_cut(*s.player, true);
    SoundDevice device;
    device.name = s.opt.device;
    SoundPlayerOutput output(device);
    s.output = &output;
    player_set_output(*s.player, &output);
    snd_lib_error_set_handler(quiet_alsa);

    install(SIGINT, on_quit_signal);
    install(SIGTERM, on_quit_signal);
    install(SIGHUP, on_quit_signal);

    const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    int result = kPlayOk;
    {
        // The terminal is raw only inside this block; the destructor restores it
        // on every way out of it.
        std::unique_ptr<Terminal> term;
        std::unique_ptr<Display> display;
        if (interactive) {
            term = std::make_unique<Terminal>();
            display = std::make_unique<Display>(*term, utf8);
            s.term = term.get();
            s.display = display.get();
        }
        for (size_t i = 0; i < s.opt.files.size(); ++i) {
            if (g_quit_signal) break;
            const std::string& path = s.opt.files[i];
            std::string reason;
            const LoadResult r = load_song(s, path, reason);
            if (r != LoadResult::loaded) {
                say(s, "zpmplay: " + path + ": " + reason + " (" + load_result_name(r) + ")");
                result = std::max(result, r == LoadResult::load_fault ? int(kPlayLoadFault) : int(kPlayNotLoaded));
                continue;
            }
            if (!output.is_open()) {
                say(s, "zpmplay: " + output.error());
                say(s, "zpmplay: no sound device to play on; to write the song to a file instead:\n"
                       "  zpmplay render " + path + " -o " + wav_name(path));
                player_close(*s.player);
                result = kPlayNoDevice;
                break;
            }
            if (!interactive) {
                std::printf("Playing %s (%s)\n", path.c_str(), clock_text(player_length_ms(*s.player)).c_str());
                std::fflush(stdout);
            }
            const SongEnd end = play_song(s, path, static_cast<int>(i));
            player_close(*s.player);
            if (end == SongEnd::stalled) {
                say(s, "zpmplay: the sound device \"" + s.opt.device + "\" stopped taking audio");
                result = kPlayNoDevice;
                break;
            }
            if (end == SongEnd::quit) break;
            if (end == SongEnd::interrupted) break;
        }
    }
    player_set_output(*s.player, nullptr);
    if (g_quit_signal) return kPlayInterrupted;
    return result;
}

}  // namespace

}  // namespace zpm

int zpmplay_play(int argc, char** argv) {
    using namespace zpm;
    std::vector<char*> args(argv, argv + argc);
    if (args.size() > 1 && std::strcmp(args[1], "play") == 0) args.erase(args.begin() + 1);

    CLI::App app{"Plays ZPM songs on the sound card, one after another.", "zpmplay"};
    Options opt;
    std::string repeat_text = "0";
    app.add_option("songs", opt.files, "ZPM song files")->required();
    app.add_option("-d,--device", opt.device, "ALSA device (default: \"default\")");
    app.add_option("--volume", opt.volume, "volume in percent, 0..100 (default 100)")
        ->check(CLI::Range(0, 100));
    std::string start_text = "0";
    app.add_option("-s,--start", start_text, "start each song here: milliseconds, or minutes:seconds (1:30)")
        ->check(CLI::Validator(
            [](std::string& text) {
                int32_t ms = 0;
                return tools::parse_position_ms(text, ms) ? std::string() : "expects milliseconds or minutes:seconds";
            },
            "MS|M:SS"));
    app.add_flag("-q,--quiet", opt.quiet, "print errors only");
    app.add_flag("-v,--verbose", opt.verbose, "(the display says everything)");
    cli::add_version_flag(app, "zpmplay");
    app.add_option("-r,--repeat", repeat_text, "play each song N more times, or endlessly with 'inf'")
        ->check(CLI::Validator(
            [](std::string& text) {
                int n = 0;
                return parse_repeat(text, n) ? std::string() : "expects a number or 'inf'";
            },
            "N|inf"));
    app.footer(
        "Keys while playing: space pause/resume, left/right seek 5 s, up/down volume,\n"
        "n next song, r repeat on/off, q quit.\n"
        "Exit codes: 0 played, 1 bad command line, 2 a song not loaded, 3 a song with a\n"
        "load fault, 4 no usable sound device, 130 interrupted.\n"
        "Other verbs: zpmplay info SONG.zpm, zpmplay render SONG.zpm -o OUT.wav.\n"
        "Examples:\n"
        "  zpmplay song.zpm other.zpm\n"
        "  zpmplay --device plughw:1 --volume 70 --repeat inf song.zpm");
    try {
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kPlayOk : kPlayUsage;
    }
    parse_repeat(repeat_text, opt.repeat);
    tools::parse_position_ms(start_text, opt.start_ms);
    return run(std::move(opt));
}
