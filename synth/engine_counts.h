// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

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
// Recursions of this many voices (or channel sides) run side by side in
// SIMD lanes; each unit lays its state out for them beside its own.
inline constexpr int kLanes = 8;
// A row of floats rounded up to whole cache lines.
constexpr int cache_row(int floats) { return (floats + 15) / 16 * 16; }
// Frames a channel may be rendered ahead of the mix while no event comes.
inline constexpr int kBatchFrames = 8;

}  // namespace zpm
