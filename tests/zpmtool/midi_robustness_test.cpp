// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Damaged MIDI files: whatever the bytes, the reader either reads them or
// reports a MidiError inside the file; it never reads outside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/zpmtool/midi_fixtures.h"
#include "tools/zpmtool/file_io.h"
#include "tools/zpmtool/midi_file.h"
#include "tools/zpmtool/midi_to_song.h"

namespace zpm::authoring::test {
namespace {

TEST(MidiRobustness, DamagedCopiesOfARealFileReadOrFailCleanly) {
    const char* dir = std::getenv("ZPM_SOURCE_DIR");
    const Bytes original = read_file(std::string(dir ? dir : ".") + "/examples/paper-boats.mid");
    std::mt19937 random(1234);
    int read = 0, refused = 0;
    for (int round = 0; round < 2000; ++round) {
        Bytes b = original;
        const int damage = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < damage; ++k) b[random() % b.size()] = static_cast<uint8_t>(random());
        if (round % 3 == 0) b.resize(random() % b.size());
        try {
            ConversionReport report;
            midi_to_song(midi_read(b), std::nullopt, report);
            ++read;
        } catch (const MidiError& e) {
            EXPECT_LE(e.offset(), b.size());
            ++refused;
        } catch (const SongError&) {
            ++refused;   // ticks beyond the song's range
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zpm::authoring::test
