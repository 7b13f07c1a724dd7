// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "players_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zpm/zpm.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "old_module.h"
#include "support/song_builder.h"

namespace zpm::test::players {

namespace fs = std::filesystem;

namespace {

// The folder's name carries the process id, so test processes running at once never share it; held
// as a function-local static in scratch(), it is made on first use and removed at process exit,
// with any removal error ignored.
struct ScratchDir {
    fs::path path = fs::path(testing::TempDir()) / ("zpm-players-test-" + std::to_string(getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Opens the way the players do, converting older modules. The library writes its reason for
// refusing into text, which starts empty, so a song that opens leaves an empty reason.
zpm_song* open(const Bytes& bytes, std::string* reason = nullptr) {
    char text[256] = "";
    zpm_song* song = zpm_song_open_memory_ex(bytes.data(), bytes.size(), kRate, 0, ZPM_OPEN_CONVERT_OLDER, nullptr,
                                             text, sizeof text);
    if (reason != nullptr)
        *reason = text;
    return song;
}

// Little-endian readers for the WAV header fields: bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

Bytes short_song() { return one_note_song(1920, 64); }

Bytes older_song() {
    // A patch whose level follows the velocity, in version 5's layout.
    FullPatch patch{simple_patch().params, {{0, 96, 37}}};
    return old_module(OldModuleSpec(5, {patch, patch}).programs({0, 1}));
}

bool opens_unconverted(const Bytes& bytes) {
    // Unlike open(), this passes no ZPM_OPEN_CONVERT_OLDER flag and no reason buffer; the tests
    // expect older_song() to fail here while open() takes it.
    zpm_song* song = zpm_song_open_memory(bytes.data(), bytes.size(), kRate, 0, nullptr, nullptr, 0);
    zpm_song_close(song);
    return song != nullptr;
}

// The cut song is the first half of short_song()'s bytes, rounded down when the size is odd. Tests
// use the last entry as bytes that are no song at all.
std::vector<DamagedSong> damaged_songs() {
    const Bytes song = short_song();
    return {{"cut.zpm", Bytes(song.begin(), song.begin() + std::ptrdiff_t(song.size() / 2))},
            {"noise.zpm", Bytes(200, 0x5a)}};
}

const fs::path& scratch() {
    static ScratchDir dir;
    return dir.path;
}

fs::path write_file(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Samples library_render(const Bytes& bytes, int64_t start_ms, Seek seek) {
    zpm_song* song = open(bytes);
    EXPECT_NE(song, nullptr);
    if (song == nullptr)
        return {};
    // A zero start with Seek::song_ms skips the seek, since rendering starts at the beginning
    // anyway; Seek::time_ms always seeks.
    if (seek == Seek::song_ms && start_ms > 0) {
        EXPECT_EQ(zpm_song_seek_ms(song, int32_t(start_ms)), ZPM_OK);
    } else if (seek == Seek::time_ms) {
        EXPECT_EQ(zpm_song_seek_time_ms(song, start_ms), ZPM_OK);
    }
    Samples all;
    float chunk[2 * 4096];
    size_t n;
    // Renders up to 4096 interleaved stereo frames per call, two floats per frame, until a call
    // returns 0 frames: 10000 frames come as 4096, 4096, 1808, then 0, giving 20000 floats.
    while ((n = zpm_song_render_f32(song, chunk, 4096)) > 0)
        all.insert(all.end(), chunk, chunk + 2 * n);
    zpm_song_close(song);
    return all;
}

int64_t library_duration_ms(const Bytes& bytes) {
    zpm_song* song = open(bytes);
    EXPECT_NE(song, nullptr);
    const int64_t ms = zpm_song_duration_ms(song);
    zpm_song_close(song);
    return ms;
}

std::string library_reason(const Bytes& bytes) {
    std::string reason;
    zpm_song_close(open(bytes, &reason));
    return reason;
}

Samples read_float_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(in), {});
    // The first 12 bytes are the RIFF tag, the file size and the WAVE tag.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return {};
    }
    // Each chunk has a 4-byte tag and a 4-byte size. In fmt, the format code sits at +8 (3 means
    // IEEE float), the channel count at +10 and the sample rate at +12.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            EXPECT_EQ(le16(chunk + 8), 3) << path << ": not float samples";
            EXPECT_EQ(le16(chunk + 10), 2) << path << ": not stereo";
            EXPECT_EQ(le32(chunk + 12), uint32_t(kRate)) << path;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A writer may leave the size open: the data runs to the end.
            Samples samples((bytes.size() - at - 8) / sizeof(float));
            std::memcpy(samples.data(), chunk + 8, samples.size() * sizeof(float));
            return samples;
        }
        // Chunk bodies are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no data";
    return {};
}

void expect_same_samples(const Samples& got, const Samples& want) {
    // An empty expected render would make any output pass, so it stops the test.
    ASSERT_FALSE(want.empty());
    const size_t common = std::min(got.size(), want.size());
    // Exact float equality, stopping at the first differing sample; dividing the sample index by 2
    // gives its stereo frame.
    for (size_t i = 0; i < common; ++i)
        ASSERT_EQ(got[i], want[i]) << "first difference at frame " << i / 2 << " of " << want.size() / 2;
    // Lengths are compared after the shared part, so output that is cut short reports frame counts
    // rather than a sample.
    EXPECT_EQ(got.size(), want.size()) << "frames: player " << got.size() / 2 << ", libzpm " << want.size() / 2;
}

}  // namespace zpm::test::players
