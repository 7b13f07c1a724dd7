// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/voice_alloc.h"

#include "synth/numerics.h"
#include "synth/synth.h"

namespace zpm {

// Puts the allocation record in its starting state; voice_channel holds -1 for a free voice.
void voice_alloc_init(SynthInstance& s, const PatchTable* patches) {
    VoiceAllocation& a = s.alloc;
    a.patches = patches;
    for (int v = 0; v < kVoiceCount; ++v) a.voice_channel[v] = -1;
    for (int c = 0; c < kChannelCount; ++c) {
        a.channel_patch[c] = patches != nullptr ? &patches->program(0) : nullptr;
        // Seeding each channel's generation with its own number, and adding kChannelCount at each
        // patch change, keeps every generation congruent to its channel: with 16 channels, channel
        // 3 goes 3, 19, 35, so no two channels ever hold the same value.
        a.channel_patch_generation[c] = static_cast<uint32_t>(c);
        a.controls[c].controller[7] = 127;
    }
}

void free_voice(SynthInstance& s, int v) { s.alloc.voice_channel[v] = -1; }

namespace {

// Releases only the lowest-index voice on this channel that still holds this note gated; a second
// held copy of the note waits for another note-off.
void note_off(SynthInstance& s, int c, int note) {
    if (c == kSpeechChannel) speech_note_off(s.speech);
    for (int v = 0; v < kVoiceCount; ++v) {
        if (s.alloc.voice_channel[v] == c && s.voices[v].note == note && s.voices[v].gate == 1) {
            voice_note_off(s.voices[v]);
            return;
        }
    }
}

// Index of the voice with the smallest stamp among those that pass the test,
// or -1. Only stamps strictly below the note counter qualify.
template <typename Pred>
int oldest_voice(const SynthInstance& s, Pred pred) {
    int best = -1;
    // Starting at the counter means only a stamp strictly below it can win, and ties keep the
    // lower index.
    uint32_t best_stamp = s.alloc.note_counter;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (pred(v) && s.alloc.voice_stamp[v] < best_stamp) {
            best = v;
            best_stamp = s.alloc.voice_stamp[v];
        }
    }
    return best;
}

// Under the channel's limit it prefers a free voice, then the oldest released voice of any
// channel, then the oldest voice overall. At the limit it steals only from its own channel: oldest
// released first, else oldest held. With max_poly 2 and two held voices stamped 5 and 9, the one
// stamped 5 is taken.
int choose_voice(const SynthInstance& s, int c) {
    int limit = synth_channel_patch(s, c).max_poly;
    if (limit == 0) limit = 1;  // a MaxPoly of 0 plays as 1
    int count = 0;
    for (int v = 0; v < kVoiceCount; ++v) count += s.alloc.voice_channel[v] == c;

    auto released = [&](int v) { return s.alloc.voice_channel[v] >= 0 && s.voices[v].gate == 0; };
    int v = -1;
    if (count < limit) {
        for (int i = 0; i < kVoiceCount && v < 0; ++i)
            if (s.alloc.voice_channel[i] < 0) v = i;
        if (v < 0) v = oldest_voice(s, released);
        if (v < 0) v = oldest_voice(s, [](int) { return true; });
        // Only after 2^32 notes can every stamp lie above the counter.
        if (v < 0) v = 0;
    } else {
        auto own = [&](int i) { return s.alloc.voice_channel[i] == c; };
        v = oldest_voice(s, [&](int i) { return own(i) && released(i); });
        if (v < 0) v = oldest_voice(s, own);
        // Reached only when every own stamp lies at or above the counter; since count is at least
        // the limit of 1 or more, an own voice exists here.
        for (int i = 0; i < kVoiceCount && v < 0; ++i)
            if (own(i)) v = i;
    }
    return v;
}

void note_on(SynthInstance& s, int c, int note, int velocity) {
    if (c == kSpeechChannel) speech_note_on(s.speech);
    const int v = choose_voice(s, c);
    s.alloc.voice_channel[v] = c;
    s.alloc.last_voice[c] = v;
    // Post-increment gives each new note a larger stamp than all earlier ones, which is what
    // oldest_voice ranks by.
    s.alloc.voice_stamp[v] = s.alloc.note_counter++;
    refresh_voice_params(s, v);
    voice_note_on(s.voices[v], s.rc, note, velocity);
    // A note-on may initialise units (full key sync): set them all next time.
    forget_voice_params(s, v);
}

void control_change(SynthInstance& s, int c, int controller, int value) {
    if (controller >= 1 && controller <= 7) {
        s.alloc.controls[c].controller[controller] = static_cast<uint8_t>(value);
        if (c == kSpeechChannel) speech_control(s.speech, controller, value);
    } else if (controller == 120) {  // all sound off
        for (int v = 0; v < kVoiceCount; ++v) {
            if (s.alloc.voice_channel[v] != c) continue;
            // Unlike all notes off, this cuts the voices at once and returns them to the free
            // pool.
            voice_init(s.voices[v], s.counter);
            forget_voice_params(s, v);
            free_voice(s, v);
        }
    } else if (controller >= 123) {  // all notes off
        // Voices are only released here and stay on the channel, so choose_voice can still reuse
        // them as released voices.
        if (c == kSpeechChannel) speech_note_off(s.speech);
        for (int v = 0; v < kVoiceCount; ++v)
            if (s.alloc.voice_channel[v] == c) voice_note_off(s.voices[v]);
    }
}

void program_change(SynthInstance& s, int c, int program) {
    // Only the low seven bits count, so 130 selects program 2.
    program &= 0x7F;
    if (program != s.alloc.controls[c].program) {
        s.alloc.controls[c].program = static_cast<uint8_t>(program);
        // The channel's voices are freed without a note-off, so the next notes reuse them at once.
        for (int v = 0; v < kVoiceCount; ++v)
            if (s.alloc.voice_channel[v] == c) free_voice(s, v);
        const PatchTable* table = s.alloc.patches;
        const DecodedPatch* patch = table ? &table->program(static_cast<uint32_t>(program)) : nullptr;
        if (patch != s.alloc.channel_patch[c]) {
            s.alloc.channel_patch[c] = patch;
            // The generation changes only when the patch pointer does, so two programs that map to
            // one patch keep the channel's values.
            s.alloc.channel_patch_generation[c] += kChannelCount;
        }
    }
    // Controllers 1 to 6 return to 0 on every program change, even to the current program;
    // controller 7 keeps its value.
    for (int k = 1; k <= 6; ++k) s.alloc.controls[c].controller[k] = 0;
}

}  // namespace

const DecodedPatch& synth_channel_patch(const SynthInstance& s, int channel) {
    return *s.alloc.channel_patch[channel];
}

// Parses a byte stream with running status: a status byte is kept for later messages, so 0x90 60
// 100 61 100 plays two notes. Processing ends at kStreamEnd, at a data byte before any status, or
// at a message cut short.
void synth_process_events(SynthInstance& s, const uint8_t* p, size_t size) {
    FpModeGuard fp_mode;
    const uint8_t* const end = p + size;
    // Whether the message's data bytes lie within the stream.
    auto has = [&](ptrdiff_t bytes) { return end - p >= bytes; };
    while (p != end) {
        const uint8_t b = *p;
        if (b & 0x80) {
            if (b == kStreamEnd) return;
            s.alloc.running_status = b;
            ++p;
        }
        const int status = s.alloc.running_status;
        if (status < 0x80) return;
        const int c = status & 0x0F;
        const int kind = status >> 4;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        const int data = kind == 0xC || kind == 0xD ? 1 : 2;
        if (kind != 0xF && !has(data)) return;
        switch (kind) {
        case 0x8: note_off(s, c, p[0]); break;
        case 0x9:
            // A note-on with velocity 0 acts as a note-off.
            if (p[1] == 0) note_off(s, c, p[0]);
            else note_on(s, c, p[0], p[1]);
            break;
        case 0xB: control_change(s, c, p[0], p[1]); break;
        case 0xC: program_change(s, c, p[0]); break;
        case 0xA: case 0xD: case 0xE: break;
        default:
            if (status == kStreamReset) {
                // Reinitialises the whole instance with the same patch table and sample rate.
                synth_init(s, s.alloc.patches, s.sample_rate);
            } else if (p != end && *p < 0x80) {
                // A system status carries no data here; a stray data byte
                // after one is skipped rather than read as a message forever.
                ++p;
            }
            continue;
        }
        p += data;
    }
}

// counts[0..15] hold each channel's busy voices and counts[16] their total: voices on channels 2,
// 2 and 9 give 2, 1 and 3.
void synth_get_voice_counts(const SynthInstance& s, uint32_t counts[17]) {
    for (int c = 0; c < 17; ++c) counts[c] = 0;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (s.alloc.voice_channel[v] < 0) continue;
        ++counts[s.alloc.voice_channel[v]];
        ++counts[16];
    }
}

void synth_get_programs(const SynthInstance& s, uint32_t programs[16]) {
    for (int c = 0; c < kChannelCount; ++c) programs[c] = s.alloc.controls[c].program;
}

}  // namespace zpm
