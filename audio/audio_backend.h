// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A sound device as a player needs it, whatever system is under it.
//
// A back end streams audio that a callback renders on the back end's own
// thread, and says how much of it the device has played. The ALSA back end
// (sound_output.cpp) is one implementation; another system (PipeWire, JACK)
// is one more file that implements this class, and the players do not change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zpm {

// callback(userdata, buffer, frames) writes `frames` interleaved stereo float
// frames (left first, full scale +-1.0). It runs on the back end's thread,
// never while the back end's lock is held by another thread.
using SoundCallback = void (*)(void* userdata, float* buffer, int32_t frames);

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Starts streaming: the callback is called from now on, until close().
    // False with error() saying why (the device and the system's reason).
    virtual bool open(SoundCallback callback, void* userdata) = 0;
    // Stops the stream; the callback is not called again. Safe when closed.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual const std::string& error() const = 0;
    // The device as the user named it.
    virtual const std::string& device_name() const = 0;

    // volume 0..1, applied to what the callback renders.
    virtual void set_volume(float volume) = 0;
    // While held, no callback runs: what the callback uses can be read or
    // changed whole.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Frames of callback audio the device has played since open (the
    // back end's own lead-in of silence not counted); it only grows.
    virtual int64_t frames_played() = 0;
    // Asks for the next refill now (a hint; a back end may ignore it).
    virtual void kick() {}
};

// A device the user can name, as the system lists it.
struct SoundDeviceInfo {
    std::string name;          // what --device takes
    std::string description;   // one line
};

}  // namespace zpm
