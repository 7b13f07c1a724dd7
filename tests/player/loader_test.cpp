#include <gtest/gtest.h>

#include "player/player.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

TEST(Loader, BuiltSongLoads) {
    auto p = player_create_seeded(0);
    EXPECT_EQ(player_load_image(*p, test::one_note_song()), LoadResult::loaded) << p->load_reason;
    EXPECT_EQ(player_length_ms(*p), 1000);
}

}  // namespace
}  // namespace zpm
