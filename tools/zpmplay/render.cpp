// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay render: a song into an audio file (WAV, FLAC, Ogg Vorbis, Opus,
// MP3), as fast as the machine allows, or one file per channel (stems).
// It renders through libzpm's C API, as any program embedding the library.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include <CLI/CLI.hpp>

#include "io/file_io.h"
#include "cli/program.h"
#include "tools/zpmplay/commands.h"
#include "tools/zpmplay/containers.h"
#include "tools/zpmplay/display.h"
#include "tools/zpmplay/progress.h"
#include "tools/zpmplay/song_source.h"
#include "zpm/zpm.h"

namespace zpm::tools {

namespace {

constexpr int32_t kBlockFrames = 4096;
constexpr double kMaxSeconds = 86400.0, kMaxTail = 3600.0;
// --quality runs from the smallest file to the best sound.
constexpr double kBestQuality = 10.0;
// The progress line is redrawn at most this often.
constexpr double kProgressInterval = 0.1;
constexpr int kDefaultColumns = 80;

// The tags --tag takes, as libsndfile names what each container stores:
// WAV in its LIST/INFO chunk, FLAC and Ogg as comments, MP3 in ID3v2.
struct TagName {
    const char* key;
    int type;
};
constexpr TagName kTagNames[] = {
    {"title", SF_STR_TITLE},     {"artist", SF_STR_ARTIST}, {"album", SF_STR_ALBUM},
    {"date", SF_STR_DATE},       {"genre", SF_STR_GENRE},   {"tracknumber", SF_STR_TRACKNUMBER},
    {"comment", SF_STR_COMMENT}, {"copyright", SF_STR_COPYRIGHT}, {"license", SF_STR_LICENSE},
    {"software", SF_STR_SOFTWARE},
};

struct RenderSettings {
    const Container* container = nullptr;
    SampleFormat format = SampleFormat::s16;
    int32_t rate = 44100;
    uint32_t seed = 0;
    int32_t threads = 1;
    int32_t start_ms = 0;
    double seconds = -1.0, tail = 3.0;
    double quality = -1.0;           // 0..10 for the lossy encoders; below 0 their own default
    std::map<int, std::string> tags; // libsndfile's string types
    std::string label;               // the name the progress line shows
    bool progress = false;
};

// The tag type of a --tag key (case does not matter); 0 when unknown.
int tag_type(std::string key) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const TagName& t : kTagNames)
        if (key == t.key) return t.type;
    return 0;
}

std::string tag_names() {
    std::string names;
    for (const TagName& t : kTagNames) names += (names.empty() ? "" : ", ") + std::string(t.key);
    return names;
}

int stderr_columns() {
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return kDefaultColumns;
}

// The one progress line on the terminal, redrawn in place: blanks cover
// what a longer line before it left.
class ProgressLine {
public:
    void draw(const RenderProgress& p) {
        const std::string line = progress_line(p, stderr_columns());
        const int shown = display_width(line);
        std::fprintf(stderr, "\r%s%*s", line.c_str(), std::max(0, shown_ - shown), "");
        std::fflush(stderr);
        shown_ = shown;
    }

private:
    int shown_ = 0;
};

// Whether the output named by -o is a terminal: binary audio there is
// nothing anyone can read, and it garbles the terminal.
bool output_is_terminal(const std::string& out) {
    if (io::is_standard_output(out)) return isatty(STDOUT_FILENO) == 1;
    struct stat st{};
    if (::stat(out.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(out.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool terminal = isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

// An output that is not a regular file (standard output, /dev/null, a FIFO):
// without an extension it gets WAV, as standard output does.
bool output_is_stream(const std::string& out) {
    if (io::is_standard_output(out)) return true;
    struct stat st{};
    return ::stat(out.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Frames the render writes: the song from the start plus its tail, or
// exactly --seconds.
int64_t total_frames(const zpm_song* song, const RenderSettings& s) {
    const double song_seconds = std::max(0, zpm_song_length_ms(song) - s.start_ms) / 1000.0;
    const double total_seconds = s.seconds >= 0.0 ? s.seconds : song_seconds + s.tail;
    return static_cast<int64_t>(std::llround(total_seconds * s.rate));
}

// libsndfile needs to seek back to finish a header; standard output and
// pipes cannot. There the file is made in an unnamed temporary file (gone
// with the process, whatever ends it) and then copied out.
int scratch_file() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.zpmplay.XXXXXX";
    fd = ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

bool copy_out(int from, io::OutputFile& out, std::string& error) {
    if (::lseek(from, 0, SEEK_SET) != 0) {
        error = std::string("cannot read back the rendered file: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read back the rendered file: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        if (!out.write(buf.data(), size_t(n), error)) return false;
    }
}

// Renders song into out; false with a reason.
bool render_into(zpm_song* song, const RenderSettings& s, int64_t total, io::OutputFile& out, std::string& error) {
    const bool direct = out.seekable();
    const int fd = direct ? out.fd() : scratch_file();
    if (fd < 0) {
        error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    struct CloseScratch {
        int fd;
        bool owned;
        ~CloseScratch() {
            if (owned) ::close(fd);
        }
    } scratch{fd, !direct};

    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = 2;
    info.format = sndfile_format(*s.container, s.format, total);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        error = sf_strerror(nullptr);
        return false;
    }
    // Floats beyond full scale clip in 24-bit files instead of wrapping.
    if (s.format == SampleFormat::s24) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Tags and the encoder's quality go in before the first sample: Ogg and
    // FLAC write them in their headers, and WAV puts them before its data.
    // A tag a container has no place for is left out.
    for (const auto& [type, text] : s.tags) sf_set_string(file, type, text.c_str());
    if (s.quality >= 0.0) {
        double level = 1.0 - s.quality / kBestQuality;   // libsndfile's compression level: 0 best, 1 smallest
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }

    std::vector<float> block(2 * kBlockFrames);
    std::vector<short> pcm(2 * kBlockFrames);
    bool ok = true;
    const auto started = std::chrono::steady_clock::now();
    ProgressLine line;
    double drawn_at = -kProgressInterval;
    for (int64_t done = 0; done < total && ok;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(kBlockFrames, total - done));
        // The tail asked of the library covers the total, so a short render
        // does not happen; should it, silence follows instead of stale samples.
        if (s.format == SampleFormat::s16) {
            const size_t got = zpm_song_render_s16(song, pcm.data(), n);
            std::fill(pcm.begin() + static_cast<std::ptrdiff_t>(2 * got), pcm.end(), short{0});
            ok = sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
        } else {
            const size_t got = zpm_song_render_f32(song, block.data(), n);
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(2 * got), block.end(), 0.0f);
            ok = sf_writef_float(file, block.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
        }
        if (!ok) error = std::string("write failed: ") + sf_strerror(file);
        done += static_cast<int64_t>(n);
        if (s.progress) {
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (now - drawn_at >= kProgressInterval || done == total) {
                line.draw({s.label, done, total, s.rate, now});
                drawn_at = now;
            }
        }
    }
    if (s.progress) std::fputc('\n', stderr);
    if (sf_close(file) != 0 && ok) {
        ok = false;
        error = "cannot finish the file";
    }
    if (ok && !direct) ok = copy_out(fd, out, error);
    return ok;
}

// Sets the song up for a render of s: its tail, its start.
void prepare_song(zpm_song* song, const RenderSettings& s) {
    // The library ends the song after its tail in whole milliseconds; this
    // command's own length (--seconds, a tail of any fraction) is never
    // longer than the tail asked of the library.
    const double tail_ms = s.seconds >= 0.0 ? 2147483647.0 : std::min(2147483647.0, std::ceil(s.tail * 1000.0));
    zpm_song_set_tail_ms(song, static_cast<int32_t>(tail_ms));
    if (s.start_ms > 0) zpm_song_seek_ms(song, s.start_ms);
}

// One output file of the render: opened beside its target, filled, committed.
int render_file(zpm_song* song, const RenderSettings& s, const std::string& path, const std::string& input) {
    prepare_song(song, s);
    RenderSettings shown = s;
    if (shown.label.empty()) shown.label = std::filesystem::path(input).filename().string();
    io::OutputFile out;
    std::string error;
    if (!out.open(path, {input}, error) || !render_into(song, shown, total_frames(song, s), out, error) ||
        !out.commit(error)) {
        out.abandon();
        std::fprintf(stderr, "zpmplay: %s: %s\n", path.c_str(), error.c_str());
        return kExitOutput;
    }
    return kExitOk;
}

// "song" from "/music/song.zpm": the stem of the stem files' names.
std::string base_name(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? "song" : name;
}

// Threads are only a matter of speed: when the system cannot start them,
// the song renders the same file on the threads it has, and says so.
void use_threads(zpm_song* song, int32_t threads) {
    if (zpm_song_set_threads(song, threads) != ZPM_OK)
        std::fprintf(stderr, "zpmplay: cannot start %d threads; rendering on fewer\n", static_cast<int>(threads));
}

// One file per channel that has notes: the song with only that channel
// sounding, through every effect. The set is written whole or not at all:
// every stem goes to a temporary file, on disk, before the first one takes
// its name, so a full disk or an interrupted run leaves the folder (and any
// stems it held) as it was.
int render_stems(const SongSource& src, zpm_song* song, const RenderSettings& s, const std::string& dir,
                 const std::string& input, bool verbose) {
    std::error_code ec;
    const bool made_folder = !std::filesystem::is_directory(dir, ec);
    if (made_folder && !std::filesystem::create_directory(dir, ec)) {
        std::fprintf(stderr, "zpmplay: %s: cannot make the folder: %s\n", dir.c_str(), ec.message().c_str());
        return kExitOutput;
    }
    struct Stem {
        std::string path;
        int channel;
        std::unique_ptr<io::OutputFile> file;
    };
    std::vector<Stem> set;
    auto give_up = [&](const std::string& path, const std::string& error, int code) {
        if (!error.empty()) std::fprintf(stderr, "zpmplay: %s: %s\n", path.c_str(), error.c_str());
        set.clear();   // removes the temporary files
        std::error_code ignored;
        if (made_folder) std::filesystem::remove(dir, ignored);   // only while empty
        return code;
    };
    zpm_song_info info;
    zpm_song_get_info(song, &info);
    for (int c = 0; c < ZPM_CHANNELS; ++c) {
        if (info.channel_notes[c] == 0) continue;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-ch%02d.", c + 1);
        Stem stem{(std::filesystem::path(dir) / (base_name(input) + suffix + s.container->name)).string(), c,
                  std::make_unique<io::OutputFile>()};
        zpm_song* one = reopen_song(src, s.rate, s.seed);
        if (!one) return give_up(stem.path, "", kExitLoadFault);
        use_threads(one, s.threads);
        for (int other = 0; other < ZPM_CHANNELS; ++other) zpm_song_set_channel_mute(one, other, other != c);
        prepare_song(one, s);
        std::string error;
        RenderSettings stem_settings = s;
        stem_settings.label = std::filesystem::path(stem.path).filename().string();
        bool ok = stem.file->open(stem.path, {input}, error) &&
                  render_into(one, stem_settings, total_frames(one, s), *stem.file, error);
        zpm_song_close(one);
        // What the disk may still refuse shows up here, before any stem is
        // renamed, rather than in the middle of the renames.
        if (ok && stem.file->seekable() && ::fsync(stem.file->fd()) != 0) {
            error = std::string("write error: ") + std::strerror(errno);
            ok = false;
        }
        if (!ok) return give_up(stem.path, error, kExitOutput);
        set.push_back(std::move(stem));
    }
    for (Stem& stem : set) {
        std::string error;
        if (!stem.file->commit(error)) return give_up(stem.path, error, kExitOutput);
        if (verbose) std::fprintf(stderr, "%s: channel %d\n", stem.path.c_str(), stem.channel + 1);
    }
    return kExitOk;
}

// Seconds must be a real number: NaN passes every range check.
CLI::Validator finite_in(double lo, double hi, const std::string& what = "a number of seconds",
                         const std::string& shown = "SECONDS") {
    return CLI::Validator(
        [lo, hi, what](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
                return "must be " + what + " in " + CLI::detail::to_string(lo) + ".." + CLI::detail::to_string(hi);
            return {};
        },
        shown);
}

}  // namespace

int render_main(int argc, char** argv) {
    CLI::App app{"Renders a ZPM song into an audio file: WAV, FLAC, Ogg Vorbis, Opus or MP3.", "zpmplay render"};
    std::string path, out, stems, type, format, start = "0";
    std::vector<std::string> tags;
    RenderSettings s;
    bool quiet = false, verbose = false;
    app.add_option("song", path, "ZPM song file")->required();
    auto* output = app.add_option("-o,--output", out,
                                  "file to write; - for standard output (never a terminal). Standard output, "
                                  "/dev/null and a FIFO without an extension get WAV unless --type");
    auto* stem_dir =
        app.add_option("--stems", stems, "write one file per channel into this folder instead: SONG-chNN.EXT");
    output->excludes(stem_dir);
    app.add_option("--type", type, "container: " + container_names() + " (default: from the extension)");
    app.add_option("--format", format,
                   "samples: s16 as the sound card gets them (default), s24, or f32 the engine's floats "
                   "(WAV: all three; FLAC: s16, s24; Ogg, Opus, MP3 encode the floats)");
    app.add_option("--seconds", s.seconds, "render exactly this long instead of the song plus its tail")
        ->check(finite_in(0.0, kMaxSeconds));
    app.add_option("--tail", s.tail, "seconds after the song's end for releases and reverb (default 3)")
        ->check(finite_in(0.0, kMaxTail));
    app.add_option("--start", start, "start position: milliseconds, or minutes:seconds (1:30)");
    auto* rate = app.add_option("--rate", s.rate, "sample rate, 44100..96000 (default 44100; for Opus 48000, "
                                                  "the one rate it takes)")
                     ->check(CLI::Range(44100, 96000));
    app.add_option("--quality", s.quality,
                   "Ogg Vorbis, Opus and MP3: 0 the smallest file .. 10 the best sound (default: the encoder's own)")
        ->check(finite_in(0.0, kBestQuality, "a number", "0..10"));
    app.add_option("--tag", tags,
                   "KEY=VALUE written into the file (repeatable); keys: " + tag_names() +
                       ". Every file gets title (the song's file name without .zpm) and software and comment "
                       "(this program and its version); --tag replaces them, KEY= leaves one out");
    app.add_option("--seed", s.seed, "seed of the sample-and-hold counter (default 0)");
    const unsigned cores = std::thread::hardware_concurrency();
    s.threads = cores > 0 ? static_cast<int32_t>(std::min<unsigned>(cores, ZPM_MAX_THREADS)) : 1;
    app.add_option("--threads", s.threads,
                   "threads that render the channels (default: all cores); any count writes the same file")
        ->check(CLI::Range(1, ZPM_MAX_THREADS));
    app.add_flag("-q,--quiet", quiet, "print errors only (no progress bar)");
    app.add_flag("-v,--verbose", verbose, "say on stderr what was written: file, container, samples, rate");
    cli::add_version_flag(app, "zpmplay");
    app.footer("Exit codes: 0 written, 1 bad command line, 2 not loaded, 3 load fault, 4 output failed.\n"
               "A failed or interrupted render leaves no file behind and an existing one as it was.\n"
               "Examples:\n"
               "  zpmplay render song.zpm -o song.wav --format f32 --tail 5\n"
               "  zpmplay render song.zpm -o song.flac --format s24 --rate 96000\n"
               "  zpmplay render song.zpm -o - --type flac | flac -t -\n"
               "  zpmplay render song.zpm --stems stems/");
    if (const int code = cli::parse_command_line(app, argc, argv); code >= 0) return code;

    // Ogg Opus takes 48000 Hz only, a rate the engine renders natively: an
    // Opus output without --rate is rendered at it.
    const Container* named = !type.empty() ? container_named(type) : !out.empty() ? container_for_file(out) : nullptr;
    const bool rate_from_container = rate->count() == 0 && named && named->only_rate;
    if (rate_from_container) s.rate = named->only_rate;

    // A song that cannot be read is named first; then everything about the
    // output is settled before a sample is rendered.
    SongSource src;
    zpm_song* song = open_song(path, s.rate, s.seed, src);
    if (song == nullptr) {
        std::fprintf(stderr, "zpmplay: %s: %s (%s)\n", path.c_str(), src.reason.c_str(), load_result_text(src.status));
        return exit_code_of(src.status);
    }
    use_threads(song, s.threads);
    struct Close {
        zpm_song* s;
        ~Close() { zpm_song_close(s); }
    } closer{song};
    auto usage = [](const std::string& message) {
        std::fprintf(stderr, "zpmplay render: %s\n", message.c_str());
        return kExitUsage;
    };
    if (out.empty() && stems.empty()) return usage(app.count("--output") ? "the output name is empty" : "name an output with -o, or a folder with --stems");
    if (!parse_position_ms(start, s.start_ms)) return usage("--start " + start + ": not milliseconds or minutes:seconds");
    if (!type.empty()) {
        s.container = container_named(type);
        if (!s.container) return usage("--type " + type + ": not one of " + container_names());
    } else if (out == "-") {
        s.container = container_named("wav");
    } else if (!out.empty()) {
        s.container = container_for_file(out);
        if (!s.container && output_is_stream(out)) s.container = container_named("wav");
        if (!s.container)
            return usage(out + ": no known file type in its name (" + container_names() + "); name one with --type");
    } else {
        s.container = container_named("wav");
    }
    if (format.empty()) {
        s.format = s.container->lossy() ? SampleFormat::codec : SampleFormat::s16;
    } else if (!sample_format_named(format, s.format)) {
        return usage("--format " + format + ": not one of s16, s24, f32");
    } else if (!s.container->takes(s.format)) {
        return usage(std::string(s.container->title) + (s.container->lossy() ? " encodes the floats itself: leave out --format" :
                                                         std::string(" does not store ") + format + " samples"));
    }
    if (s.container->only_rate && s.rate != s.container->only_rate)
        return usage(std::string(s.container->title) + " takes --rate " + std::to_string(s.container->only_rate));
    if (s.rate > s.container->max_rate)
        return usage(std::string(s.container->title) + " takes rates up to " + std::to_string(s.container->max_rate));
    if (s.quality >= 0.0 && !s.container->lossy())
        return usage(std::string("--quality is for the lossy formats (ogg, opus, mp3); ") + s.container->title +
                     " keeps every sample");
    if (!out.empty() && output_is_terminal(out))
        return usage(io::is_standard_output(out)
                         ? "standard output is a terminal: redirect it to a file or a program, or name a file with -o"
                         : out + " is a terminal: name a file, or - for standard output redirected to a program");
    s.tags[SF_STR_TITLE] = base_name(path);
    s.tags[SF_STR_SOFTWARE] = cli::name_and_version("zpmplay");
    s.tags[SF_STR_COMMENT] = "rendered by " + cli::name_and_version("zpmplay");
    for (const std::string& tag : tags) {
        const size_t eq = tag.find('=');
        const int tag_kind = eq == std::string::npos ? 0 : tag_type(tag.substr(0, eq));
        if (tag_kind == 0) return usage("--tag " + tag + ": not KEY=VALUE with a key of " + tag_names());
        if (eq + 1 == tag.size()) s.tags.erase(tag_kind);   // KEY= leaves the tag out
        else s.tags[tag_kind] = tag.substr(eq + 1);
    }
    SF_INFO check{};
    check.samplerate = s.rate;
    check.channels = 2;
    check.format = sndfile_format(*s.container, s.format, 0);
    if (!sf_format_check(&check))
        return usage(std::string("this system's libsndfile cannot write ") + s.container->title);

    if (src.converted_from >= 0 && !quiet) std::fprintf(stderr, "zpmplay: %s: %s\n", path.c_str(), conversion_note(src.converted_from).c_str());
    if (rate_from_container && verbose)
        std::fprintf(stderr, "zpmplay render: %s takes %d Hz only: rendering at %d Hz\n", s.container->title, s.rate, s.rate);
    s.progress = !quiet && isatty(STDERR_FILENO);

    if (!stems.empty()) return render_stems(src, song, s, stems, path, verbose);
    const int code = render_file(song, s, out, path);
    if (code == kExitOk && verbose)
        std::fprintf(stderr, "%s: %s, %s, %d Hz\n", out == "-" ? "standard output" : out.c_str(), s.container->title,
                     s.container->lossy() ? "encoded" : sample_format_name(s.format), s.rate);
    return code;
}

}  // namespace zpm::tools
