#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/harness/harness.h"
#include "player/player_state.h"

namespace zpm::fuzz {

namespace {

constexpr int32_t kRenderFrames = 44100;   // one second
constexpr int32_t kFadeFrames = 600;
// Request sizes as an output thread might ask for them: large, odd, tiny.
constexpr int32_t kRequestSizes[] = {1024, 7, 300, 128, 1, 513, 2048};
constexpr int32_t kMaxRequest = 2048;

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
    (void)player_length_ms(p);

    player_play(p, 0);
    static float buffer[2 * kMaxRequest];
    int32_t done = 0;
    for (size_t k = 0; done < kRenderFrames; ++k) {
        int32_t n = kRequestSizes[k % std::size(kRequestSizes)];
        if (n > kRenderFrames - done) n = kRenderFrames - done;
        player_render(&p, buffer, n);
        done += n;
    }
    (void)player_position_ms(p);
    float l = 0.0f, r = 0.0f;
    player_get_main_vu(p, &l, &r);

    player_stop(p, 10);
    for (int32_t left = kFadeFrames; left > 0; left -= 256) player_render(&p, buffer, left < 256 ? left : 256);
    player_close(p);
    return 0;
}

}  // namespace zpm::fuzz
