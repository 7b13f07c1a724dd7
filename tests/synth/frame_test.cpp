// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The frame grid, output forms and meters of the synthesizer, and instances
// that share nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "support/song_builder.h"
#include "synth/synth.h"
#include "synth/worker_pool.h"

namespace zpm {
namespace {

// A synthesizer over the simple test patch, with neutral globals.
struct Synth {
    // The map is a one-entry offset table holding 4, which points just past itself, followed by
    // the single patch's bytes. With globals false, synth_set_globals is never called, which
    // SilentUntilTheGlobalsAreSet relies on.
    explicit Synth(int rate = 44100, bool globals = true) {
        test::put_i32(map, 4);
        const auto b = test::simple_patch().bytes();
        map.insert(map.end(), b.begin(), b.end());
        s = std::make_unique<SynthInstance>();
        // Every instance seeds its counter with 0, so two Synths fed the same events can be
        // compared sample for sample.
        s->counter = counter_seeded(0);
        patch_table_decode(table, map.data());
        synth_init(*s, &table, rate);
        if (globals) {
            const auto g = test::neutral_globals();
            synth_set_globals(*s, g.data());
        }
    }
    // Appends 0xFD after the given messages and passes the whole length.
    void send(std::vector<uint8_t> b) {
        b.push_back(0xFD);
        synth_process_events(*s, b.data(), b.size());
    }
    // Output is interleaved stereo, two floats per frame, and no separate right buffer is passed.
    std::vector<float> render(int frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        synth_render(*s, out.data(), frames);
        return out;
    }
    std::vector<uint8_t> map;
    PatchTable table;
    std::unique_ptr<SynthInstance> s;
};

// The bounds are sample indices, not frames: frame f's left and right are at 2f and 2f+1.
double energy(const std::vector<float>& x, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; ++i) e += double(x[i]) * x[i];
    return e;
}

// A count of 0 with a null buffer must leave the frame position untouched. One rendered frame out
// of a 128-frame grid at 44100 then leaves 127.
TEST(Frame, CountZeroComputesNothing) {
    Synth a;
    synth_render(*a.s, nullptr, 0);
    EXPECT_EQ(a.s->frame_remainder, 0);
    a.render(1);
    EXPECT_EQ(a.s->frame_remainder, 127);
}

// The energy check makes sure the note sounded, so the equality is not between two silences.
TEST(Frame, SplitRequestsGiveTheSameSamples) {
    Synth a, b;
    a.send({0x90, 69, 100});
    b.send({0x90, 69, 100});
    const auto whole = a.render(1000);
    std::vector<float> pieces;
    for (int i = 0; i < 1000; ++i) {
        const auto one = b.render(1);
        pieces.insert(pieces.end(), one.begin(), one.end());
    }
    EXPECT_EQ(whole, pieces);
    EXPECT_GT(energy(whole, 0, whole.size()), 1.0);
}

// After 50 frames the next boundary is at 128, so the first 128 - 50 = 78 frames of rest (2 * 78
// samples) stay silent. Rest's 206 frames are those 78 plus one whole frame.
TEST(Frame, EventsTakeEffectAtTheNextFrameBoundary) {
    Synth a;
    const auto head = a.render(50);
    a.send({0x90, 69, 100});
    const auto rest = a.render(206);
    EXPECT_EQ(energy(head, 0, head.size()) + energy(rest, 0, 2 * 78), 0.0);
    EXPECT_GT(energy(rest, 2 * 78, rest.size()), 0.0);
}

// With flag 1, b adds onto the 0.25 already in its buffer. c renders its first 150 frames into
// separate left and right buffers with adding, then the last 150 without it, which overwrites the
// 0.25. The exact float equality shows adding is a plain sum.
TEST(Frame, AddFlagAndSeparateRightOutput) {
    Synth a, b, c;
    for (Synth* x : {&a, &b, &c}) x->send({0x90, 69, 100});
    const auto plain = a.render(300);
    std::vector<float> added(600, 0.25f);
    synth_render(*b.s, added.data(), 300, nullptr, 1);
    std::vector<float> left(300, 0.25f), right(300, 0.25f);
    synth_render(*c.s, left.data(), 150, right.data(), 1);
    synth_render(*c.s, left.data() + 150, 150, right.data() + 150, 0);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(added[2 * i], plain[2 * i] + 0.25f);
        ASSERT_EQ(added[2 * i + 1], plain[2 * i + 1] + 0.25f);
        ASSERT_EQ(left[i], plain[2 * i] + (i < 150 ? 0.25f : 0.0f));
        ASSERT_EQ(right[i], plain[2 * i + 1] + (i < 150 ? 0.25f : 0.0f));
    }
}

// Even at full velocity and over 2000 frames, nothing is heard before globals are set.
TEST(Frame, SilentUntilTheGlobalsAreSet) {
    Synth a(44100, false);
    a.send({0x90, 69, 127});
    const auto out = a.render(2000);
    EXPECT_EQ(energy(out, 0, out.size()), 0.0);
}

// The expected lengths grow with the rate and double exactly from 44100 to 88200; inv_frame_length
// must equal the double reciprocal cast once to float.
TEST(Frame, FrameLengthFollowsTheRate) {
    struct Case {
        int rate, frame_length;
    };
    for (const Case c : {Case{44100, 128}, Case{48000, 140}, Case{88200, 256}, Case{96000, 279}}) {
        Synth a(c.rate);
        EXPECT_EQ(a.s->rc.frame_length, c.frame_length) << c.rate;
        EXPECT_EQ(a.s->rc.inv_frame_length, static_cast<float>(1.0 / c.frame_length)) << c.rate;
    }
}

// At 44100 the ratio is exactly 1; the DC coefficient is 1 - 126/44100 computed in double and
// rounded to float only at the end.
TEST(Frame, RateConstantsAreRoundedOnceFromDouble) {
    Synth a;
    EXPECT_EQ(a.s->rc.middle_c_step, 12740061.0f);
    EXPECT_EQ(a.s->rc.rate_ratio, 1.0f);
    EXPECT_EQ(a.s->rc.dc_coefficient, static_cast<float>(1.0 - 126.0 / 44100.0));
}

// In mode 0 a sample of 1.0 gives 0.9999 after one frame, and nine silent frames multiply by
// 0.9999 each, for 0.9999^10. In mode 1 the left samples 0.5, 0.5 give 0.25 and the right samples
// 1, -1 give 1.0, the mean of the squares.
TEST(Frame, PeakVuDecays) {
    float vu[2] = {0.0f, 0.0f};
    std::vector<float> frames(2 * 10, 0.0f);
    frames[0] = 1.0f;
    synth_vu_update(vu, 0, frames.data(), 1);
    EXPECT_EQ(vu[0], 0.9999f);
    synth_vu_update(vu, 0, frames.data() + 2, 9);
    EXPECT_NEAR(vu[0], std::pow(0.9999, 10), 1e-6);
    float ms[2] = {0.0f, 0.0f};
    const float two[4] = {0.5f, 1.0f, 0.5f, -1.0f};
    synth_vu_update(ms, 1, two, 2);
    EXPECT_EQ(ms[0], 0.25f);
    EXPECT_EQ(ms[1], 1.0f);
}

// Controller 120 frees the channel's voices, after which its meter must read exactly zero.
// counts[16] holds the total over all channels, as the 64-voice test below also shows.
TEST(Frame, ChannelWithoutVoicesReadsZero) {
    Synth a;
    a.send({0x90, 69, 100});
    a.render(256);
    float l, r;
    synth_get_channel_vu(*a.s, 0, &l, &r);
    EXPECT_GT(l, 0.0f);
    a.send({0xB0, 120, 0});
    a.render(128);
    synth_get_channel_vu(*a.s, 0, &l, &r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    uint32_t counts[17];
    synth_get_voice_counts(*a.s, counts);
    EXPECT_EQ(counts[16], 0u);
}

// Renders a little song on one instance; used alone and on two threads.
std::vector<float> little_song(int rate) {
    // Twenty steps, each starting notes on channels 0 and 1 and rendering 1000 frames, for 20000
    // frames in all.
    Synth a(rate);
    std::vector<float> out;
    for (int k = 0; k < 20; ++k) {
        a.send({0x90, static_cast<uint8_t>(48 + k), 100, 0x91, static_cast<uint8_t>(60 + k), 80});
        const auto part = a.render(1000);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Each rate must give the same samples on a thread as alone. The two rates must differ, so the
// checks cannot both pass on one shared output.
TEST(Frame, InstancesAtTwoRatesRenderOnTwoThreads) {
    const auto alone44 = little_song(44100);
    const auto alone48 = little_song(48000);
    std::vector<float> threaded44, threaded48;
    std::thread t1([&] { threaded44 = little_song(44100); });
    std::thread t2([&] { threaded48 = little_song(48000); });
    t1.join();
    t2.join();
    EXPECT_EQ(alone44, threaded44);
    EXPECT_EQ(alone48, threaded48);
    EXPECT_NE(alone44, alone48);
}

// With worker threads the render first compares the two ways, starting
// with the threads; after the comparison the way that cost less per voice
// renders on, and the caller's thread alone renders no batch.
TEST(Frame, ThreadsRenderOnlyWhileTheyCostLess) {
    WorkerPool pool(2);
    struct Case {
        double alone, threaded;   // seconds of the comparison so far
        bool threads;
    };
    // Threads costing 3 s against 1 s alone must end threading, and the reverse must keep it.
    for (const Case& c : {Case{1.0, 3.0, false}, Case{3.0, 1.0, true}}) {
        Synth a;
        synth_set_workers(*a.s, &pool);
        a.send({0x90, 60, 100, 0x91, 64, 100});   // two channels, which two threads can share
        // At 44100 a frame is 128 samples, so this is four frames.
        a.render(4 * 128);   // a batch of four frames
        ThreadingChoice& t = a.s->batch.threading;
        ASSERT_TRUE(t.threaded);
        ASSERT_GT(t.windows_left, 1);
        EXPECT_GT(a.s->batch.frames, 0);
        // The comparison's last window ends at the next batch.
        t.windows_left = 1;
        // With equal loads of 1000 on both sides, the seconds alone decide which way costs less
        // per voice.
        t.frames = 1 << 20;
        t.load = 0;
        t.seconds[0] = c.alone;
        t.seconds[1] = c.threaded;
        t.loads[0] = t.loads[1] = 1000.0;
        a.render(4 * 128);
        EXPECT_EQ(t.threaded, c.threads) << c.alone << " s alone, " << c.threaded << " s threaded";
        // A negative window count means the comparison is over.
        EXPECT_LT(t.windows_left, 0);
        EXPECT_EQ(a.s->batch.frames > 0, c.threads);
    }
}

// Every voice sounding with parallel routing runs both its filters in one
// pass of the lanes: 128 filters of one family at once, which the lanes must
// hold and filter as the voices one by one do.
TEST(Frame, SixtyFourParallelVoicesInLanesGiveTheScalarBits) {
    struct Case {
        const char* name;
        uint8_t vcf1, vcf2;
    };
    // One case per filter family, each pairing its low and high modes.
    const Case cases[] = {{"state-variable", kVcfLow, kVcfHigh}, {"ladder", kVcfMoogL, kVcfMoogH}};
    for (const Case& c : cases) {
        test::PatchSpec patch = test::simple_patch();
        patch.params[kFilterRouting] = 2;
        patch.params[kVcf1Mode] = c.vcf1;
        patch.params[kVcf1Cutoff] = 80;
        patch.params[kVcf2Mode] = c.vcf2;
        patch.params[kVcf2Cutoff] = 40;
        patch.params[kMaxPoly] = 16;
        std::vector<uint8_t> map;
        test::put_i32(map, 4);
        const auto bytes = patch.bytes();
        map.insert(map.end(), bytes.begin(), bytes.end());
        PatchTable table;
        patch_table_decode(table, map.data());
        const auto globals = test::neutral_globals();
        std::vector<float> out[2];
        // Pass 0 renders the voices in lanes and pass 1 one voice at a time; the choice is made
        // before synth_init.
        for (int scalar = 0; scalar < 2; ++scalar) {
            auto s = std::make_unique<SynthInstance>();
            s->counter = counter_seeded(0);
            synth_set_scalar_voices(*s, scalar == 1);
            synth_init(*s, &table, 44100);
            synth_set_globals(*s, globals.data());
            std::vector<uint8_t> notes;
            // Sixteen notes on each of four channels reach MaxPoly 16 on every channel and 64
            // voices in all; the notes differ within each channel.
            for (int ch = 0; ch < 4; ++ch)
                for (int k = 0; k < 16; ++k)
                    notes.insert(notes.end(), {static_cast<uint8_t>(0x90 + ch), static_cast<uint8_t>(40 + 2 * k + ch), 100});
            notes.push_back(kStreamEnd);
            synth_process_events(*s, notes.data(), notes.size());
            uint32_t counts[17];
            synth_get_voice_counts(*s, counts);
            ASSERT_EQ(counts[16], 64u) << c.name;
            out[scalar].resize(2 * 512);
            synth_render(*s, out[scalar].data(), 512);
        }
        // memcmp compares bits, so even a difference between 0.0 and -0.0 fails, which a float
        // EXPECT_EQ would accept.
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0) << c.name;
    }
}

}  // namespace
}  // namespace zpm
