// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Units that start a fresh instance set every field themselves, so they do
// not depend on the instance being zeroed first; instances are never copied.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "synth/speech/speech.h"
#include "synth/synth.h"
#include "synth/units/compressor.h"

namespace zpm {
namespace {

static_assert(!std::is_copy_constructible_v<SynthInstance>);
static_assert(!std::is_copy_assignable_v<SynthInstance>);

// The unit's init over memory full of garbage gives the same bytes as over
// zeroed memory.
template <typename T, typename Init>
void expect_init_sets_everything(Init init) {
    auto garbage = std::make_unique<T>();
    auto zeroed = std::make_unique<T>();
    std::memset(static_cast<void*>(garbage.get()), 0xA5, sizeof(T));
    std::memset(static_cast<void*>(zeroed.get()), 0, sizeof(T));
    init(*garbage);
    init(*zeroed);
    EXPECT_EQ(std::memcmp(garbage.get(), zeroed.get(), sizeof(T)), 0);
}

TEST(Init, CompressorSetsEveryField) {
    expect_init_sets_everything<Compressor>([](Compressor& c) { compressor_init(c); });
}

TEST(Init, SpeechSetsEveryField) {
    // Field by field: the record has padding, which no init sets.
    auto garbage = std::make_unique<SpeechState>();
    auto zeroed = std::make_unique<SpeechState>();
    std::memset(static_cast<void*>(garbage.get()), 0xA5, sizeof(SpeechState));
    std::memset(static_cast<void*>(zeroed.get()), 0, sizeof(SpeechState));
    for (SpeechState* s : {garbage.get(), zeroed.get()}) {
        speech_set_rate(*s, 48000);
        speech_init(*s);
    }
    const SpeechState& a = *garbage;
    const SpeechState& b = *zeroed;
#define ZPM_SAME(field) EXPECT_EQ(std::memcmp(&a.field, &b.field, sizeof a.field), 0) << #field
    ZPM_SAME(current); ZPM_SAME(target); ZPM_SAME(resonators); ZPM_SAME(prev_source);
    ZPM_SAME(texts); ZPM_SAME(formant_scale); ZPM_SAME(speed); ZPM_SAME(noise_seed);
    ZPM_SAME(noise_lp); ZPM_SAME(step_count); ZPM_SAME(sub_index); ZPM_SAME(steps_left);
    ZPM_SAME(phoneme); ZPM_SAME(multiplier); ZPM_SAME(progress_scale); ZPM_SAME(text_start);
    ZPM_SAME(text_pos); ZPM_SAME(prev_frame); ZPM_SAME(cur_frame); ZPM_SAME(wait_note_on);
    ZPM_SAME(wait_note_off); ZPM_SAME(hp1); ZPM_SAME(hp2); ZPM_SAME(out_resonator);
    ZPM_SAME(sample_rate); ZPM_SAME(two_pi_over_rate); ZPM_SAME(minus_pi_over_rate);
    ZPM_SAME(out_coefficients);
#undef ZPM_SAME
}

}  // namespace
}  // namespace zpm
