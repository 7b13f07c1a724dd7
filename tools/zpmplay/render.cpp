// zpmplay render: a song into a WAV file, as fast as the machine allows.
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

#include "audio/pcm16.h"
#include "player/player.h"
#include "tools/zpmplay/commands.h"

namespace zpm::tools {

namespace {

constexpr int32_t kBlockFrames = 4096;
constexpr float kFullScale = 32768.0f;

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

    auto player = player_create_seeded(seed);
    player->rate_setting = rate;
    const LoadResult r = player_load_file(*player, path);
    if (r != LoadResult::loaded) {
        std::fprintf(stderr, "zpmplay: %s: %s (%s)\n", path.c_str(), player->load_reason.c_str(),
                     load_result_name(r));
        return r == LoadResult::not_loaded ? kExitNotLoaded : kExitLoadFault;
    }
    const double song_seconds = std::max(0, player_length_ms(*player) - start_ms) / 1000.0;
    const double total_seconds = seconds >= 0.0 ? seconds : song_seconds + tail;
    const int64_t total = static_cast<int64_t>(std::llround(total_seconds * rate));

    WavWriter wav;
    std::string error;
    if (!wav.open(out, format == "f32", rate, error)) {
        std::fprintf(stderr, "zpmplay: %s: %s\n", out.c_str(), error.c_str());
        return kExitOutput;
    }
    auto previous_int = std::signal(SIGINT, on_interrupt);
    auto previous_term = std::signal(SIGTERM, on_interrupt);
    const bool progress = isatty(STDERR_FILENO);

    player_play(*player, start_ms);
    std::vector<float> block(2 * kBlockFrames);
    std::vector<short> pcm(2 * kBlockFrames);
    bool ok = true;
    for (int64_t done = 0; done < total && ok; ) {
        if (g_interrupted) {
            error = "interrupted";
            ok = false;
            break;
        }
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlockFrames, total - done));
        player_render(player.get(), block.data(), n);
        if (format == "f32") {
            ok = wav.write(block.data(), n);
        } else {
            for (int32_t i = 0; i < 2 * n; ++i) pcm[i] = to_pcm16(block[i], kFullScale);
            ok = wav.write(pcm.data(), n);
        }
        if (!ok) error = "write failed (disk full?)";
        done += n;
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
