// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "audio/sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <limits>
#include <mutex>
#include <vector>

#include "audio_fixture.h"

namespace zpm {
namespace {

using test::file_device;
using test::read_samples;
using test::temp_path;
using test::wait_until;

// The cases show the scale is 32768 before the limit: 0.5 at volume 1 gives 16384, 0.99 gives
// 32440.32 and rounds to 32440, and 0.995 gives 32604.16, which the limit cuts to 32600. A NaN
// comes out as -32600.
TEST(SoundConvert, NearestIntegerLimitedTo32600) {
    struct Case {
        float sample, volume;
        int16_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 1.0f, 32600},     {-1.0f, 1.0f, -32600},       {0.5f, 1.0f, 16384},
        {0.25f, 0.5f, 4096},     {1.0f, 0.0f, 0},             {-0.75f, 0.0f, 0},
        // Ties go to the even neighbour.
        {0.5f / 32768, 1.0f, 0}, {1.5f / 32768, 1.0f, 2},     {2.5f / 32768, 1.0f, 2},
        {-0.5f / 32768, 1.0f, 0}, {-1.5f / 32768, 1.0f, -2},
        {0.99f, 1.0f, 32440},    {0.995f, 1.0f, 32600},
        // Far beyond the 32-bit range the sign is kept.
        {1e30f, 1.0f, 32600},    {-1e30f, 1.0f, -32600},      {nan, 1.0f, -32600},
    };
    for (const Case& c : cases) {
        // Starting from a nonzero value shows whether sound_convert wrote the output at all, since
        // several cases expect 0.
        int16_t out = 1234;
        sound_convert(&c.sample, &out, 1, c.volume * kFullScale);
        EXPECT_EQ(out, c.expected) << "sample " << c.sample << " volume " << c.volume;
    }
}

// A callback whose every sample is an exact 16-bit value, so the device's
// bytes can be predicted; it notes each request's size.
struct Counter {
    std::mutex m;
    int64_t frames = 0;
    std::vector<int32_t> requests;
    // A constant makes every written sample predictable regardless of frame, which the volume test
    // uses to tell audio written before the volume change from audio written after it.
    float constant = 0.0f;   // when not 0, every sample is this value

    // v always falls in -30000..30000, so v / 32768 times 32768 gives back the integer v with no
    // rounding and no clamping at 32600. For example, frame 1 left gives 37 - 30000 = -29963, and
    // frame 0 right gives 12345 - 30000 = -17655.
    static float sample(int64_t frame, int side) {
        const int64_t v = (frame * 37 + side * 12345) % 60001 - 30000;
        return static_cast<float>(v) / 32768.0f;
    }
    // Fills n interleaved stereo frames, left then right. The frame count carries on across calls,
    // so the values depend only on the frame's place in the stream, not on how refills split it.
    static void render(void* self, float* buffer, int32_t n) {
        auto& c = *static_cast<Counter*>(self);
        std::lock_guard<std::mutex> g(c.m);
        for (int32_t i = 0; i < n; ++i) {
            buffer[2 * i] = c.constant != 0.0f ? c.constant : sample(c.frames + i, 0);
            buffer[2 * i + 1] = c.constant != 0.0f ? c.constant : sample(c.frames + i, 1);
        }
        c.frames += n;
        c.requests.push_back(n);
    }
    int64_t rendered() {
        std::lock_guard<std::mutex> g(m);
        return frames;
    }
};

// Only one ring of silence may come first, and the file must hold exactly that ring plus every
// frame the callback produced. Any dropped or duplicated refill changes the size or shifts the
// comparison.
TEST(SoundOutput, DeviceGetsTheRingOfSilenceThenEveryRenderedFrame) {
    const std::string path = temp_path("out.raw");
    Counter counter;
    SoundOutput out;
    ASSERT_TRUE(sound_open(out, Counter::render, &counter, file_device(path))) << out.error;
    const int64_t wanted = 3 * kSoundRate;
    ASSERT_TRUE(wait_until([&] { return counter.rendered() >= wanted; }));
    sound_close(out);

    const std::vector<int16_t> samples = read_samples(path);
    const int64_t frames = counter.rendered();
    ASSERT_EQ(static_cast<int64_t>(samples.size()), 2 * (kRingFrames + frames));
    for (int64_t i = 0; i < 2 * kRingFrames; ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
    for (int64_t f = 0; f < frames; ++f) {
        for (int side = 0; side < 2; ++side) {
            // Rounding sample × 32768 gives back the integer v exactly.
            const auto expected = static_cast<int16_t>(std::lround(Counter::sample(f, side) * 32768.0f));
            ASSERT_EQ(samples[2 * (kRingFrames + f) + side], expected) << "frame " << f;
        }
    }
    // Every request must be a whole number of refill grains, and no larger than kMaxRefillFrames.
    for (int32_t n : counter.requests) {
        EXPECT_EQ(n % kRefillGrainFrames, 0);
        EXPECT_GE(n, kRefillGrainFrames);
        EXPECT_LE(n, kMaxRefillFrames);
    }
}

TEST(SoundOutput, VolumeZeroWritesZerosWhileTheCallbackRuns) {
    const std::string path = temp_path("out.raw");
    Counter counter;
    counter.constant = 0.5f;
    SoundOutput out;
    ASSERT_TRUE(sound_open(out, Counter::render, &counter, file_device(path))) << out.error;
    // The volume change and the frame count are read under the same lock, so no refill falls
    // between them. Frames before `before` sound at 0.5, which is 16384, and every frame after is
    // 0.
    sound_lock(out);
    sound_set_volume(out, 0.0f);
    const int64_t before = counter.rendered();
    sound_unlock(out);
    ASSERT_TRUE(wait_until([&] { return counter.rendered() >= before + kSoundRate; }));
    sound_close(out);

    const std::vector<int16_t> samples = read_samples(path);
    const size_t loud_end = 2 * static_cast<size_t>(kRingFrames + before);
    // At least a second of frames must follow the change, so the zeros are checked over real audio
    // rather than an empty tail.
    ASSERT_GT(samples.size(), loud_end + 2 * kSoundRate);
    for (size_t i = 2 * kRingFrames; i < loud_end; ++i) ASSERT_EQ(samples[i], 16384) << "sample " << i;
    for (size_t i = loud_end; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
}

TEST(SoundOutput, KickAndPositionFollowTheRefills) {
    Counter counter;
    SoundOutput out;
    ASSERT_TRUE(sound_open(out, Counter::render, &counter, test::null_device())) << out.error;
    ASSERT_TRUE(wait_until([&] {
        // Kicking on each poll makes the output thread refill, so the count keeps rising.
        sound_kick(out);
        return counter.rendered() >= kSoundRate;
    }));
    sound_lock(out);
    const int64_t rendered = counter.rendered();
    sound_unlock(out);
    // The position is read after the unlock, so a refill may land in between. That is why the
    // upper bound allows one more maximum refill. The value is in bytes, 4 per 16-bit stereo
    // frame, and it is negative by up to a ring while the ring's silence still plays.
    const int32_t position = sound_get_position(out);
    // Played callback audio, in bytes: never ahead of what was rendered.
    EXPECT_GE(position, -kRingBytes);
    EXPECT_LE(position, 4 * (rendered + kMaxRefillFrames));
    EXPECT_EQ(position % 4, 0);
    sound_close(out);
}

TEST(SoundOutput, FailedOpenLeavesNothingBehind) {
    struct Case {
        const char* what;
        SoundDevice device;
    };
    SoundDevice unknown;
    unknown.name = "zpm_no_such_device";
    SoundDevice broken_config;
    broken_config.name = "out";
    // A configuration cut off in the middle of a block.
    broken_config.config = "pcm.out { type file ";
    // Opens, but takes only mu-law samples.
    SoundDevice wrong_format;
    wrong_format.name = "out";
    wrong_format.config = "pcm.out { type mulaw slave { pcm { type null } format S16_LE } }";
    SoundDevice no_card;
    no_card.name = "out";
    // A card number taken to have no card behind it.
    no_card.config = "pcm.out { type hw card 31 }";
    const Case cases[] = {{"unknown device", unknown},
                          {"unreadable configuration", broken_config},
                          {"device without 16-bit samples", wrong_format},
                          {"missing card", no_card}};
    for (const Case& c : cases) {
        Counter counter;
        SoundOutput out;
        // Each failure must leave no stream and an error naming the device. The later calls must
        // not touch the callback.
        EXPECT_FALSE(sound_open(out, Counter::render, &counter, c.device)) << c.what;
        EXPECT_EQ(out.stream, nullptr) << c.what;
        EXPECT_NE(out.error.find(c.device.name), std::string::npos) << c.what << ": " << out.error;
        // Everything on a closed output is harmless, closing again included.
        sound_close(out);
        sound_close(out);
        sound_lock(out);
        sound_unlock(out);
        sound_kick(out);
        sound_set_volume(out, 0.5f);
        EXPECT_EQ(sound_get_position(out), 0);
        EXPECT_EQ(counter.rendered(), 0) << c.what;
    }
}

TEST(SoundOutput, ReopensAfterClose) {
    Counter counter;
    SoundOutput out;
    // The same SoundOutput is opened again after each close.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(sound_open(out, Counter::render, &counter, test::null_device())) << out.error;
        const int64_t before = counter.rendered();
        ASSERT_TRUE(wait_until([&] { return counter.rendered() > before; }));
        sound_close(out);
        const int64_t after = counter.rendered();
        // The pause gives a callback still running time to show up in the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(counter.rendered(), after) << "the callback ran after sound_close";
    }
}

// A callback that hangs past the close's wait: sound_close returns after its
// bound, the thread keeps what it uses, finishes the refill, never calls the
// callback again and releases the device itself.
TEST(SoundOutput, CloseLeavesAHungThreadItsDevice) {
    struct Hanging {
        std::atomic<int> calls{0};
        std::atomic<bool> hang{false}, inside{false}, done{false};
        // Until hang is set, calls return at once. Once set, a call sleeps longer than
        // kCloseWaitMs, so sound_close's wait runs out while the call is still inside.
        static void render(void* self, float* buffer, int32_t n) {
            auto& h = *static_cast<Hanging*>(self);
            std::fill(buffer, buffer + 2 * n, 0.0f);
            h.calls++;
            if (!h.hang) return;
            h.inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kCloseWaitMs + 500));
            h.done = true;
        }
    };
    auto hanging = std::make_shared<Hanging>();
    SoundOutput out;
    ASSERT_TRUE(sound_open(out, Hanging::render, hanging.get(), test::null_device())) << out.error;
    // Setting hang only after the open means the first refills return promptly.
    hanging->hang = true;
    ASSERT_TRUE(wait_until([&] { return hanging->inside.load(); }));
    sound_close(out);
    EXPECT_EQ(out.stream, nullptr);
    // The callback had not finished when sound_close returned, so the close did not wait for it.
    EXPECT_FALSE(hanging->done) << "sound_close waited for the hung callback";
    ASSERT_TRUE(wait_until([&] { return hanging->done.load(); }));
    const int calls = hanging->calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // After the hung call finishes, the count must stay the same for 100 ms.
    EXPECT_EQ(hanging->calls, calls) << "the callback ran after sound_close";
}

}  // namespace
}  // namespace zpm
