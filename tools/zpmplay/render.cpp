// zpmplay render: a song into a WAV file, as fast as the machine allows.
// It renders through libzpm's C API, as any program embedding the library.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "tools/zpmplay/commands.h"
#include "zpm/zpm.h"

namespace zpm::tools {

namespace {

constexpr int32_t kBlockFrames = 4096;
constexpr size_t kReasonSize = 512;

std::atomic<bool> g_interrupted{false};
void on_interrupt(int) { g_interrupted = true; }

// A WAV file written under a temporary name in the target's folder and
// renamed into place only when complete, so that a failed or interrupted
// render leaves no partial file behind.
class WavWriter {
public:
    ~WavWriter() { abandon(); }

    bool open(const std::string& path, bool float_samples, int rate, std::string& error) {
        final_path_ = path;
        const std::filesystem::path target(path);
        std::string dir = target.parent_path().string();
        if (dir.empty()) dir = ".";
        std::string tmpl = dir + "/." + target.filename().string() + ".partXXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            error = std::string("cannot write in ") + dir + ": " + std::strerror(errno);
            return false;
        }
        temp_path_ = name.data();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | (float_samples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        if (!file_) {
            error = sf_strerror(nullptr);
            abandon();
            return false;
        }
        return true;
    }
    bool write(const float* frames, sf_count_t n) { return sf_writef_float(file_, frames, n) == n; }
    bool write(const short* frames, sf_count_t n) { return sf_writef_short(file_, frames, n) == n; }

    bool commit(std::string& error) {
        if (sf_close(file_) != 0) {
            file_ = nullptr;
            error = "cannot finish the WAV file";
            abandon();
            return false;
        }
        file_ = nullptr;
        std::error_code ec;
        std::filesystem::permissions(temp_path_, std::filesystem::perms(0644), ec);
        if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
            error = std::strerror(errno);
            abandon();
            return false;
        }
        temp_path_.clear();
        return true;
    }
    void abandon() {
        if (file_) sf_close(file_);
        file_ = nullptr;
        if (!temp_path_.empty()) std::remove(temp_path_.c_str());
        temp_path_.clear();
    }

private:
    SNDFILE* file_ = nullptr;
    std::string temp_path_, final_path_;
};

void draw_progress(int64_t done, int64_t total) {
    constexpr int kWidth = 40;
    const int filled = total > 0 ? static_cast<int>(kWidth * done / total) : kWidth;
    std::fprintf(stderr, "\r[%-*s] %3d%%", kWidth, std::string(filled, '#').c_str(),
                 total > 0 ? static_cast<int>(100 * done / total) : 100);
    std::fflush(stderr);
}

}  // namespace

int render_main(int argc, char** argv) {
    CLI::App app{"Renders a ZPM song into a WAV file.", "zpmplay render"};
    std::string path, out, format = "s16";
    double seconds = -1.0, tail = 3.0;
    int32_t start_ms = 0, rate = 44100;
    uint32_t seed = 0;
    app.add_option("song", path, "ZPM song file")->required();
    app.add_option("-o,--output", out, "WAV file to write")->required();
    app.add_option("--format", format, "s16: 16-bit as the sound card gets it; f32: the engine's floats")
        ->check(CLI::IsMember({"s16", "f32"}));
    app.add_option("--seconds", seconds, "render exactly this long instead of the song plus its tail")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--tail", tail, "seconds after the song's end for releases and reverb (default 3)")
        ->check(CLI::Range(0.0, 3600.0));
    app.add_option("--start", start_ms, "start position in milliseconds")->check(CLI::NonNegativeNumber);
    app.add_option("--rate", rate, "sample rate, 44100..96000 (default 44100)")
        ->check(CLI::Range(44100, 96000));
    app.add_option("--seed", seed, "seed of the sample-and-hold counter (default 0)");
    app.footer("Exit codes: 0 written, 1 bad command line, 2 not loaded, 3 load fault, 4 output failed.\n"
               "Example: zpmplay render song.zpm -o song.wav --format f32 --tail 5");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    int status = ZPM_OK;
    char reason[kReasonSize];
    zpm_song* song = zpm_song_open_file(path.c_str(), rate, seed, &status, reason, sizeof reason);
    if (song == nullptr) {
        std::fprintf(stderr, "zpmplay: %s: %s (%s)\n", path.c_str(), reason, load_result_text(status));
        return exit_code_of(status);
    }
    struct Close {
        zpm_song* s;
        ~Close() { zpm_song_close(s); }
    } closer{song};
    const double song_seconds = std::max(0, zpm_song_length_ms(song) - start_ms) / 1000.0;
    const double total_seconds = seconds >= 0.0 ? seconds : song_seconds + tail;
    const int64_t total = static_cast<int64_t>(std::llround(total_seconds * rate));
    // The library ends the song after its tail in whole milliseconds; this
    // command's own length (--seconds, a tail of any fraction) is never
    // longer than the tail asked of the library.
    const double tail_ms = seconds >= 0.0 ? 2147483647.0 : std::min(2147483647.0, std::ceil(tail * 1000.0));
    zpm_song_set_tail_ms(song, static_cast<int32_t>(tail_ms));
    if (start_ms > 0) zpm_song_seek_ms(song, start_ms);

    WavWriter wav;
    std::string error;
    if (!wav.open(out, format == "f32", rate, error)) {
        std::fprintf(stderr, "zpmplay: %s: %s\n", out.c_str(), error.c_str());
        return kExitOutput;
    }
    auto previous_int = std::signal(SIGINT, on_interrupt);
    auto previous_term = std::signal(SIGTERM, on_interrupt);
    const bool progress = isatty(STDERR_FILENO);

    std::vector<float> block(2 * kBlockFrames);
    std::vector<short> pcm(2 * kBlockFrames);
    bool ok = true;
    for (int64_t done = 0; done < total && ok; ) {
        if (g_interrupted) {
            error = "interrupted";
            ok = false;
            break;
        }
        const auto n = static_cast<size_t>(std::min<int64_t>(kBlockFrames, total - done));
        // The tail asked of the library covers the total, so a short render
        // does not happen; should it, silence follows instead of stale samples.
        if (format == "f32") {
            const size_t got = zpm_song_render_f32(song, block.data(), n);
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(2 * got), block.end(), 0.0f);
            ok = wav.write(block.data(), static_cast<sf_count_t>(n));
        } else {
            const size_t got = zpm_song_render_s16(song, pcm.data(), n);
            std::fill(pcm.begin() + static_cast<std::ptrdiff_t>(2 * got), pcm.end(), short{0});
            ok = wav.write(pcm.data(), static_cast<sf_count_t>(n));
        }
        if (!ok) error = "write failed (disk full?)";
        done += static_cast<int64_t>(n);
        if (progress && (done % (16 * kBlockFrames) == 0 || done == total)) draw_progress(done, total);
    }
    if (progress) std::fputc('\n', stderr);
    if (ok) ok = wav.commit(error);
    else wav.abandon();
    std::signal(SIGINT, previous_int);
    std::signal(SIGTERM, previous_term);
    if (!ok) {
        std::fprintf(stderr, "zpmplay: %s: %s\n", out.c_str(), error.c_str());
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace zpm::tools
