// A song as the authoring tool sees it: events by absolute tick per track,
// the global block, the patch map and the speech texts; and the conversion of
// that model to and from the ZPM image (planar, delta-coded tracks).
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zpm::authoring {

class SongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One event of a channel track. Notes use both values (note, velocity; a
// velocity of 0 is a release), bends both data bytes, programs and
// controllers only value1.
struct TrackEvent {
    int64_t tick;   // absolute; wide, so that no track's sum of deltas can overflow
    uint8_t value1, value2;
    bool operator==(const TrackEvent&) const = default;
};

struct TempoEvent {
    int64_t tick;
    int32_t us_per_quarter;
    uint8_t numerator, denominator, third;   // time signature, carried along
    bool operator==(const TempoEvent&) const = default;
};

inline constexpr int kSongChannels = 16;
inline constexpr int kSongControllers = 7;   // controllers 1..7

struct ChannelEvents {
    std::vector<TrackEvent> notes, programs, bends;
    std::array<std::vector<TrackEvent>, kSongControllers> controllers;
    bool operator==(const ChannelEvents&) const = default;
    bool empty() const;
    // The notes a listener hears: note events with a velocity. Every
    // program counts notes this way; the track also holds the releases.
    size_t notes_struck() const;
};

struct Song {
    int32_t time_division = 480;
    int32_t max_time = 0;
    std::vector<TempoEvent> tempo;
    std::array<ChannelEvents, kSongChannels> channels;
    std::vector<uint8_t> globals;
    std::vector<uint8_t> patch_map;
    std::vector<std::string> texts;
    bool operator==(const Song&) const = default;
};

// Largest delta time a track can store (24 bits).
inline constexpr int32_t kMaxDelta = 0xFFFFFF;
// A speech block must stay below this size or players ignore it.
inline constexpr size_t kSpeechBlockLimit = 8192;

// Writes the image. Every track must be sorted by tick with deltas that fit
// in 24 bits, and a channel without notes must have no other events (the
// format cannot carry them); otherwise SongError.
std::vector<uint8_t> song_encode(const Song& song);

// The speech block of the texts (text count, offsets, zero-terminated texts);
// empty when there are no texts. SongError when a text holds a zero byte or
// the block reaches kSpeechBlockLimit.
std::vector<uint8_t> speech_block(const std::vector<std::string>& texts);

// Reads an image back into the model (through the player's loader, so that a
// file the player would reject is rejected here with its reason). The events
// keep their stored order; values are delta-decoded.
Song song_decode(const std::vector<uint8_t>& image);

// Seconds from tick 0 to the given tick under the song's tempo map.
double song_seconds_at(const Song& song, int64_t tick);

}  // namespace zpm::authoring
