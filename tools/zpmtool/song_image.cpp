#include "tools/zpmtool/song_image.h"

namespace zpm::authoring {

std::vector<uint8_t> song_encode(const Song& song) {
    std::vector<uint8_t> out;
    std::string why;
    if (!song_image_encode(song, out, why)) throw SongError(why);
    return out;
}

Song song_decode(const std::vector<uint8_t>& image) {
    Song song;
    std::string reason;
    const LoadResult r = song_image_decode(image.data(), image.size(), song, &reason);
    if (r != LoadResult::loaded) throw SongError(reason.empty() ? std::string(load_result_name(r)) : reason);
    return song;
}

double song_seconds_at(const Song& song, int64_t tick) {
    if (song.time_division <= 0) return 0.0;
    double seconds = 0.0;
    int64_t at = 0;
    double us = 500000.0;
    for (const TempoEvent& t : song.tempo) {
        if (t.tick >= tick) break;
        seconds += double(t.tick - at) * us / 1e6 / song.time_division;
        at = t.tick;
        us = static_cast<uint32_t>(t.us_per_quarter);
    }
    seconds += double(tick - at) * us / 1e6 / song.time_division;
    return seconds;
}

}  // namespace zpm::authoring
