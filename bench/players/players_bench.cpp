// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The players' plugins against libzpm alone: what playing a whole song
// costs through VLC's zpm module and through the Audacious input plugin,
// next to zpm_song_render_f32 of the same song (the plugins should cost no
// more than 1.1 times as much).
//
// Each iteration plays the song through the plugin, then renders it with
// the library, both timed by the process's CPU time (which counts every
// thread the player runs, and which other work on a busy machine disturbs
// little). The benchmark's time is the plugin's; `vs_libzpm` is the
// plugin's time over the library's, taken side by side so that a machine
// whose speed drifts from one minute to the next still compares like with
// like.
//
// VLC plays through its stream output into nothing (`#dummy`), which takes
// the blocks as fast as the module sends them: the module, VLC's input
// thread and its clock, no decoding or audio output. The Audacious
// plugin's play() runs in this process against a host of its own:
// open_audio, write_audio, check_stop and check_seek are defined here (the
// program exports them, so they stand in for libaudcore's) and the written
// audio is dropped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libaudcore/plugin.h>
#include <libaudcore/vfs.h>
#include <time.h>
#include <vlc/vlc.h>
#include <zpm/zpm.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr size_t kChunkFrames = 1024;
const char* const kSongs[] = {"demo", "paper-boats"};

std::string song_path(const std::string& name) { return std::string(ZPM_EXAMPLES_DIR) + "/" + name + ".zpm"; }

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

double process_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double cpu_seconds_of(const std::function<bool()>& work, bool* ok) {
    const double start = process_seconds();
    *ok = work();
    return process_seconds() - start;
}

// The library alone: open, render the whole output, close.
bool library_play(const std::vector<char>& bytes) {
    zpm_song* song = zpm_song_open_memory(bytes.data(), bytes.size(), kRate, 0, nullptr, nullptr, 0);
    if (song == nullptr)
        return false;
    std::vector<float> buffer(2 * kChunkFrames);
    while (zpm_song_render_f32(song, buffer.data(), kChunkFrames) > 0) {
    }
    zpm_song_close(song);
    return true;
}

// Seconds of output, for the x_realtime counter.
double song_seconds(const std::vector<char>& bytes) {
    zpm_song* song = zpm_song_open_memory(bytes.data(), bytes.size(), kRate, 0, nullptr, nullptr, 0);
    const double seconds = song != nullptr ? (zpm_song_length_ms(song) + 3000) / 1000.0 : 0.0;
    zpm_song_close(song);
    return seconds;
}

// Times plugin_play and the library's render of the same song in turns.
void compare(benchmark::State& state, const std::string& name, const std::function<bool()>& plugin_play) {
    const std::vector<char> bytes = read_file(song_path(name));
    double plugin_total = 0, library_total = 0;
    for (auto _ : state) {
        bool ok = false;
        const double plugin = cpu_seconds_of(plugin_play, &ok);
        if (!ok) {
            state.SkipWithError("the plugin cannot play the song");
            return;
        }
        const double library = cpu_seconds_of([&] { return library_play(bytes); }, &ok);
        if (!ok) {
            state.SkipWithError("the library cannot open the song");
            return;
        }
        state.SetIterationTime(plugin);
        plugin_total += plugin;
        library_total += library;
    }
    state.counters["vs_libzpm"] = library_total > 0 ? plugin_total / library_total : 0;
    state.counters["x_realtime"] =
        benchmark::Counter(song_seconds(bytes), benchmark::Counter::kIsIterationInvariantRate);
}

// ---------------------------------------------------------------------------
// VLC.

// Plays a file to its end through the instance; false on VLC's error.
bool vlc_play(libvlc_instance_t* instance, const std::string& path) {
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
    } waiter;
    libvlc_media_t* media = libvlc_media_new_path(instance, path.c_str());
    // Set on the media: libvlc does not take a stream output from the
    // instance's options.
    libvlc_media_add_option(media, ":demux=zpm");
    libvlc_media_add_option(media, ":sout=#dummy");
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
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
    return !waiter.failed;
}

void vlc(benchmark::State& state, const std::string& name) {
    setenv("VLC_PLUGIN_PATH", ZPM_VLC_MODULE_DIR, 1);
    const char* args[] = {"--no-video", "--quiet"};
    libvlc_instance_t* instance = libvlc_new(int(std::size(args)), args);
    if (instance == nullptr) {
        state.SkipWithError("libvlc does not start");
        return;
    }
    const std::string path = song_path(name);
    compare(state, name, [&] { return vlc_play(instance, path); });
    libvlc_release(instance);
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
    compare(state, name, [&] {
        VFSFile file(uri.c_str(), "r");
        return plugin->play(uri.c_str(), file);
    });
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const char* song : kSongs) {
        const std::string name = song;
        benchmark::RegisterBenchmark(("BM_Player/" + name + "/vlc").c_str(),
                                     [name](benchmark::State& s) { vlc(s, name); })
            ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
        benchmark::RegisterBenchmark(("BM_Player/" + name + "/audacious").c_str(),
                                     [name](benchmark::State& s) { audacious(s, name); })
            ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
    }
    return true;
}();

}  // namespace

// The host the Audacious plugin plays into: it takes every block at once
// and never stops or seeks.
void InputPlugin::open_audio(int, int, int) {}
void InputPlugin::write_audio(const void* data, int length) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(length);
}
bool InputPlugin::check_stop() { return false; }
int InputPlugin::check_seek() { return -1; }
