// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The events: running status, the channels' controllers and programs, and
// which voice each note takes. Part of the synthesizer (synth.h); this is
// the record the event code owns in the instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/patch_table.h"
#include "synth/engine_counts.h"

namespace zpm {

struct SynthInstance;

struct ChannelControls {
    uint8_t program;
    uint8_t controller[8];  // [1..7] used; controller 7 starts at 127
};

struct VoiceAllocation {
    const PatchTable* patches;
    int32_t running_status;
    uint32_t note_counter;
    int32_t voice_channel[kVoiceCount];   // -1 when free
    uint32_t voice_stamp[kVoiceCount];
    int32_t last_voice[kChannelCount];
    ChannelControls controls[kChannelCount];
    // Each channel's patch, decoded at load. Each program change to another
    // patch gives the channel's values a new generation, which is the
    // channel's number modulo kChannelCount, so no two channels share one:
    // a voice last applied from other values compares every parameter, else
    // only those its modulation moves.
    const DecodedPatch* channel_patch[kChannelCount];
    uint32_t channel_patch_generation[kChannelCount];
};

// The record after the instance was zeroed: every voice free, program 0 on
// every channel, controller 7 at 127.
void voice_alloc_init(SynthInstance& s, const PatchTable* patches);
void free_voice(SynthInstance& s, int v);

}  // namespace zpm
