// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// What the players' tests share: songs in a scratch folder, libzpm's own
// render of them (the expected sound), and the float WAV files the players
// write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zpm::test::players {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<float>;

constexpr int32_t kRate = 44100;

// Two seconds of a note, then the library's tail: the players pace in real
// time or not, the tests stay short either way.
Bytes short_song();
// Songs that do not load: a song cut in the middle, and bytes that are no
// song at all.
struct DamagedSong {
    const char* name;
    Bytes bytes;
};
std::vector<DamagedSong> damaged_songs();

// A module of an older version of the synthesizer's sound bank, which the
// players open converted, as zpmplay does.
Bytes older_song();
// Whether the plain opener takes the bytes as they are.
bool opens_unconverted(const Bytes& song);

// A folder of this process's own, removed at exit.
const std::filesystem::path& scratch();
std::filesystem::path write_file(const std::filesystem::path& path, const Bytes& bytes);

// What libzpm renders from start_ms (0: the beginning) to the end, the song
// opened as the players open it (older modules converted) and sought with
// zpm_song_seek_ms (within the song) or zpm_song_seek_time_ms (anywhere on
// the output timeline).
enum class Seek { song_ms, time_ms };
Samples library_render(const Bytes& song, int64_t start_ms = 0, Seek seek = Seek::song_ms);
// The whole output's length as the library counts it.
int64_t library_duration_ms(const Bytes& song);
// The library's reason for not opening the bytes ("" when they open).
std::string library_reason(const Bytes& song);

// The samples of a stereo 44100 Hz float WAV file (a test failure when the
// file is not one).
Samples read_float_wav(const std::filesystem::path& path);
// Sample for sample, naming the first frame that differs.
void expect_same_samples(const Samples& got, const Samples& want);

}  // namespace zpm::test::players
