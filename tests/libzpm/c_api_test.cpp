// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// libzpm's C API: opening and its failures, the end of a song with its
// tail and repeats, seeking, request sizes, muting, facts, threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/song_builder.h"
#include "zpm/zpm.h"
#include "tests/libzpm/render_all.h"

namespace {

using zpm::test::SongBuilder;

// Deleter for Song, so a song is closed when it goes out of scope, including when a failed ASSERT
// leaves the test early.
struct SongCloser {
    void operator()(zpm_song* s) const { zpm_song_close(s); }
};
using Song = std::unique_ptr<zpm_song, SongCloser>;

// EXPECT rather than ASSERT: a failed open is reported and a null Song returned. On success the
// reason buffer's "unset" sentinel must be overwritten with an empty string.
Song open(const std::vector<uint8_t>& image, int32_t rate = 44100, uint32_t seed = 0) {
    int status = -1;
    char reason[256] = "unset";
    Song s(zpm_song_open_memory(image.data(), image.size(), rate, seed, &status, reason, sizeof reason));
    EXPECT_NE(s, nullptr) << reason;
    EXPECT_EQ(status, ZPM_OK);
    EXPECT_STREQ(reason, "");
    return s;
}

using zpm::test::render_all;

// Output is interleaved stereo, two floats per frame.
size_t frames(const std::vector<float>& v) { return v.size() / 2; }

// Two chords a second apart on two channels, with a speech text.
std::vector<uint8_t> two_channel_song() {
    // Used by most tests below; InfoTextsAndLevels pins its facts: 480 ticks per quarter, last
    // tick 960, 1000 ms long, four note events on two channels, one text.
    return SongBuilder()
        .patch(0, zpm::test::simple_patch())
        .globals(zpm::test::neutral_globals())
        .note(0, 0, 60, 100).note(0, 960, 60, 0)
        .note(1, 480, 67, 90).note(1, 960, 67, 0)
        .program(1, 0, 0)
        .text("hello")
        .build();
}

// Song time left from the start, never below zero, plus the tail, times the rate, rounded.
// Example: length 1000, start 250, tail 1234, 96000 Hz gives (0.75 + 1.234) * 96000 = 190464. A
// start past the end (5000 in a 1000 ms song) leaves only the tail: 0.5 * 44100 = 22050.
int64_t expected_frames(int32_t length_ms, int32_t start_ms, int32_t tail_ms, int32_t rate) {
    const double song_seconds = std::max(0, length_ms - start_ms) / 1000.0;
    return std::llround((song_seconds + tail_ms / 1000.0) * rate);
}

// A status with no text of its own, such as 99, still gets a string.
TEST(CApi, VersionAndStatusTexts) {
    EXPECT_STREQ(zpm_version(), "1.1.0");
    const struct {
        int status;
        const char* text;
    } cases[] = {{ZPM_OK, "ok"}, {ZPM_NOT_LOADED, "not loaded"}, {ZPM_LOAD_FAULT, "load fault"},
                 {ZPM_INVALID_ARGUMENT, "invalid argument"}, {ZPM_OUT_OF_MEMORY, "out of memory"},
                 {99, "unknown status"}};
    for (const auto& c : cases) EXPECT_STREQ(zpm_status_text(c.status), c.text);
}

TEST(CApi, OpenFailuresGiveStatusAndReason) {
    const auto good = two_channel_song();
    // Only the first 40 bytes of a valid image.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
    const struct {
        const char* name;
        const void* data;
        size_t size;
        int32_t rate;
        int status;
        const char* reason_part;
    } cases[] = {
        {"empty", "", 0, 44100, ZPM_NOT_LOADED, "empty"},
        {"truncated", truncated.data(), truncated.size(), 44100, ZPM_LOAD_FAULT, ""},
        {"rate too low", good.data(), good.size(), 22050, ZPM_INVALID_ARGUMENT, "22050"},
        {"rate too high", good.data(), good.size(), 96001, ZPM_INVALID_ARGUMENT, "96001"},
        {"no data", nullptr, 10, 44100, ZPM_INVALID_ARGUMENT, "no data"},
    };
    // Every failing open must return null, set the expected status and overwrite the "unset"
    // sentinel with a non-empty one-line reason. An empty reason_part is found in any string, so
    // the truncated case checks only that some reason exists.
    for (const auto& c : cases) {
        int status = -1;
        char reason[128] = "unset";
        EXPECT_EQ(zpm_song_open_memory(c.data, c.size, c.rate, 0, &status, reason, sizeof reason), nullptr) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_NE(std::string(reason), "unset") << c.name;
        EXPECT_GT(std::strlen(reason), 0u) << c.name;
        EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(std::strchr(reason, '\n'), nullptr) << c.name;
        // Status and reason are optional.
        EXPECT_EQ(zpm_song_open_memory(c.data, c.size, c.rate, 0, nullptr, nullptr, 0), nullptr) << c.name;
    }
    int status = -1;
    char reason[128];
    EXPECT_EQ(zpm_song_open_file("/nonexistent/song.zpm", 44100, 0, &status, reason, sizeof reason), nullptr);
    EXPECT_EQ(status, ZPM_NOT_LOADED);
    EXPECT_NE(std::string(reason).find("cannot open the file"), std::string::npos) << reason;
    // A null path is an argument error, not a missing file.
    EXPECT_EQ(zpm_song_open_file(nullptr, 44100, 0, &status, reason, sizeof reason), nullptr);
    EXPECT_EQ(status, ZPM_INVALID_ARGUMENT);
}

// Content detection looks at the first bytes only, and at the file's size
// when it is known.
TEST(CApi, ProbeTellsASongsStartFromOtherBytes) {
    const std::vector<uint8_t> song = two_channel_song();
    // A probe-sized buffer whose first three int32 fields, in host byte order, are set and whose
    // remaining bytes are zero.
    auto head = [](int32_t division, int32_t max_time, int32_t tempo_events) {
        std::vector<uint8_t> h(ZPM_PROBE_BYTES);
        const int32_t fields[] = {division, max_time, tempo_events};
        std::memcpy(h.data(), fields, sizeof fields);
        return h;
    };
    const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t file_size;
        int expected;
    } cases[] = {
        {"a song, size known", song, song.size(), 1},
        {"a song's start, size unknown", {song.begin(), song.begin() + ZPM_PROBE_BYTES}, 0, 1},
        {"too few bytes", {song.begin(), song.begin() + ZPM_PROBE_BYTES - 1}, 0, 0},
        {"a WAV file", riff, 1000, 0},
        {"zero time division", head(0, 100, 1), 0, 0},
        {"time division past 16 bits", head(0x10000, 100, 1), 0, 0},
        {"negative last tick", head(96, -1, 1), 0, 0},
        {"negative tempo count", head(96, 100, -1), 0, 0},
        {"tempo track longer than the file", head(96, 100, 1000), 1000, 0},
        {"file just long enough", head(96, 100, 1), 12 + 10 + 64, 1},
    };
    // A file_size of 0 means the size is unknown, so only the header is judged. The last two cases
    // differ only in tempo count and size, so a known size is weighed against the tempo track.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zpm_probe(c.bytes.data(), c.bytes.size(), c.file_size), c.expected);
    }
    // Null data is refused even with a nonzero size.
    EXPECT_EQ(zpm_probe(nullptr, 100, 0), 0);
}

TEST(CApi, ReasonIsTruncatedToItsBuffer) {
    // The buffer is first filled with 'x'. For a size n, the reason must be n - 1 characters long,
    // and reason[n] must still be 'x'. With size 1 that is an empty string and reason[1]
    // untouched.
    for (size_t size : {1u, 2u, 8u}) {
        char reason[16];
        std::memset(reason, 'x', sizeof reason);
        int status = 0;
        EXPECT_EQ(zpm_song_open_memory("", 0, 44100, 0, &status, reason, size), nullptr);
        EXPECT_EQ(std::strlen(reason), size - 1);
        EXPECT_EQ(reason[size], 'x') << "wrote past the buffer of " << size;
    }
}

TEST(CApi, OpenCopiesTheBytes) {
    auto image = two_channel_song();
    // a is opened before the image is overwritten and freed. Its render must still match, so the
    // open cannot depend on the caller's buffer afterwards.
    Song a = open(image);
    // The temporary Song lives until the end of the full expression, so it is closed only after
    // render_all returns.
    const auto reference = render_all(open(image).get(), 4096);
    std::fill(image.begin(), image.end(), uint8_t{0xEE});
    image.clear();
    image.shrink_to_fit();
    EXPECT_EQ(render_all(a.get(), 4096), reference);
}

TEST(CApi, RenderEndsAfterTheTailWhateverTheRequestSizes) {
    const auto image = two_channel_song();
    const struct {
        int32_t rate, start_ms, tail_ms;
    } cases[] = {{44100, 0, 3000}, {48000, 0, 0}, {96000, 250, 1234}, {44100, 5000, 500}};
    for (const auto& c : cases) {
        std::vector<float> reference;
        // Request sizes from 1 frame up to 1 << 22 frames, which is larger than any case's output,
        // so that size finishes in a single call.
        for (size_t request : {size_t{4096}, size_t{1}, size_t{777}, size_t{1} << 22}) {
            Song s = open(image, c.rate);
            ASSERT_EQ(zpm_song_set_tail_ms(s.get(), c.tail_ms), ZPM_OK);
            if (c.start_ms) {
                ASSERT_EQ(zpm_song_seek_ms(s.get(), c.start_ms), ZPM_OK);
            }
            const auto out = render_all(s.get(), request);
            EXPECT_EQ(static_cast<int64_t>(frames(out)),
                      expected_frames(zpm_song_length_ms(s.get()), c.start_ms, c.tail_ms, c.rate))
                << c.rate << " Hz from " << c.start_ms << " ms, requests of " << request;
            // The first request size's output becomes the reference that every other size in the
            // case must equal exactly.
            if (reference.empty()) reference = out;
            EXPECT_EQ(out, reference) << "requests of " << request;
            float block[8];
            // Past the end, both formats keep returning 0.
            EXPECT_EQ(zpm_song_render_f32(s.get(), block, 4), 0u) << "the end stays the end";
            int16_t pcm[8];
            EXPECT_EQ(zpm_song_render_s16(s.get(), pcm, 4), 0u);
        }
    }
}

TEST(CApi, SixteenBitFramesAreTheFloatFramesConverted) {
    const auto image = two_channel_song();
    const auto floats = render_all(open(image).get(), 4096);
    Song s = open(image);
    // 64 extra samples (32 frames) make the single request larger than the song, so one call
    // returns everything.
    std::vector<int16_t> pcm(floats.size() + 64);
    const size_t n = zpm_song_render_s16(s.get(), pcm.data(), pcm.size() / 2);
    ASSERT_EQ(n, frames(floats));
    for (size_t i = 0; i < floats.size(); ++i) {
        // Conversion rule: scale by 32768, clamp to ±32600, round to nearest. 0.5 becomes 16384,
        // and 1.0 (32768) is clamped to 32600.
        const float x = std::fmin(std::fmax(floats[i] * 32768.0f, -32600.0f), 32600.0f);
        ASSERT_EQ(pcm[i], static_cast<int16_t>(std::nearbyint(x))) << "sample " << i;
    }
}

TEST(CApi, SeekRestartsAtThePosition) {
    const auto image = two_channel_song();
    Song s = open(image);
    float block[2 * 512];
    // Some frames are played first, so the seek to 0 starts from a song that has already moved.
    zpm_song_render_f32(s.get(), block, 512);
    ASSERT_EQ(zpm_song_seek_ms(s.get(), 0), ZPM_OK);
    EXPECT_EQ(zpm_song_position_ms(s.get()), 0);
    EXPECT_EQ(render_all(s.get(), 1000), render_all(open(image).get(), 1000)) << "a seek to 0 is a fresh start";
    // A seek between two ticks starts at the earlier one.
    ASSERT_EQ(zpm_song_seek_ms(s.get(), 700), ZPM_OK);
    // The position reported after the seek is 500 ms, not the requested 700 ms.
    EXPECT_EQ(zpm_song_position_ms(s.get()), 500);
    // Negative times are refused.
    EXPECT_EQ(zpm_song_seek_ms(s.get(), -1), ZPM_INVALID_ARGUMENT);
}

TEST(CApi, RepeatsPlayTheSongAgainThenTheTail) {
    const auto image = two_channel_song();
    // A single plain render, tail included, is the baseline for the repeat counts.
    const auto once = render_all(open(image).get(), 4096);
    const struct {
        int32_t repeat;
    } cases[] = {{1}, {3}};
    for (const auto& c : cases) {
        Song s = open(image);
        ASSERT_EQ(zpm_song_set_repeat(s.get(), c.repeat), ZPM_OK);
        const auto out = render_all(s.get(), 4096);
        // Each further pass adds the song's length (to the frame the
        // sequencer ends at, within a millisecond of the rounded length).
        const double pass = zpm_song_length_ms(s.get()) * 44.1;
        // The tolerance is 44.1 frames, one millisecond, per repeat.
        EXPECT_NEAR(static_cast<double>(frames(out)), static_cast<double>(frames(once)) + c.repeat * pass, 44.1 * c.repeat)
            << c.repeat << " repeats";
        // The first pass sounds as the song alone does until its end.
        const size_t first = static_cast<size_t>(pass) - 64;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(2 * first), once.begin()));
    }
    // With repeat -1, eight one-second requests must all be full.
    Song forever = open(image);
    ASSERT_EQ(zpm_song_set_repeat(forever.get(), -1), ZPM_OK);
    std::vector<float> block(2 * 44100);
    for (int second = 0; second < 8; ++second)
        ASSERT_EQ(zpm_song_render_f32(forever.get(), block.data(), 44100), 44100u) << "second " << second;
    // The position wraps at every pass, so after 8 s of a 1000 ms song it is below 1001 ms, not
    // near 8000.
    EXPECT_LT(zpm_song_position_ms(forever.get()), zpm_song_length_ms(forever.get()) + 1);
    ASSERT_EQ(zpm_song_set_repeat(forever.get(), 0), ZPM_OK);
    // Part of the current pass has already played, so what is left is shorter than one whole
    // render.
    EXPECT_LT(frames(render_all(forever.get(), 4096)), frames(once)) << "ends after the current pass and the tail";
    // -1 is the only negative count accepted.
    EXPECT_EQ(zpm_song_set_repeat(forever.get(), -2), ZPM_INVALID_ARGUMENT);
}

// An empty song with endless repeat must still end: only its 10 ms tail is rendered, 441 frames at
// 44100 Hz.
TEST(CApi, EndlessRepeatOfAnEmptySongStillReturns) {
    Song s = open(SongBuilder().build());
    ASSERT_EQ(zpm_song_set_repeat(s.get(), -1), ZPM_OK);
    ASSERT_EQ(zpm_song_set_tail_ms(s.get(), 10), ZPM_OK);
    float block[2 * 1000];
    EXPECT_EQ(zpm_song_render_f32(s.get(), block, 1000), 441u);
}

TEST(CApi, MutedChannelsStartNoNotes) {
    const auto image = two_channel_song();
    const auto all = render_all(open(image).get(), 4096);
    Song none = open(image);
    // Muting every channel keeps the output length but makes every sample exactly zero.
    for (int c = 0; c < ZPM_CHANNELS; ++c) ASSERT_EQ(zpm_song_set_channel_mute(none.get(), c, 1), ZPM_OK);
    const auto silent = render_all(none.get(), 4096);
    ASSERT_EQ(silent.size(), all.size());
    for (float x : silent) ASSERT_EQ(x, 0.0f);
    Song unmuted = open(image);
    // Muting and then unmuting a channel leaves the output as it was.
    ASSERT_EQ(zpm_song_set_channel_mute(unmuted.get(), 3, 1), ZPM_OK);
    ASSERT_EQ(zpm_song_set_channel_mute(unmuted.get(), 3, 0), ZPM_OK);
    EXPECT_EQ(render_all(unmuted.get(), 4096), all);
    Song stem = open(image);
    ASSERT_EQ(zpm_song_set_channel_mute(stem.get(), 1, 1), ZPM_OK);
    EXPECT_NE(render_all(stem.get(), 4096), all);
    // 16 and -1 are refused as channel numbers.
    EXPECT_EQ(zpm_song_set_channel_mute(stem.get(), 16, 1), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_set_channel_mute(stem.get(), -1, 1), ZPM_INVALID_ARGUMENT);
}

TEST(CApi, InfoTextsAndLevels) {
    Song s = open(two_channel_song());
    zpm_song_info info;
    ASSERT_EQ(zpm_song_get_info(s.get(), &info), ZPM_OK);
    EXPECT_EQ(info.length_ms, 1000);
    EXPECT_EQ(info.time_division, 480);
    EXPECT_EQ(info.max_time, 960);
    EXPECT_EQ(info.channels_used, 2);
    EXPECT_EQ(info.note_count, 4);
    EXPECT_EQ(info.text_count, 1);
    EXPECT_EQ(info.channel_notes[0], 2);
    EXPECT_EQ(info.channel_notes[1], 2);
    EXPECT_EQ(info.channel_programs[1], 1);
    EXPECT_EQ(info.channel_notes[2], 0);
    // Two of each channel's note events are strikes, two releases.
    EXPECT_EQ(info.struck_notes, 2);
    int32_t struck[ZPM_CHANNELS];
    ASSERT_EQ(zpm_song_get_struck_notes(s.get(), struck), ZPM_OK);
    EXPECT_EQ(struck[0], 1);
    EXPECT_EQ(struck[1], 1);
    EXPECT_EQ(struck[2], 0);
    EXPECT_EQ(zpm_song_get_struck_notes(nullptr, struck), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_get_struck_notes(s.get(), nullptr), ZPM_INVALID_ARGUMENT);
    EXPECT_STREQ(zpm_song_text(s.get(), 0), "hello");
    // The song has one text, so index 1 is already out of range; 256 and -1 also give null.
    EXPECT_EQ(zpm_song_text(s.get(), 1), nullptr);
    EXPECT_EQ(zpm_song_text(s.get(), 256), nullptr);
    EXPECT_EQ(zpm_song_text(s.get(), -1), nullptr);

    // main_levels starts at -1 so the test can see it overwritten; channel levels are indexed two
    // per channel, so index 2 * 5 is channel 5's first entry, a channel with no notes.
    float main_levels[2] = {-1.0f, -1.0f}, channel_levels[32];
    std::vector<float> block(2 * 22050);
    // Half a second (22050 frames) is rendered first, so notes are sounding when the levels are
    // read.
    zpm_song_render_f32(s.get(), block.data(), 22050);
    ASSERT_EQ(zpm_song_levels(s.get(), main_levels, channel_levels), ZPM_OK);
    EXPECT_GT(channel_levels[0], 0.0f);
    EXPECT_GT(main_levels[0], 0.0f);
    EXPECT_EQ(channel_levels[2 * 5], 0.0f);
    // Both output pointers may be null.
    EXPECT_EQ(zpm_song_levels(s.get(), nullptr, nullptr), ZPM_OK);
}

TEST(CApi, NullSongsAreRefused) {
    float f[2];
    int16_t i[2];
    zpm_song_info info;
    // Queries on a null song return 0, renders return 0 frames, setters return an argument error,
    // and text returns null.
    zpm_song_close(nullptr);
    EXPECT_EQ(zpm_song_length_ms(nullptr), 0);
    EXPECT_EQ(zpm_song_position_ms(nullptr), 0);
    EXPECT_EQ(zpm_song_render_f32(nullptr, f, 1), 0u);
    EXPECT_EQ(zpm_song_render_s16(nullptr, i, 1), 0u);
    const int statuses[] = {zpm_song_seek_ms(nullptr, 0), zpm_song_set_repeat(nullptr, 0),
                            zpm_song_set_tail_ms(nullptr, 0), zpm_song_set_channel_mute(nullptr, 0, 1),
                            zpm_song_levels(nullptr, f, nullptr), zpm_song_get_info(nullptr, &info),
                            zpm_song_set_threads(nullptr, 1)};
    for (int st : statuses) EXPECT_EQ(st, ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_text(nullptr, 0), nullptr);
}

TEST(CApi, SongsOnTwoThreadsRenderAsOnOne) {
    const auto image = two_channel_song();
    const auto a_alone = render_all(open(image, 44100, 1).get(), 4096);
    const auto b_alone = render_all(open(image, 48000, 2).get(), 4096);
    std::vector<float> a, b;
    // Different rates, seeds and request sizes on two threads; each output must equal its render
    // alone, so the two songs share nothing that affects output.
    std::thread ta([&] { a = render_all(open(image, 44100, 1).get(), 333); });
    std::thread tb([&] { b = render_all(open(image, 48000, 2).get(), 1024); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, a_alone);
    EXPECT_EQ(b, b_alone);
    Song s = open(image);
    // 0 threads is refused. With 2 threads, one song must render the same as a fresh one-thread
    // song.
    EXPECT_EQ(zpm_song_set_threads(s.get(), 2), ZPM_OK);
    EXPECT_EQ(zpm_song_set_threads(s.get(), 0), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(render_all(s.get(), 4096), render_all(open(image).get(), 4096));
}

}  // namespace
