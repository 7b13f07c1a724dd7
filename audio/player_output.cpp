/*
 * A SoundOutput drives a caller's render callback: open resets the counters and starts the stream
 * with render as a trampoline, and frames_played turns the 32-bit byte position into a growing
 * 64-bit frame count.
 */
#include "audio/player_output.h"

namespace zpm {

SoundPlayerOutput::SoundPlayerOutput(SoundDevice device) : device_(std::move(device)) {}

SoundPlayerOutput::~SoundPlayerOutput() { sound_close(sound_); }

bool SoundPlayerOutput::open(RenderCallback callback, void* userdata) {
    sound_close(sound_);
    callback_ = callback;
    userdata_ = userdata;
    frames_rendered_ = 0;
    // Both start one ring of bytes below zero, as sound_get_position does, so the silence queued
    // at open is never counted as played.
    played_bytes_ = -kRingBytes;
    last_position_ = static_cast<uint32_t>(-kRingBytes);
    return sound_open(sound_, render, this, device_);
}

void SoundPlayerOutput::close() { sound_close(sound_); }

void SoundPlayerOutput::set_volume(float volume) { sound_set_volume(sound_, volume); }

int64_t SoundPlayerOutput::frames_played() {
    if (!is_open()) return 0;
    // The output counts bytes in 32 bits; widen it so that long sessions do
    // not wrap.
    const auto position = static_cast<uint32_t>(sound_get_position(sound_));
    // Unsigned subtraction gives the forward step even across a wrap: from last -65536 to position
    // 4000 it adds 69536, so played_bytes_ is 4000 and the result is 1000 frames.
    played_bytes_ += static_cast<int64_t>(static_cast<uint32_t>(position - last_position_));
    last_position_ = position;
    return played_bytes_ > 0 ? played_bytes_ / kSoundFrameBytes : 0;
}

void SoundPlayerOutput::render(void* self, float* buffer, int32_t frames) {
    auto& out = *static_cast<SoundPlayerOutput*>(self);
    out.callback_(out.userdata_, buffer, frames);
    out.frames_rendered_ += frames;
}

}  // namespace zpm
