// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpm._zpm: libzpm's C API (include/zpm/zpm.h) for the package zpm
// (python/zpm/__init__.py), which checks arguments and shapes the results.
// One function here per C call, with two duties the C API leaves to its
// caller: a song is used by one thread at a time, and renders and loads run
// without the GIL, so that several songs render on several threads at once.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "zpm/zpm.h"

namespace py = pybind11;

namespace {

// Room for the library's one-line reasons (they name the file).
constexpr size_t kReasonSize = 4096;

// A song and the lock that keeps it to one thread at a time: Python threads
// may share a song object, and renders run without the GIL. The song is
// closed (song == nullptr) by close() or when the object goes away.
struct Song {
    std::mutex mutex;
    zpm_song* song = nullptr;

    explicit Song(zpm_song* s) : song(s) {}
    ~Song() { zpm_song_close(song); }
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
};

[[noreturn]] void throw_closed() { throw py::value_error("the song is closed"); }

// The song's lock, waited for without the GIL: a render on another thread
// holds it and other Python threads go on meanwhile.
std::unique_lock<std::mutex> lock_song(Song& s) {
    std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        py::gil_scoped_release unlocked;
        lock.lock();
    }
    return lock;
}

// Runs call(song) holding the song's lock; ValueError when it is closed.
template <typename Call>
auto with_song(Song& s, Call call) {
    const auto lock = lock_song(s);
    if (s.song == nullptr) throw_closed();
    return call(s.song);
}

// Runs call(song) without the GIL, for the calls that take long (renders).
template <typename Call>
auto without_gil(Song& s, Call call) {
    bool closed = false;
    decltype(call(s.song)) result{};
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.song == nullptr)
            closed = true;
        else
            result = call(s.song);
    }
    if (closed) throw_closed();
    return result;
}

// A writable, C-contiguous buffer of T with an even number of items (stereo
// frames), such as a numpy array of shape (n, 2).
template <typename T>
py::buffer_info frames_buffer(const py::buffer& out) {
    py::buffer_info b = out.request(true);
    if (b.itemsize != static_cast<py::ssize_t>(sizeof(T)) || b.format != py::format_descriptor<T>::format())
        throw py::type_error("the output buffer holds " + b.format + " items, not " +
                             py::format_descriptor<T>::format());
    py::ssize_t step = b.itemsize;
    for (py::ssize_t d = b.ndim - 1; d >= 0; --d) {
        if (b.shape[static_cast<size_t>(d)] > 1 && b.strides[static_cast<size_t>(d)] != step)
            throw py::value_error("the output buffer is not C-contiguous");
        step *= b.shape[static_cast<size_t>(d)];
    }
    if (b.size % 2 != 0) throw py::value_error("the output buffer holds an odd number of samples");
    return b;
}

template <typename T, size_t (*Render)(zpm_song*, T*, size_t)>
size_t render(Song& s, const py::buffer& out) {
    const py::buffer_info b = frames_buffer<T>(out);
    T* samples = static_cast<T*>(b.ptr);
    const auto frames = static_cast<size_t>(b.size / 2);
    return without_gil(s, [&](zpm_song* song) { return Render(song, samples, frames); });
}

// (song or None, status, reason as bytes): file names in reasons are bytes.
using OpenResult = std::tuple<py::object, int, py::bytes>;

template <typename Open>
OpenResult open_with(Open open) {
    int status = ZPM_OK;
    char reason[kReasonSize] = "";
    zpm_song* song = nullptr;
    {
        py::gil_scoped_release unlocked;
        song = open(&status, reason);
    }
    py::object handle = song ? py::cast(new Song(song), py::return_value_policy::take_ownership) : py::none();
    return {handle, status, py::bytes(reason)};
}

py::dict song_info(zpm_song* song) {
    zpm_song_info info;
    if (zpm_song_get_info(song, &info) != ZPM_OK) throw py::value_error("the song holds no facts");
    std::array<int32_t, ZPM_CHANNELS> struck{};
    zpm_song_get_struck_notes(song, struck.data());
    auto column = [](const int32_t* values) { return std::vector<int32_t>(values, values + ZPM_CHANNELS); };
    py::dict d;
    d["length_ms"] = info.length_ms;
    d["time_division"] = info.time_division;
    d["max_time"] = info.max_time;
    d["tempo_events"] = info.tempo_events;
    d["patch_count"] = info.patch_count;
    d["channels_used"] = info.channels_used;
    d["note_count"] = info.note_count;
    d["text_count"] = info.text_count;
    d["struck_notes"] = info.struck_notes;
    d["channel_notes"] = column(info.channel_notes);
    d["channel_programs"] = column(info.channel_programs);
    d["channel_controllers"] = column(info.channel_controllers);
    d["channel_bends"] = column(info.channel_bends);
    d["channel_struck"] = std::vector<int32_t>(struck.begin(), struck.end());
    d["converted"] = info.converted != 0;
    d["converted_from"] = info.converted_from;
    return d;
}

}  // namespace

PYBIND11_MODULE(_zpm, m) {
    m.doc() = "libzpm's C API for the package zpm; use zpm, not this module.";
    m.attr("OK") = ZPM_OK;
    m.attr("NOT_LOADED") = ZPM_NOT_LOADED;
    m.attr("LOAD_FAULT") = ZPM_LOAD_FAULT;
    m.attr("INVALID_ARGUMENT") = ZPM_INVALID_ARGUMENT;
    m.attr("OUT_OF_MEMORY") = ZPM_OUT_OF_MEMORY;
    m.attr("CHANNELS") = ZPM_CHANNELS;
    m.attr("TEXT_SLOTS") = ZPM_TEXT_SLOTS;
    m.attr("PROBE_BYTES") = ZPM_PROBE_BYTES;
    m.attr("MAX_THREADS") = ZPM_MAX_THREADS;
    m.attr("OPEN_CONVERT_OLDER") = ZPM_OPEN_CONVERT_OLDER;

    m.def("version", [] { return std::string(zpm_version()); });
    m.def("status_text", [](int status) { return std::string(zpm_status_text(status)); });
    m.def("probe", [](const py::buffer& head, uint64_t file_size) {
        const py::buffer_info b = head.request();
        return zpm_probe(b.ptr, static_cast<size_t>(b.size * b.itemsize), file_size) != 0;
    });

    py::class_<Song>(m, "Song")
        .def("close",
             [](Song& s) {
                 const auto lock = lock_song(s);
                 zpm_song_close(s.song);
                 s.song = nullptr;
             })
        .def_property_readonly("closed",
                               [](Song& s) {
                                   const auto lock = lock_song(s);
                                   return s.song == nullptr;
                               })
        .def("length_ms", [](Song& s) { return with_song(s, zpm_song_length_ms); })
        .def("position_ms", [](Song& s) { return with_song(s, zpm_song_position_ms); })
        .def("seek_ms",
             [](Song& s, int32_t ms) { return with_song(s, [&](zpm_song* song) { return zpm_song_seek_ms(song, ms); }); })
        .def("set_repeat",
             [](Song& s, int32_t n) { return with_song(s, [&](zpm_song* song) { return zpm_song_set_repeat(song, n); }); })
        .def("set_tail_ms",
             [](Song& s, int32_t ms) {
                 return with_song(s, [&](zpm_song* song) { return zpm_song_set_tail_ms(song, ms); });
             })
        .def("set_channel_mute",
             [](Song& s, int32_t channel, bool muted) {
                 return with_song(s, [&](zpm_song* song) { return zpm_song_set_channel_mute(song, channel, muted); });
             })
        .def("set_threads",
             [](Song& s, int32_t threads) {
                 return with_song(s, [&](zpm_song* song) { return zpm_song_set_threads(song, threads); });
             })
        .def("render_f32", &render<float, zpm_song_render_f32>)
        .def("render_s16", &render<int16_t, zpm_song_render_s16>)
        .def("info", [](Song& s) { return with_song(s, song_info); })
        .def("text",
             [](Song& s, int32_t index) -> py::object {
                 return with_song(s, [&](zpm_song* song) -> py::object {
                     const char* text = zpm_song_text(song, index);
                     if (text == nullptr) return py::none();
                     return py::bytes(text);
                 });
             })
        .def("levels", [](Song& s) {
            return with_song(s, [](zpm_song* song) {
                std::array<float, 2> main{};
                std::array<float, 2 * ZPM_CHANNELS> channels{};
                zpm_song_levels(song, main.data(), channels.data());
                return std::make_tuple(std::vector<float>(main.begin(), main.end()),
                                       std::vector<float>(channels.begin(), channels.end()));
            });
        })
        .def("sample_rate", [](Song& s) { return with_song(s, zpm_song_sample_rate); })
        .def("duration_frames", [](Song& s) { return with_song(s, zpm_song_duration_frames); })
        .def("duration_ms", [](Song& s) { return with_song(s, zpm_song_duration_ms); })
        .def("tell_frames", [](Song& s) { return with_song(s, zpm_song_tell_frames); })
        .def("seek_frames",
             [](Song& s, int64_t frame) {
                 return without_gil(s, [&](zpm_song* song) { return zpm_song_seek_frames(song, frame); });
             })
        .def("seek_time_ms",
             [](Song& s, int64_t ms) {
                 return without_gil(s, [&](zpm_song* song) { return zpm_song_seek_time_ms(song, ms); });
             })
        .def("set_silence_cut",
             [](Song& s, bool on) {
                 return with_song(s, [&](zpm_song* song) { return zpm_song_set_silence_cut(song, on); });
             });

    m.def("open_file", [](const py::bytes& path, int32_t rate, uint32_t seed, uint32_t flags) {
        const std::string name = path;
        if (name.find('\0') != std::string::npos) throw py::value_error("the file name holds a zero byte");
        return open_with([&](int* status, char* reason) {
            return zpm_song_open_file_ex(name.c_str(), rate, seed, flags, status, reason, kReasonSize);
        });
    });
    m.def("open_memory", [](const py::buffer& data, int32_t rate, uint32_t seed, uint32_t flags) {
        const py::buffer_info b = data.request();
        const auto size = static_cast<size_t>(b.size * b.itemsize);
        return open_with([&](int* status, char* reason) {
            return zpm_song_open_memory_ex(b.ptr, size, rate, seed, flags, status, reason, kReasonSize);
        });
    });
}
