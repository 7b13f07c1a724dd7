// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The desktop player's sound output: its own player layer streams through
// the audio seam (an ALSA device), which takes a render callback and knows
// no player type; this class is the PlayerOutput the player drives.
#pragma once

#include "audio/output_adapter.h"
#include "audio/sound_output.h"
#include "player/player.h"

namespace zpm {

class SoundPlayerOutput final : public PlayerOutput {
public:
    explicit SoundPlayerOutput(SoundDevice device = SoundDevice{})
        : output_(make_alsa_backend(device)), device_(std::move(device)) {}
    const SoundDevice& device() const { return device_; }

    bool open(RenderCallback callback, void* userdata) override { return output_.open(callback, userdata); }
    void close() override { output_.close(); }
    void set_volume(float volume) override { output_.set_volume(volume); }

    bool is_open() const { return output_.is_open(); }
    const std::string& error() const { return output_.error(); }
    const std::string& device_name() const { return output_.device_name(); }
    void lock() { output_.lock(); }
    void unlock() { output_.unlock(); }
    void kick() { output_.kick(); }
    int64_t frames_rendered() const { return output_.frames_rendered(); }
    int64_t frames_played() { return output_.frames_played(); }

private:
    OutputAdapter output_;
    SoundDevice device_;
};

}  // namespace zpm
