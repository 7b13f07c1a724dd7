// The song player's output on an ALSA device: the back-end-neutral adapter
// over the ALSA back end, for the front ends that play on ALSA.
#pragma once

#include "audio/output_adapter.h"
#include "audio/sound_output.h"

namespace zpm {

class SoundPlayerOutput final : public OutputAdapter {
public:
    explicit SoundPlayerOutput(SoundDevice device = SoundDevice{})
        : OutputAdapter(make_alsa_backend(device)), device_(std::move(device)) {}
    const SoundDevice& device() const { return device_; }

private:
    SoundDevice device_;
};

}  // namespace zpm
