// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Event processing: running status, voice allocation and stealing, programs,
// controllers and reset.
#include <gtest/gtest.h>

#include <memory>

#include "support/song_builder.h"
#include "synth/synth.h"

namespace zpm {
namespace {

using Bytes = std::vector<uint8_t>;

// A synthesizer over a patch map of two programs with the given MaxPoly.
class Events : public ::testing::Test {
protected:
    void SetUp() override { init(16); }

    void init(uint8_t max_poly, uint8_t max_poly_1 = 16) {
        test::PatchSpec p0 = test::simple_patch(), p1 = test::simple_patch();
        p0.params[88] = max_poly;
        p1.params[88] = max_poly_1;
        map_.clear();
        test::put_i32(map_, 8);
        test::put_i32(map_, 8 + 90);
        for (const auto& p : {p0, p1}) {
            const auto b = p.bytes();
            map_.insert(map_.end(), b.begin(), b.end());
        }
        s_ = std::make_unique<SynthInstance>();
        s_->counter = counter_seeded(0);
        patch_table_decode(table_, map_.data());
        synth_init(*s_, &table_, 44100);
    }

    void send(Bytes b) {
        b.push_back(0xFD);
        synth_process_events(*s_, b.data(), b.size());
    }
    int voices_of(int channel) const {
        int n = 0;
        for (int v = 0; v < kVoiceCount; ++v) n += s_->alloc.voice_channel[v] == channel;
        return n;
    }
    int held(int v) const { return s_->alloc.voice_channel[v] >= 0 && s_->voices[v].gate == 1; }

    Bytes map_;
    PatchTable table_;
    std::unique_ptr<SynthInstance> s_;
};

TEST_F(Events, EndMarkerAloneAndDataWithoutStatusChangeNothing) {
    send({});
    send({0x3C, 0x64});
    EXPECT_EQ(voices_of(0), 0);
    EXPECT_EQ(s_->alloc.running_status, 0);
}

// The stream's length bounds what is read: a message its end cuts off is
// dropped, whatever bytes lie behind it, and no end marker is needed.
TEST_F(Events, TheLengthEndsTheStream) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t size;
        int voices;   // of channel 0 afterwards
    };
    const Case cases[] = {
        {"whole note-on, no end marker", {0x90, 60, 100}, 3, 1},
        {"two notes, the second cut off", {0x90, 60, 100, 62, 100}, 4, 1},
        {"data byte cut off", {0x90, 60, 100}, 2, 0},
        {"status alone", {0x90, 60, 100}, 1, 0},
        {"nothing", {0x90, 60, 100}, 0, 0},
        {"end marker before the length", {0x90, 60, 100, kStreamEnd, 62, 100}, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        init(16);
        // Exactly size bytes, so that a read past them is a heap overflow.
        const auto exact = std::make_unique<uint8_t[]>(c.size);
        std::copy(c.bytes.begin(), c.bytes.begin() + static_cast<ptrdiff_t>(c.size), exact.get());
        synth_process_events(*s_, exact.get(), c.size);
        EXPECT_EQ(voices_of(0), c.voices);
    }
}

TEST_F(Events, RunningStatusWithinAndAcrossCalls) {
    send({0x90, 0x3C, 0x64, 0x3C, 0x00});
    EXPECT_EQ(s_->alloc.voice_channel[0], 0);
    EXPECT_EQ(s_->voices[0].gate, 0);
    send({0x3E, 0x64});  // still 0x90 from the previous call
    EXPECT_EQ(s_->alloc.voice_channel[1], 0);
    EXPECT_EQ(s_->voices[1].note, 0x3E);
}

TEST_F(Events, NoteOffReleasesOnlyTheLowestMatchingVoice) {
    send({0x90, 60, 100, 60, 100});
    send({0x80, 60, 64});
    EXPECT_FALSE(held(0));
    EXPECT_TRUE(held(1));
    send({0x90, 60, 0});  // a note-on with velocity 0 acts the same
    EXPECT_FALSE(held(1));
}

TEST_F(Events, MaxPolyOneTakesOverTheChannelsVoice) {
    init(1);
    send({0x90, 60, 100, 62, 100});
    EXPECT_EQ(voices_of(0), 1);
    EXPECT_EQ(s_->voices[0].note, 62);
    EXPECT_TRUE(held(0));
}

TEST_F(Events, MaxPolyZeroPlaysAsOne) {
    init(0);
    send({0x90, 60, 100, 62, 100, 64, 100});
    EXPECT_EQ(voices_of(0), 1);
}

TEST_F(Events, AtTheLimitTheReleasedVoiceIsTakenEvenIfNewer) {
    init(2);
    send({0x90, 60, 100, 62, 100});  // voice 0 older, held
    send({0x80, 62, 0});             // voice 1 released
    send({0x90, 64, 100});
    EXPECT_EQ(s_->voices[1].note, 64);
    EXPECT_EQ(s_->voices[0].note, 60);
    EXPECT_EQ(voices_of(0), 2);
}

TEST_F(Events, FullVoiceTableStealsTheOldestOverall) {
    // Channel 1 (program 0 on every channel: MaxPoly 16) ... fill 64 voices
    // from channels 1..4, then channel 0 steals the oldest.
    for (int c = 1; c <= 4; ++c)
        for (int k = 0; k < 16; ++k) send({static_cast<uint8_t>(0x90 + c), static_cast<uint8_t>(40 + k), 100});
    ASSERT_EQ(voices_of(1) + voices_of(2) + voices_of(3) + voices_of(4), 64);
    send({0x80 + 3, 45, 0});  // one released voice: it goes first
    send({0x90, 70, 100});
    EXPECT_EQ(s_->alloc.voice_channel[32 + 5], 0);
    send({0x90, 71, 100});
    EXPECT_EQ(s_->alloc.voice_channel[0], 0);
    EXPECT_EQ(s_->alloc.last_voice[0], 0);
}

TEST_F(Events, ReleasedVoicesCountTowardsTheLimit) {
    init(2);
    send({0x90, 60, 100, 60, 0, 62, 100, 62, 0});
    send({0x90, 64, 100});
    EXPECT_EQ(voices_of(0), 2);
}

TEST_F(Events, ProgramChanges) {
    send({0xB0, 1, 50, 0xB0, 7, 90, 0x90, 60, 100});
    send({0xC0, 0});  // same program: voices stay, controllers 1..6 cleared
    EXPECT_EQ(voices_of(0), 1);
    EXPECT_EQ(s_->alloc.controls[0].controller[1], 0);
    EXPECT_EQ(s_->alloc.controls[0].controller[7], 90);
    send({0xC0, 0x81});  // masked to 1: another program frees the voices at once
    EXPECT_EQ(s_->alloc.controls[0].program, 1);
    EXPECT_EQ(voices_of(0), 0);
}

TEST_F(Events, Controllers) {
    send({0x92, 60, 100, 61, 100});
    send({0xB2, 121, 0});
    EXPECT_TRUE(held(0));
    send({0xB2, 127, 0});  // all notes off, like 123
    EXPECT_FALSE(held(0));
    EXPECT_FALSE(held(1));
    EXPECT_EQ(voices_of(2), 2);
    send({0xB2, 120, 0});  // all sound off frees at once
    EXPECT_EQ(voices_of(2), 0);
    send({0xB2, 5, 33});
    EXPECT_EQ(s_->alloc.controls[2].controller[5], 33);
}

TEST_F(Events, IgnoredMessagesConsumeTheirDataBytes) {
    send({0xE0, 1, 2, 0xD0, 3, 0xA0, 60, 5, 0x90, 60, 100});
    EXPECT_EQ(voices_of(0), 1);
    EXPECT_EQ(s_->voices[0].note, 60);
}

TEST_F(Events, ResetReinitialisesAndClearsRunningStatus) {
    send({0x90, 60, 100, 0xB0, 7, 10});
    send({0xFF, 60, 100});  // data after the reset ends the stream
    EXPECT_EQ(voices_of(0), 0);
    EXPECT_EQ(s_->alloc.controls[0].controller[7], 127);
    send({0xFF, 0x90, 61, 100});
    EXPECT_EQ(voices_of(0), 1);
}

TEST_F(Events, SystemStatusWithStrayDataDoesNotHang) {
    send({0xF3, 5, 6, 0x90, 60, 100});
    EXPECT_EQ(voices_of(0), 1);
}

}  // namespace
}  // namespace zpm
