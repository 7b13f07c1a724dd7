// The sound output as the song player sees it: a PlayerOutput that opens an
// ALSA device with the player's render callback, plus what a front end needs
// to follow playback (the output's position, the frames rendered).
#pragma once

#include <cstdint>
#include <string>

#include "audio/sound_output.h"
#include "player/player.h"

namespace zpm {

class SoundPlayerOutput final : public PlayerOutput {
public:
    explicit SoundPlayerOutput(SoundDevice device = SoundDevice{});
    ~SoundPlayerOutput() override;
    SoundPlayerOutput(const SoundPlayerOutput&) = delete;
    SoundPlayerOutput& operator=(const SoundPlayerOutput&) = delete;

    bool open(RenderCallback callback, void* userdata) override;
    void close() override;
    void set_volume(float volume) override;

    bool is_open() const { return sound_.stream != nullptr; }
    // Why the last open failed: the device and the ALSA reason.
    const std::string& error() const { return sound_.error; }
    const SoundDevice& device() const { return device_; }

    // Keeps refills (and so the player's render) out while held: read the
    // counters below and the player's position and meters under it.
    void lock() { sound_lock(sound_); }
    void unlock() { sound_unlock(sound_); }
    // Frames the callback has rendered since the output opened.
    int64_t frames_rendered() const { return frames_rendered_; }
    // Frames of rendered audio the device has played since the output opened.
    int64_t frames_played();
    void kick() { sound_kick(sound_); }

private:
    static void render(void* self, float* buffer, int32_t frames);

    SoundDevice device_;
    SoundOutput sound_;
    RenderCallback callback_ = nullptr;
    void* userdata_ = nullptr;
    int64_t frames_rendered_ = 0;
    int64_t played_bytes_ = -kRingBytes;  // sound_get_position widened to 64 bits
    uint32_t last_position_ = 0;
};

}  // namespace zpm
