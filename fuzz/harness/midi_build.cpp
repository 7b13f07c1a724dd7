// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/harness/harness.h"
#include "player/song_module.h"
#include "format/patch_layout.h"
#include "tools/zpmtool/song_build.h"

namespace zpm::fuzz {

using namespace zpm::authoring;

namespace {

// Two patches and a drum channel, so that program changes and the drum
// remapping both have something to do.
BuildInput make_input() {
    BuildInput in;
    BankPatch piano{"piano", {0}, kDefaultPatch, {}};
    BankPatch drums{"drums", {9}, kDefaultPatch, {{10, 90, 6}}};
    in.bank.patches = {piano, drums};
    in.bank.globals = kDefaultGlobals;
    in.bank.drums = DrumChannel{10, 9};
    in.texts = {"!hel_", "lo"};
    return in;
}

}  // namespace

// zpmtool build: the MIDI reader, the conversion to tracks and the writer.
// Bad MIDI input must end in one of the tool's own errors (which it reports
// as a message); whatever it writes must open in the player.
int midi_build(const uint8_t* data, size_t size) {
    static const BuildInput base = make_input();
    BuildInput in = base;
    in.midi.assign(data, data + size);
    BuildOutput out;
    try {
        out = song_build(in);
    } catch (const MidiError&) {
        return 0;
    } catch (const SongError&) {
        return 0;
    } catch (const BankError&) {
        return 0;
    }
    (void)build_summary(out);

    std::unique_ptr<uint8_t[]> image(new uint8_t[out.image.size()]);
    std::memcpy(image.get(), out.image.data(), out.image.size());
    static SongModule module;
    std::string reason;
    if (player_open(module, image.get(), out.image.size(), &reason) != LoadResult::loaded) {
        std::fprintf(stderr, "zpmtool build wrote a song the player does not open: %s\n", reason.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace zpm::fuzz
