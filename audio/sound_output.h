// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Streaming sound output: one 65536-byte ring of 44100 Hz 16-bit stereo on an
// ALSA device, kept full by a thread of its own through a render callback.
//
// The ring starts as 16384 frames of silence. The thread wakes at least every
// 21 ms (at once on sound_kick), asks the device how much it has consumed since
// the last refill, has the callback render exactly that many frames (rounded
// down to 8 frames, the remainder waits for the next refill), converts them to
// 16 bits with the volume factor and writes them behind what is still queued.
// Everything the callback renders is therefore heard about one ring length
// (371 ms) later.
//
// Threads: sound_open and sound_close belong to the owner's thread. The output
// thread holds the output's lock for each refill, callback included; the owner
// may take the same lock (sound_lock) to keep refills out while it reads or
// changes what the callback uses. The callback must not call sound_close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace zpm {

// The callback gets frames in multiples of 8 between 8 and 16376, on the
// output thread under the output's lock (SoundCallback, audio_backend.h).

inline constexpr int32_t kSoundRate = 44100;
inline constexpr int32_t kSoundChannels = 2;
inline constexpr int32_t kSoundFrameBytes = 4;   // 16-bit stereo
inline constexpr int32_t kRingBytes = 65536;
inline constexpr int32_t kRingFrames = kRingBytes / kSoundFrameBytes;  // 16384
// Refills are whole multiples of 32 bytes.
inline constexpr int32_t kRefillGrainFrames = 8;
// The ring less one grain: what the largest refill can hold.
inline constexpr int32_t kMaxRefillFrames = kRingFrames - kRefillGrainFrames;  // 16376
// The thread refills at least this often, so a refill holds about 926 frames.
inline constexpr int kWakeIntervalMs = 21;
// sound_close waits this long for the thread before leaving it behind.
inline constexpr int kCloseWaitMs = 1000;
// A sample of 1.0 at volume 1.
inline constexpr float kFullScale = 32768.0f;
// Converted samples stay inside +-32600, a little below the 16-bit limits.
inline constexpr int32_t kSampleLimit = 32600;

// Which ALSA device to play on.
struct SoundDevice {
    std::string name = "default";
    // An ALSA configuration text to use instead of the system's (for example
    // a file or null device for tests); empty: the system's configuration.
    std::string config;
    // Ask for real-time scheduling for the output thread. Without the
    // permission the thread simply runs at normal priority.
    bool realtime = true;
};

// The running part of an output: the device, the thread and what they share
// (sound_output.cpp). It lives on the heap so that a thread that does not
// end within kCloseWaitMs can keep it (and release it itself) after
// sound_close.
struct SoundStream;

// One sound output. Plain data: create as many as needed; a closed output
// holds nothing.
struct SoundOutput {
    std::shared_ptr<SoundStream> stream;   // null while closed
    std::string error;                     // why the last sound_open failed
};

// Opens the device, queues the first ring of silence, starts playback and the
// thread. On failure `error` names the device and the ALSA reason, whatever
// was created is released and the output stays closed.
bool sound_open(SoundOutput& s, SoundCallback callback, void* userdata,
                const SoundDevice& device = SoundDevice{});
// Stops the thread (waiting at most kCloseWaitMs) and releases the device.
// Safe on an output that is closed or whose open failed.
void sound_close(SoundOutput& s);
// volume 0..1; the volume factor becomes volume * 32768.
void sound_set_volume(SoundOutput& s, float volume);
// Bytes of callback audio the device has played so far (4 per frame); it
// starts at -65536, the ring of silence played first.
int32_t sound_get_position(SoundOutput& s);
// While the lock is held no refill, and so no callback, runs.
void sound_lock(SoundOutput& s);
void sound_unlock(SoundOutput& s);
// Wakes the thread for a refill now instead of at its next time-out.
void sound_kick(SoundOutput& s);

// float to 16 bits: the integer nearest to sample * factor (ties to even),
// limited to -32600..32600.
void sound_convert(const float* in, int16_t* out, int32_t samples, float factor);

// The ALSA back end of players: a SoundOutput behind the AudioBackend seam.
std::unique_ptr<AudioBackend> make_alsa_backend(const SoundDevice& device);
// The PCM devices ALSA knows (its device name hints), in its order.
std::vector<SoundDeviceInfo> sound_list_devices();
// ALSA prints its own diagnostics on stderr; players that report the reasons
// themselves (through error()) turn them off once at start.
void sound_quiet_library_messages();

}  // namespace zpm
