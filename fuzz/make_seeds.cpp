// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Writes the seed corpora of the fuzz targets: built songs, their
// truncations and the format's limit cases, plus hand-made event scripts.
// Usage: zpm_fuzz_seeds <fuzz dir>   (writes <fuzz dir>/corpus/<target>/)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/song_builder.h"
#include "format/patch_layout.h"

namespace fs = std::filesystem;
using zpm::test::PatchSpec;
using zpm::test::SongBuilder;
using zpm::test::put_i32;
using Bytes = std::vector<uint8_t>;

namespace {

void write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

PatchSpec modulated_patch() {
    PatchSpec p = zpm::test::simple_patch();
    p.mods = {{10, 100, 6}, {0, 90, 7}, {12, 70, 20}, {4, 127, 59}};
    return p;
}

// A small song that touches every track kind, tempo changes, two programs,
// a chord and speech texts.
Bytes full_song() {
    SongBuilder b;
    b.time_division(96).tempo(0, 500000).tempo(192, 300000).tempo(384, 700000);
    b.patch(0, zpm::test::simple_patch()).patch(1, modulated_patch());
    b.program(0, 0, 0).program(1, 0, 1).program(1, 200, 0);
    for (int k = 0; k < 4; ++k) {
        b.note(0, 48 * k, static_cast<uint8_t>(60 + k), 100).note(0, 48 * k + 40, static_cast<uint8_t>(60 + k), 0);
        b.note(1, 96 * k, 48, 80).note(1, 96 * k, 52, 80).note(1, 96 * k, 55, 80);
        b.note(1, 96 * k + 90, 48, 0).note(1, 96 * k + 90, 52, 0).note(1, 96 * k + 90, 55, 0);
    }
    b.controller(0, 10, 1, 64).controller(0, 10, 2, 30).controller(1, 100, 7, 90).controller(0, 300, 4, 12);
    b.bend(0, 20, 0, 64).bend(0, 60, 127, 127);
    b.note(15, 0, 60, 100).note(15, 100, 60, 0).controller(15, 0, 4, 1).controller(15, 50, 5, 64);
    b.text("hel lo!2ae_").text("sil sh 99j x").text("");
    return b.build();
}

// A module as an older synthesizer version wrote it: the channel tracks of a
// built song, then a global block and patches with that version's parameter
// counts. Programs 0 and 1 are selected, so the converter sees two patches.
Bytes old_module(int version, int speech_texts) {
    SongBuilder b;
    b.program(0, 0, 0).program(0, 96, 1).note(0, 0, 60, 100).note(0, 90, 60, 0).note(0, 96, 64, 100)
        .note(0, 180, 64, 0).omit_speech_field();
    const Bytes built = b.build();
    const size_t tail = 4 + zpm::kDefaultGlobals.size() + 4 + 4 + 90;   // one simple patch
    Bytes out(built.begin(), built.end() - static_cast<long>(tail));
    const int globals = zpm::global_param_count(version);
    put_i32(out, globals);
    for (int i = 0; i < globals; ++i) out.push_back(static_cast<uint8_t>(i * 5 % 128));
    const int params = zpm::patch_param_count(version);
    Bytes map;
    const Bytes mods = {2, 10, 100, 1, 0, 70, 5};   // count, then two entries
    const int patch_size = params + static_cast<int>(mods.size());
    put_i32(map, 8);
    put_i32(map, 8 + patch_size);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < params; ++i) map.push_back(static_cast<uint8_t>((i * 7 + p) % 128));
        map.insert(map.end(), mods.begin(), mods.end());
    }
    put_i32(out, static_cast<int32_t>(map.size()));
    out.insert(out.end(), map.begin(), map.end());
    if (speech_texts > 0) {
        Bytes block;
        put_i32(block, speech_texts);
        for (int t = 0; t < speech_texts; ++t) put_i32(block, 4 + 4 * speech_texts + 3 * t);
        for (int t = 0; t < speech_texts; ++t) block.insert(block.end(), {'a', 'h', 0});
        put_i32(out, static_cast<int32_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

Bytes no_events_song() {
    SongBuilder b;
    return b.build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zpm_fuzz_seeds <fuzz dir>\n");
        return 2;
    }
    const fs::path song_dir = fs::path(argv[1]) / "corpus" / "song_player";
    const fs::path events_dir = fs::path(argv[1]) / "corpus" / "synth_events";

    const Bytes full = full_song();
    write(song_dir, "full.zpm", full);
    write(song_dir, "one_note.zpm", zpm::test::one_note_song());
    write(song_dir, "no_events.zpm", no_events_song());
    write(song_dir, "no_speech_field.zpm", SongBuilder().note(0, 0, 60, 90).note(0, 480, 60, 0).omit_speech_field().build());
    // Truncations: inside the header, the tracks, the patch map, the texts.
    for (size_t cut : {size_t(6), size_t(40), full.size() / 2, full.size() - 30, full.size() - 1}) {
        write(song_dir, "full_cut_" + std::to_string(cut) + ".zpm", Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    }
    // One to three bytes after the patch map.
    {
        Bytes b = SongBuilder().note(0, 0, 60, 90).omit_speech_field().build();
        b.push_back(0);
        b.push_back(0);
        write(song_dir, "speech_field_short.zpm", b);
    }
    // Limits of the global block and of the speech block size.
    {
        Bytes g = zpm::test::neutral_globals();
        g.resize(16384, 0);
        write(song_dir, "globals_16384.zpm", SongBuilder().globals(g).note(0, 0, 60, 90).build());
    }
    {
        SongBuilder b;
        b.note(15, 0, 60, 100).note(15, 96, 60, 0);
        std::string long_text(8150, 'a');
        b.text(long_text);
        write(song_dir, "speech_8191.zpm", b.build());   // block of 4 + 4 + 8151 = 8159 bytes
    }
    // Timing: a time division of 0, a negative one, a huge gap with a slow
    // tempo, and many notes on one tick.
    write(song_dir, "time_division_0.zpm", SongBuilder().time_division(0).note(0, 0, 60, 90).note(0, 10, 60, 0).build());
    write(song_dir, "time_division_negative.zpm",
          SongBuilder().time_division(-7).note(0, 0, 60, 90).note(0, 10, 60, 0).build());
    write(song_dir, "slow_gap.zpm",
          SongBuilder().time_division(1).max_time(0x7FFFFFFF).tempo(0, 4000000).note(0, 0, 60, 90)
              .note(0, 0xFFFFFF, 60, 0).build());
    {
        SongBuilder b;
        for (int k = 0; k < 80; ++k) b.note(k % 16, 0, static_cast<uint8_t>(20 + k), 100);
        for (int k = 0; k < 40; ++k) b.program(2, 10, static_cast<uint8_t>(k));
        write(song_dir, "crowded_tick.zpm", b.build());
    }
    // Notes and values with the top bit set, as the delta coding can produce.
    write(song_dir, "high_values.zpm",
          SongBuilder().note(0, 0, 60, 100).note(0, 0, 0x85, 0x90).note(0, 0, 0xFD, 1).note(0, 5, 0xFF, 0)
              .controller(0, 0, 3, 0xC0).program(0, 0, 0xFE).build());

    // Modules for the converter: every older version, a current one, and
    // the ways a module can lack patch data.
    const fs::path convert_dir = fs::path(argv[1]) / "corpus" / "module_convert";
    for (int v = 0; v <= zpm::kCurrentBankVersion; ++v)
        write(convert_dir, "version_" + std::to_string(v) + ".zpm", old_module(v, v % 2));
    write(convert_dir, "current.zpm", full);
    write(convert_dir, "no_programs.zpm", zpm::test::one_note_song());
    write(convert_dir, "no_events.zpm", no_events_song());
    {
        const Bytes v0 = old_module(0, 1);
        write(convert_dir, "version_0_cut.zpm", Bytes(v0.begin(), v0.end() - 40));
    }

    // Event scripts for synth_events: patch count, 4 x (89 params, mod count
    // 0), 22 globals, no texts, vu mode, then operations.
    auto script_head = [](int patches, uint8_t mods) {
        Bytes b{static_cast<uint8_t>(patches - 1)};
        const PatchSpec p = zpm::test::simple_patch();
        for (int k = 0; k < patches; ++k) {
            b.insert(b.end(), p.params.begin(), p.params.end());
            b.push_back(mods);
            for (int m = 0; m < mods; ++m) b.insert(b.end(), {static_cast<uint8_t>(m * 3), 90, static_cast<uint8_t>(m * 11)});
        }
        const Bytes g = zpm::test::neutral_globals();
        b.insert(b.end(), g.begin(), g.begin() + 22);
        b.push_back(0);   // no texts
        b.push_back(1);   // vu mode
        return b;
    };
    {
        Bytes b = script_head(1, 0);
        b.insert(b.end(), {0x90, 60, 100, 0x90, 64, 90, 0x40, 0x10, 0x80, 60, 0, 0x20});
        write(events_dir, "notes.bin", b);
    }
    {
        Bytes b = script_head(2, 3);
        b.insert(b.end(), {0xC0, 1, 0xB0, 1, 64, 0xB0, 7, 100, 0x91, 40, 100, 0x91, 0x85, 100, 0x05,
                           0xB1, 120, 0, 0xB0, 123, 0, 0xFF, 0x90, 50, 60, 0xF5, 0xE0, 1, 2, 0x30});
        write(events_dir, "controls.bin", b);
    }
    {
        Bytes b = script_head(1, 0);
        b.insert(b.end(), {0x9F, 60, 100, 0x9F, 62, 100, 0xBF, 4, 0, 0xBF, 5, 100, 0x3F, 0x8F, 60, 0, 0x3F});
        b[1 + 89 + 1 + 22] = 1;   // one text
        const char text[] = "!9ae_sh sil 2j";
        b.insert(b.begin() + 1 + 89 + 1 + 22 + 1, text, text + sizeof text);
        write(events_dir, "speech.bin", b);
    }
    {
        Bytes b = script_head(1, 0);
        for (int k = 0; k < 70; ++k) b.insert(b.end(), {static_cast<uint8_t>(0x90 + k % 16), static_cast<uint8_t>(k), 127});
        b.push_back(0x08);
        write(events_dir, "steal.bin", b);
    }
    return 0;
}
