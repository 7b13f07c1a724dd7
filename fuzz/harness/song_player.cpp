// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/harness/harness.h"
#include "player/player_state.h"

namespace zpm::fuzz {

namespace {

// Two engine frames from each start point reach every note, program and
// patch the sequencer has set up there: the engine's units have a fuzzer of
// their own (synth_events), and whole seconds of audio would only repeat
// the same per-sample code and slow this one down a hundredfold.
constexpr int32_t kWindowFrames = 256;
// The fade is short enough to end inside the window, which then renders
// the stopped player's silence.
constexpr int32_t kFadeMs = 5;
constexpr int32_t kFadeFrames = 384;
// Request sizes as an output thread might ask for them: large, odd, tiny.
constexpr int32_t kRequestSizes[] = {300, 7, 128, 1, 113, 51};
constexpr int32_t kMaxRequest = 300;

// Past the song's end with every voice gone, a window has nothing left to
// reach but silence.
bool fallen_silent(const SongPlayer& p) {
    if (!player_has_ended(p)) return false;
    uint32_t counts[17];
    synth_get_voice_counts(*p.synth, counts);
    return counts[16] == 0;
}

// One watch for all windows of an input: a feedback loop that ran away in
// one window explains the recoveries of the next.
void render_checked(SongPlayer& p, int32_t frames, RecoveryWatch& watch, const char* where) {
    static float buffer[2 * kMaxRequest];
    int32_t done = 0;
    for (size_t k = 0; done < frames && !fallen_silent(p); ++k) {
        int32_t n = kRequestSizes[k % std::size(kRequestSizes)];
        if (n > frames - done) n = frames - done;
        player_render(&p, buffer, n);
        require_finite(buffer, 2 * static_cast<size_t>(n), where);
        watch.check(*p.synth, where);
        done += n;
    }
}

}  // namespace

int song_player(const uint8_t* data, size_t size) {
    // One player for all inputs: the synthesizer instance is large, and every
    // load re-initialises it. The counter is re-seeded so that an input
    // always behaves the same.
    static PlayerPtr player = player_create_seeded(1);
    SongPlayer& p = *player;
    p.synth->counter = counter_seeded(1);

    // Range construction allocates exactly size bytes: a read past the
    // image's end lands outside the allocation.
    std::vector<uint8_t> image(data, data + size);
    if (player_load_image(p, std::move(image)) != LoadResult::loaded) return 0;
    const int32_t length = player_length_ms(p);

    RecoveryWatch watch;
    player_play(p, 0);
    render_checked(p, kWindowFrames, watch, "song_player from the start");
    (void)player_position_ms(p);
    float l = 0.0f, r = 0.0f;
    player_get_main_vu(p, &l, &r);
    if (length > 0) {
        player_play(p, length / 2);
        render_checked(p, kWindowFrames, watch, "song_player from the middle");
    }

    player_stop(p, kFadeMs);
    render_checked(p, kFadeFrames, watch, "song_player fading out");
    player_close(p);
    return 0;
}

}  // namespace zpm::fuzz
