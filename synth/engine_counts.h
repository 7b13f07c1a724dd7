// The engine's fixed sizes: how many voices and channels an instance has and
// how long a frame can be. They sit at the bottom of the engine, so that the
// units, the lanes and the channel and voice code size their buffers by them
// without reaching up into the instance.
#pragma once

namespace zpm {

inline constexpr int kVoiceCount = 64;
inline constexpr int kChannelCount = 16;
inline constexpr int kSpeechChannel = 15;
// Capacity of every mix buffer: the longest frame (279 samples at 96000 Hz),
// rounded up to whole cache lines.
inline constexpr int kMaxFrameLength = 288;
// Rows that render threads write side by side start on cache lines of their
// own: two threads writing one line would pass it back and forth.
inline constexpr int kCacheLine = 64;

}  // namespace zpm
