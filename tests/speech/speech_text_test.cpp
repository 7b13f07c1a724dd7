// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The text reader and its timing: which frames a text plays, for how many
// synthesizer frames, where it waits for notes, how controllers 4 and 5 change
// text, speed and formants, and how transitions between ranks are shaped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "speech_fixture.h"
#include "synth/speech/phoneme_tables.h"

namespace zpm {
namespace {

using test::SpeechFixture;

constexpr int kWait = -1;

// A stretch of synthesizer frames spent on one frame of the table, or
// waiting for a note (frame kWait).
struct Segment {
    int frame;
    int length;
    bool operator==(const Segment&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Segment& g) {
    return os << "{" << (g.frame == kWait ? std::string("wait") : std::to_string(g.frame)) << ", "
              << g.length << "}";
}

// Runs speech_frame `frames` times and appends what played to `out`. A new
// segment starts with every call that reads the next frame.
void run(SpeechState& s, int frames, std::vector<Segment>& out) {
    const size_t text_length = s.text_start ? std::strlen(s.text_start) : 0;
    for (int i = 0; i < frames; ++i) {
        const bool was_waiting = s.wait_note_on || s.wait_note_off;
        const bool reads = !was_waiting && s.step_count <= 0 && s.steps_left <= 0;
        speech_frame(s);
        const bool waits = s.wait_note_on || s.wait_note_off;
        if (was_waiting) ++out.back().length;
        else if (waits) out.push_back({kWait, 1});
        else if (reads) out.push_back({s.cur_frame, 1});
        else ++out.back().length;
        // The reader never passes the terminating zero.
        ASSERT_GE(s.text_pos, s.text_start);
        ASSERT_LE(s.text_pos, s.text_start + text_length);
    }
}

int total_length(const std::vector<Segment>& segments) {
    int n = 0;
    for (const Segment& g : segments) n += g.length;
    return n;
}

struct TextCase {
    const char* text;
    std::vector<Segment> expected;  // each full; the first step after a wrap is one frame
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextTiming : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTiming, plays_the_frames_for_their_steps_times_speed) {
    const TextCase& c = GetParam();
    SpeechFixture f({c.text});
    std::vector<Segment> got;
    run(f.s, total_length(c.expected), got);
    EXPECT_EQ(got, c.expected) << "text \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextTiming,
    ::testing::Values(
        // 2 x DUR 5 steps x speed 3 = 30; after the wrap the first step is short.
        TextCase{"2ae", {{1, 30}, {1, 28}, {1, 28}}},
        TextCase{"ae", {{1, 15}, {1, 13}}},
        TextCase{"0ae", {{1, 15}, {1, 13}}},
        TextCase{"12ae", {{1, 180}, {1, 178}}},
        // Names compare without regard to case; the first match in table
        // order wins.
        TextCase{"SH", {{55, 36}, {55, 34}}},
        TextCase{"sH", {{55, 36}, {55, 34}}},
        TextCase{"sil", {{50, 18}, {50, 16}}},
        TextCase{"sih", {{54, 36}, {25, 18}, {54, 34}}},
        TextCase{"NG", {{38, 24}}},
        // Characters that name no phoneme play the rest frame for 5 steps
        // times the multiplier read before them.
        TextCase{"x", {{18, 15}, {18, 13}}},
        TextCase{" ", {{18, 15}, {18, 13}}},
        TextCase{"3x", {{18, 45}, {18, 43}}},
        TextCase{"@ae", {{18, 15}, {1, 15}, {18, 13}}},
        // An empty text rests over and over.
        TextCase{"", {{18, 13}, {18, 13}, {18, 13}}},
        // Digits before "!" make it a character without a phoneme: no wait.
        TextCase{"5!", {{18, 75}, {18, 73}, {18, 73}}},
        TextCase{"2_", {{18, 30}, {18, 28}}},
        // Digits at the end play the rest frame with their multiplier; the
        // terminating zero is then read as the end of the text.
        TextCase{"ae3", {{1, 15}, {18, 45}, {1, 13}, {18, 45}}},
        // All four frames of j (DUR 4, 3, 0 played as 1, 3); one frame of ae.
        TextCase{"j", {{29, 12}, {30, 9}, {51, 3}, {30, 9}, {29, 10}}},
        TextCase{"bae", {{6, 36}, {7, 3}, {8, 3}, {1, 15}, {6, 34}}}));

TEST(SpeechWaits, note_on_and_note_off_release_the_waits_in_the_text) {
    SpeechFixture f({"!9ae_"});
    std::vector<Segment> got;
    run(f.s, 5, got);
    speech_note_on(f.s);
    run(f.s, 200, got);
    speech_note_off(f.s);
    run(f.s, 30, got);
    // After the note-off the text wraps: its first item is a wait, so the
    // rest frame plays 5 steps (the first one frame long) before it.
    const std::vector<Segment> expected{{kWait, 5}, {1, 135}, {kWait, 65}, {18, 13}, {kWait, 17}};
    EXPECT_EQ(got, expected);
}

TEST(SpeechWaits, a_wait_holds_the_target_and_a_note_of_the_other_kind_does_not_release_it) {
    SpeechFixture f({"ae_"});
    std::vector<Segment> got;
    run(f.s, 20, got);
    ASSERT_EQ(f.s.wait_note_off, 1);
    float held[kSpeechParamCount];
    std::memcpy(held, f.s.target, sizeof held);
    speech_note_on(f.s);
    run(f.s, 10, got);
    EXPECT_EQ(std::memcmp(held, f.s.target, sizeof held), 0);
    EXPECT_EQ(got.back(), (Segment{kWait, 15}));
}

TEST(SpeechTexts, set_texts_keeps_entries_0_to_63_and_plays_entry_0) {
    std::vector<std::string> texts(70, "ae");
    SpeechFixture f(texts);
    for (int k = 0; k < kSpeechTextCount; ++k) EXPECT_EQ(f.s.texts[k], f.text(k)) << k;
    EXPECT_EQ(f.s.text_start, f.text(0));
    EXPECT_EQ(f.s.text_pos, f.text(0));
}

TEST(SpeechTexts, without_a_text_the_filter_rests_and_nothing_advances) {
    SpeechFixture f({"<null>"});
    ASSERT_EQ(f.s.text_pos, nullptr);
    float before[kSpeechParamCount];
    std::memcpy(before, f.s.target, sizeof before);
    for (int i = 0; i < 50; ++i) speech_frame(f.s);
    EXPECT_EQ(std::memcmp(before, f.s.target, sizeof before), 0);
    EXPECT_EQ(f.s.step_count, 0);
    EXPECT_EQ(f.s.cur_frame, kRestFrame);
}

TEST(SpeechTexts, after_init_alone_the_text_is_empty_and_rests) {
    SpeechState s;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    speech_set_rate(s, test::kRate);
    speech_init(s);
    ASSERT_NE(s.text_pos, nullptr);
    EXPECT_EQ(*s.text_pos, '\0');
    EXPECT_EQ(s.speed, 3);
    EXPECT_EQ(s.formant_scale, 1.0f);
    std::vector<Segment> got;
    run(s, 26, got);
    EXPECT_EQ(got, (std::vector<Segment>{{18, 13}, {18, 13}}));
}

// --- controllers -------------------------------------------------------------

struct SpeedCase {
    int value;
    int32_t speed;
    int first_segment;   // ae: 5 steps
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << "value " << c.value; }

class SpeedController : public ::testing::TestWithParam<SpeedCase> {};

// F1 of the target, read back from R1's pole pair: b = 2 r cos(2 pi f / rate),
// c = -r^2.
double target_f1(const SpeechState& s) {
    const double b = s.target[4], c = s.target[5];
    const double r = std::sqrt(-c);
    return std::acos(b / (2.0 * r)) * test::kRate / (2.0 * M_PI);
}

TEST_P(SpeedController, values_from_63_set_the_speed) {
    const SpeedCase& c = GetParam();
    SpeechFixture f({"ae"});
    speech_control(f.s, 4, c.value);
    EXPECT_EQ(f.s.speed, c.speed);
    EXPECT_EQ(f.s.text_start, f.text(0));
    std::vector<Segment> got;
    run(f.s, c.first_segment + 1, got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Segment{1, c.first_segment}));
    for (int p = 0; p < kSpeechParamCount; ++p) EXPECT_TRUE(std::isfinite(f.s.target[p])) << p;
}

INSTANTIATE_TEST_SUITE_P(Values, SpeedController,
                         ::testing::Values(SpeedCase{66, 3, 15}, SpeedCase{64, 1, 5},
                                           // 63 would be speed 0, which divides by
                                           // zero: it plays as 1.
                                           SpeedCase{63, 1, 5}, SpeedCase{70, 7, 35},
                                           SpeedCase{127, 64, 320}));

TEST(SpeechControl, speed_zero_keeps_the_filter_finite_mid_frame) {
    SpeechFixture f({"2ae r iy"});
    std::vector<Segment> got;
    run(f.s, 7, got);
    speech_control(f.s, 4, 63);
    run(f.s, 300, got);
    for (int p = 0; p < kSpeechParamCount; ++p) EXPECT_TRUE(std::isfinite(f.s.target[p])) << p;
    std::vector<float> buffer(2 * 128, 0.25f);
    speech_render(f.s, buffer.data(), 128);
    for (float v : buffer) ASSERT_TRUE(std::isfinite(v));
}

TEST(SpeechControl, a_speed_raised_mid_frame_keeps_the_transition_between_its_frames) {
    // "rae" glides from frame 52 to frame 1 (ranks 10 -> 2). The glide's
    // length is fixed at speed 1; speed 64 from its second step on makes the
    // position run far past the start of the glide, which once extrapolated
    // the formants to negative bandwidths and the gains to infinity.
    SpeechFixture f({"rae"});
    speech_control(f.s, 4, 64);
    for (int i = 0; i < 12; ++i) speech_frame(f.s);
    ASSERT_EQ(f.s.prev_frame, 52);
    ASSERT_EQ(f.s.cur_frame, 1);
    speech_control(f.s, 4, 127);
    std::vector<float> buffer(2 * 128);
    for (int frame = 0; frame < 400; ++frame) {
        speech_frame(f.s);
        for (int p = 0; p < kSpeechParamCount; ++p) ASSERT_TRUE(std::isfinite(f.s.target[p])) << frame;
        if (f.s.prev_frame == 52 && f.s.cur_frame == 1) {
            ASSERT_GE(target_f1(f.s), kSpeechFrames[52].f1 - 0.05) << frame;
            ASSERT_LE(target_f1(f.s), kSpeechFrames[1].f1 + 0.05) << frame;
        }
        for (int i = 0; i < 128; ++i) buffer[2 * i] = buffer[2 * i + 1] = (i / 16) % 2 ? 0.5f : -0.5f;
        speech_render(f.s, buffer.data(), 128);
        for (float v : buffer) ASSERT_TRUE(std::isfinite(v)) << frame;
    }
}

TEST(SpeechControl, text_selection_lets_the_frame_in_progress_run_on_to_the_rest) {
    std::vector<std::string> texts(64, "<null>");
    texts[0] = "ae";
    texts[10] = "iy";
    SpeechFixture f(texts);
    std::vector<Segment> got;
    run(f.s, 4, got);
    speech_control(f.s, 4, 10);
    EXPECT_EQ(f.s.text_start, f.text(10));
    EXPECT_EQ(f.s.prev_frame, kRestFrame);
    EXPECT_EQ(f.s.cur_frame, kRestFrame);

    float rest[kSpeechParamCount];
    speech_interpolate(f.s, kRestFrame, kRestFrame, 0.0f, rest);
    run(f.s, 11, got);
    EXPECT_EQ(std::memcmp(rest, f.s.target, sizeof rest), 0);
    run(f.s, 21, got);
    EXPECT_EQ(got, (std::vector<Segment>{{1, 15}, {17, 21}}));
}

TEST(SpeechControl, selecting_a_missing_text_rests) {
    SpeechFixture f({"ae"});
    speech_control(f.s, 4, 20);
    ASSERT_NE(f.s.text_pos, nullptr);
    std::vector<Segment> got;
    run(f.s, 26, got);
    EXPECT_EQ(got, (std::vector<Segment>{{18, 13}, {18, 13}}));
}

TEST(SpeechControl, text_63_is_kept_but_no_value_selects_it) {
    std::vector<std::string> texts(64, "ae");
    texts[63] = "iy";
    SpeechFixture f(texts);
    EXPECT_EQ(f.s.texts[63], f.text(63));
    for (int value = 0; value < 128; ++value) {
        speech_control(f.s, 4, value);
        EXPECT_NE(f.s.text_start, f.text(63)) << value;
    }
}

TEST(SpeechControl, controller_5_scales_the_formants) {
    struct Case {
        int value;
        float scale;
    };
    const Case cases[] = {{64, 1.0f},
                          {0, 0.70710678f},
                          {127, static_cast<float>(std::pow(2.0, 63.0 / 128.0))},
                          {96, 1.18920712f}};
    for (const Case& c : cases) {
        SpeechFixture f({"ae"});
        speech_control(f.s, 5, c.value);
        EXPECT_FLOAT_EQ(f.s.formant_scale, c.scale) << c.value;
    }
}

TEST(SpeechControl, other_controllers_do_nothing) {
    SpeechFixture f({"ae"});
    unsigned char before[sizeof(SpeechState)];
    std::memcpy(before, &f.s, sizeof before);
    for (int c : {1, 2, 3, 6, 7}) speech_control(f.s, c, 40);
    EXPECT_EQ(std::memcmp(before, &f.s, sizeof before), 0);
}

// --- transitions -------------------------------------------------------------

struct JumpCase {
    const char* text;
    int lead_frames;       // synthesizer frames before the second phoneme
    int prev_frame, cur_frame;
    bool jumps;            // ranks more than 8 apart
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" " << c.prev_frame << " -> " << c.cur_frame;
}

class RankTransition : public ::testing::TestWithParam<JumpCase> {};

TEST_P(RankTransition, follows_the_rank_curve_or_jumps) {
    const JumpCase& c = GetParam();
    SpeechFixture f({c.text});
    for (int i = 0; i < c.lead_frames; ++i) speech_frame(f.s);
    const double f1_prev = kSpeechFrames[c.prev_frame].f1;
    const double f1_cur = kSpeechFrames[c.cur_frame].f1;
    const double exponent = double(kSpeechFrames[c.prev_frame].rank) / kSpeechFrames[c.cur_frame].rank;
    float exact[kSpeechParamCount];
    speech_interpolate(f.s, c.cur_frame, c.cur_frame, 0.0f, exact);
    const int steps = 3 * kSpeechFrames[c.cur_frame].dur;
    for (int k = steps - 1; k >= 0; --k) {
        speech_frame(f.s);
        ASSERT_EQ(f.s.prev_frame, c.prev_frame);
        ASSERT_EQ(f.s.cur_frame, c.cur_frame);
        if (c.jumps) {
            ASSERT_EQ(std::memcmp(exact, f.s.target, sizeof exact), 0) << "k " << k;
        } else {
            const double t = std::pow(double(k) / steps, exponent);
            ASSERT_NEAR(target_f1(f.s), f1_cur + (f1_prev - f1_cur) * t, 0.05) << "k " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, RankTransition,
    ::testing::Values(JumpCase{"ae", 0, 18, 1, true},        // ranks 31 -> 2
                      JumpCase{"rae", 33, 52, 1, false},     // 10 -> 2: t^5
                      JumpCase{"ael", 15, 1, 34, true},      // 2 -> 11
                      JumpCase{"lae", 24, 34, 1, true},      // 11 -> 2
                      JumpCase{"aer", 15, 1, 52, false},     // 2 -> 10: t^(1/5)
                      JumpCase{"iyae", 21, 17, 1, false}));  // 2 -> 2: linear

}  // namespace
}  // namespace zpm
