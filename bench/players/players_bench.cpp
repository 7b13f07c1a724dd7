// The players' plugins against libzpm alone: what playing a whole song
// costs through VLC's zpm module and through the Audacious input plugin,
// next to zpm_song_render_f32 of the same song (the plugins should cost no
// more than 1.1 times as much). Timed by the process's CPU time, which
// counts every thread the player runs and which other work on a busy
// machine disturbs little.
//
// VLC plays through its stream output into nothing (`#dummy`), which takes
// the blocks as fast as the module sends them: the module, VLC's input
// thread and its clock, no audio output. The Audacious plugin's play() runs
// in this process against a host of its own: open_audio, write_audio,
// check_stop and check_seek are defined here (the program exports them, so
// they stand in for libaudcore's) and the written audio is dropped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libaudcore/plugin.h>
#include <libaudcore/vfs.h>
#include <vlc/vlc.h>
#include <zpm/zpm.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
const char* const kSongs[] = {"demo", "paper-boats"};

std::string song_path(const std::string& name) { return std::string(ZPM_EXAMPLES_DIR) + "/" + name + ".zpm"; }

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Seconds of output, for the x_realtime counter.
double song_seconds(const std::vector<char>& bytes) {
    zpm_song* song = zpm_song_open_memory(bytes.data(), bytes.size(), kRate, 0, nullptr, nullptr, 0);
    const double seconds = song != nullptr ? (zpm_song_length_ms(song) + 3000) / 1000.0 : 0.0;
    zpm_song_close(song);
    return seconds;
}

void set_realtime(benchmark::State& state, double seconds) {
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The library alone, in the plugins' chunk size.
void library(benchmark::State& state, const std::string& name) {
    const std::vector<char> bytes = read_file(song_path(name));
    std::vector<float> buffer(2 * 1024);
    for (auto _ : state) {
        zpm_song* song = zpm_song_open_memory(bytes.data(), bytes.size(), kRate, 0, nullptr, nullptr, 0);
        if (song == nullptr) {
            state.SkipWithError("the song does not open");
            return;
        }
        while (zpm_song_render_f32(song, buffer.data(), 1024) > 0) {
        }
        zpm_song_close(song);
    }
    set_realtime(state, song_seconds(bytes));
}

// ---------------------------------------------------------------------------
// VLC.

void vlc(benchmark::State& state, const std::string& name) {
    setenv("VLC_PLUGIN_PATH", ZPM_VLC_MODULE_DIR, 1);
    const char* args[] = {"--no-video", "--sout=#dummy", "--demux=zpm", "--quiet"};
    libvlc_instance_t* instance = libvlc_new(int(std::size(args)), args);
    if (instance == nullptr) {
        state.SkipWithError("libvlc does not start");
        return;
    }
    struct Waiter {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false, failed = false;
        static void on_event(const libvlc_event_t* event, void* data) {
            auto* self = static_cast<Waiter*>(data);
            std::lock_guard lock(self->mutex);
            self->done = true;
            self->failed = event->type == libvlc_MediaPlayerEncounteredError;
            self->changed.notify_all();
        }
    };
    const std::string path = song_path(name);
    for (auto _ : state) {
        libvlc_media_t* media = libvlc_media_new_path(instance, path.c_str());
        libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
        Waiter waiter;
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
        libvlc_event_attach(events, libvlc_MediaPlayerEndReached, &Waiter::on_event, &waiter);
        libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, &Waiter::on_event, &waiter);
        libvlc_media_player_play(player);
        {
            std::unique_lock lock(waiter.mutex);
            waiter.changed.wait(lock, [&] { return waiter.done; });
        }
        libvlc_event_detach(events, libvlc_MediaPlayerEndReached, &Waiter::on_event, &waiter);
        libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, &Waiter::on_event, &waiter);
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        libvlc_media_release(media);
        if (waiter.failed) {
            state.SkipWithError("VLC cannot play the song");
            break;
        }
    }
    libvlc_release(instance);
    set_realtime(state, song_seconds(read_file(path)));
}

// ---------------------------------------------------------------------------
// Audacious.

InputPlugin* audacious_plugin() {
    static void* handle = dlopen(ZPM_AUDACIOUS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? static_cast<InputPlugin*>(dlsym(handle, "aud_plugin_instance")) : nullptr;
}

void audacious(benchmark::State& state, const std::string& name) {
    InputPlugin* plugin = audacious_plugin();
    if (plugin == nullptr) {
        state.SkipWithError("the Audacious plugin does not load");
        return;
    }
    const std::string uri = "file://" + song_path(name);
    for (auto _ : state) {
        VFSFile file(uri.c_str(), "r");
        if (!plugin->play(uri.c_str(), file)) {
            state.SkipWithError("the plugin cannot play the song");
            break;
        }
    }
    set_realtime(state, song_seconds(read_file(song_path(name))));
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const char* song : kSongs) {
        const std::string name = song;
        for (const auto& [player, run] : {std::pair{"libzpm", &library}, std::pair{"vlc", &vlc},
                                          std::pair{"audacious", &audacious}}) {
            benchmark::RegisterBenchmark(("BM_Player/" + name + "/" + player).c_str(),
                                         [name, run = run](benchmark::State& s) { run(s, name); })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
        }
    }
    return true;
}();

}  // namespace

// The host the Audacious plugin plays into: it takes every block at once
// and never stops or seeks.
void InputPlugin::open_audio(int, int, int) {}
void InputPlugin::write_audio(const void* data, int length) { benchmark::DoNotOptimize(data), (void)length; }
bool InputPlugin::check_stop() { return false; }
int InputPlugin::check_seek() { return -1; }
