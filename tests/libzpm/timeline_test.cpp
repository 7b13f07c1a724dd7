// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// libzpm's 1.1 additions: the output as a timeline (its length, where the
// next frame lies, seeks across repeats and into the tail), the silence cut,
// opening older modules converted in memory, and thread counts the system
// cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "old_module.h"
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

// Unlike the helper in c_api_test.cpp, this checks only that the song opened.
Song open(const std::vector<uint8_t>& image, int32_t rate = 44100) {
    int status = -1;
    char reason[256] = "unset";
    Song s(zpm_song_open_memory(image.data(), image.size(), rate, 0, &status, reason, sizeof reason));
    EXPECT_NE(s, nullptr) << reason;
    return s;
}

using zpm::test::render_all;

// Frames are two floats each; int64_t matches the type of the timeline calls.
int64_t frames(const std::vector<float>& v) { return static_cast<int64_t>(v.size() / 2); }

// The floats from a frame on, clamped to the end: with 2 frames (4 floats), frame 3 gives an empty
// vector.
std::vector<float> from_frame(const std::vector<float>& v, int64_t frame) {
    return {v.begin() + std::min<std::ptrdiff_t>(2 * frame, static_cast<std::ptrdiff_t>(v.size())), v.end()};
}

// Notes that overlap the song's end, with reverb, on two channels: each
// pass begins with what the one before left sounding.
std::vector<uint8_t> ringing_song() {
    // Channel 1's note of key 64 at tick 955 has no release of its own.
    return SongBuilder()
        .patch(0, zpm::test::simple_patch())
        .globals(zpm::test::neutral_globals())
        .note(0, 0, 60, 100).note(0, 700, 60, 0)
        .note(1, 300, 67, 90).note(1, 955, 64, 80).note(1, 960, 67, 0)
        .program(1, 0, 0)
        .build();
}

// One short note and no reverb: silent long before a 3 s tail ends.
std::vector<uint8_t> short_note_song() {
    // The note is released at tick 96.
    return SongBuilder().patch(0, zpm::test::simple_patch()).globals(zpm::test::neutral_globals())
        .note(0, 0, 60, 100).note(0, 96, 60, 0).build();
}

TEST(Timeline, DurationIsWhatARenderWrites) {
    const auto image = ringing_song();
    const struct {
        int32_t rate, repeat, tail_ms;
    } cases[] = {{44100, 0, 0}, {44100, 0, 3000}, {44100, 1, 0}, {44100, 1, 3000},
                 {44100, 2, 0}, {44100, 2, 3000}, {48000, 2, 1234}, {96000, 1, 3000}};
    // Duration is read before rendering, and the tell and duration checks after it, so the
    // prediction must hold before any frame exists and stay the same after. Duration in ms is the
    // rounded frame count: 96000 frames at 48000 Hz give 2000 ms.
    for (const auto& c : cases) {
        Song s = open(image, c.rate);
        ASSERT_EQ(zpm_song_set_repeat(s.get(), c.repeat), ZPM_OK);
        ASSERT_EQ(zpm_song_set_tail_ms(s.get(), c.tail_ms), ZPM_OK);
        EXPECT_EQ(zpm_song_sample_rate(s.get()), c.rate);
        const int64_t duration = zpm_song_duration_frames(s.get());
        const auto out = render_all(s.get(), 1000);
        EXPECT_EQ(duration, frames(out)) << c.rate << " Hz, repeat " << c.repeat << ", tail " << c.tail_ms;
        EXPECT_EQ(zpm_song_tell_frames(s.get()), frames(out));
        EXPECT_EQ(zpm_song_duration_frames(s.get()), duration) << "the same after the passes are played";
        EXPECT_EQ(zpm_song_duration_ms(s.get()), std::llround(static_cast<double>(duration) * 1000.0 / c.rate));
    }
    Song forever = open(image);
    ASSERT_EQ(zpm_song_set_repeat(forever.get(), -1), ZPM_OK);
    // With endless repeat there is no end, so both units report -1.
    EXPECT_EQ(zpm_song_duration_frames(forever.get()), -1);
    EXPECT_EQ(zpm_song_duration_ms(forever.get()), -1);
    // An empty song has nothing to repeat: its tail alone, even endlessly.
    Song empty = open(SongBuilder().build());
    ASSERT_EQ(zpm_song_set_repeat(empty.get(), -1), ZPM_OK);
    ASSERT_EQ(zpm_song_set_tail_ms(empty.get(), 10), ZPM_OK);
    // 10 ms at 44100 Hz is 441 frames.
    EXPECT_EQ(zpm_song_duration_frames(empty.get()), 441);
    // A null song gives 0 for duration, position and rate.
    EXPECT_EQ(zpm_song_duration_frames(nullptr), 0);
    EXPECT_EQ(zpm_song_tell_frames(nullptr), 0);
    EXPECT_EQ(zpm_song_sample_rate(nullptr), 0);
}

// A seek anywhere on the timeline continues as an uninterrupted render does
// from there, even on a song already played through.
TEST(Timeline, SeekIntoLaterPassesAndTheTailEqualsRenderingThere) {
    const auto image = ringing_song();
    Song s = open(image);
    ASSERT_EQ(zpm_song_set_repeat(s.get(), 2), ZPM_OK);
    // The whole timeline for repeat 2, rendered once; each later seek is compared against it.
    const auto whole = render_all(s.get());
    const int64_t duration = frames(whole);
    Song once = open(image);
    // Subtracting 132300 frames takes a 3 s tail off the single render.
    const int64_t pass = frames(render_all(once.get())) - 3 * 44100;   // a pass that repeats: up to the song's end
    // The cases below are placed relative to pass, so it must be large enough for those offsets to
    // land where they are named.
    ASSERT_GT(pass, 10000);
    const struct {
        const char* where;
        int64_t frame;
    } cases[] = {{"pass 2", pass + 1234},   {"the start of pass 3", 2 * pass},
                 {"pass 3", 2 * pass + 500}, {"the tail", 3 * pass + 44100},
                 {"the last frame", duration - 1}, {"past the end", duration + 10}};
    // Every seek is made after the previous case has rendered to the end. The position clamps to
    // the duration, and a seek past the end renders nothing.
    for (const auto& c : cases) {
        ASSERT_EQ(zpm_song_seek_frames(s.get(), c.frame), ZPM_OK) << c.where;
        EXPECT_EQ(zpm_song_tell_frames(s.get()), std::min(c.frame, duration)) << c.where;
        EXPECT_EQ(zpm_song_duration_frames(s.get()), duration) << c.where;
        const auto rest = render_all(s.get(), 777);
        EXPECT_EQ(frames(rest), std::max<int64_t>(0, duration - c.frame)) << c.where;
        EXPECT_TRUE(rest == from_frame(whole, c.frame)) << c.where;
    }
    // In milliseconds: the frame nearest to the time.
    ASSERT_EQ(zpm_song_seek_time_ms(s.get(), 3000), ZPM_OK);
    // 3000 ms * 44.1 = 132300 frames.
    EXPECT_EQ(zpm_song_tell_frames(s.get()), 132300);
    EXPECT_TRUE(render_all(s.get()) == from_frame(whole, 132300));
    // A negative frame or time is refused.
    EXPECT_EQ(zpm_song_seek_frames(s.get(), -1), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_seek_time_ms(s.get(), -1), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_seek_frames(nullptr, 0), ZPM_INVALID_ARGUMENT);
}

TEST(Timeline, SeekTimeWithinTheFirstPassIsTheMillisecondSeek) {
    const auto image = ringing_song();
    for (int32_t repeat : {0, 1}) {
        for (int32_t ms : {0, 1, 250, 777, 999}) {
            Song a = open(image);
            Song b = open(image);
            zpm_song_set_repeat(a.get(), repeat);
            zpm_song_set_repeat(b.get(), repeat);
            ASSERT_EQ(zpm_song_seek_ms(a.get(), ms), ZPM_OK);
            ASSERT_EQ(zpm_song_seek_time_ms(b.get(), ms), ZPM_OK);
            // The frame must be within half a frame of ms * 44.1, e.g. 777 ms gives 34265.7, so
            // 34266.
            EXPECT_NEAR(static_cast<double>(zpm_song_tell_frames(b.get())), ms * 44.1, 0.5) << ms << " ms";
            // The two seeks are rendered with different request sizes, yet must give equal floats.
            EXPECT_TRUE(render_all(a.get(), 1000) == render_all(b.get(), 333)) << ms << " ms, repeat " << repeat;
        }
    }
}

TEST(Timeline, SilenceCutEndsTheTailEarly) {
    const auto image = short_note_song();
    // Song time per pass; repeats add one each.
    const int64_t song_frames = 4410;   // the note ends at tick 96: 100 ms
    const int64_t silent_span = 22050;  // 500 ms
    const struct {
        int32_t repeat;
    } cases[] = {{0}, {2}};
    for (const auto& c : cases) {
        Song plain = open(image);
        zpm_song_set_repeat(plain.get(), c.repeat);
        const auto full = render_all(plain.get());
        Song cut = open(image);
        zpm_song_set_repeat(cut.get(), c.repeat);
        ASSERT_EQ(zpm_song_set_silence_cut(cut.get(), 1), ZPM_OK);
        // The cut is not known before rendering, so the duration still gives the uncut length.
        EXPECT_EQ(zpm_song_duration_frames(cut.get()), frames(full)) << "an upper bound";
        const auto out = render_all(cut.get(), 1000);
        // The end of the last pass; for repeat 2 that is 13230 frames, so at least 35280 frames
        // must come out.
        const int64_t last_event = (c.repeat + 1) * song_frames;
        EXPECT_GE(frames(out), last_event + silent_span) << "repeat " << c.repeat;
        // The cut must remove more than a second of the tail.
        EXPECT_LT(frames(out), frames(full) - 44100) << "repeat " << c.repeat;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), full.begin())) << "the same frames up to the cut";
        // Only the left channel (even indexes) is tested against the threshold.
        for (int64_t i = frames(out) - silent_span; i < frames(out); ++i)
            ASSERT_LT(std::fabs(out[static_cast<size_t>(2 * i)]), 3.2e-5f) << "frame " << i;
        // The frame before the silent span is at or above 3.16e-5, and the span itself is below
        // 3.2e-5, so the threshold lies between them.
        EXPECT_GE(std::fabs(out[static_cast<size_t>(2 * (frames(out) - silent_span - 1))]), 3.16e-5f)
            << "ends at the frame that completes the silent span";
        float block[8];
        EXPECT_EQ(zpm_song_render_f32(cut.get(), block, 4), 0u) << "the end stays the end";
    }
    EXPECT_EQ(zpm_song_set_silence_cut(nullptr, 1), ZPM_INVALID_ARGUMENT);
}

std::vector<zpm::test::FullPatch> audible_patches() {
    // Two identical patches built from simple_patch's parameters with a single mod entry.
    zpm::test::FullPatch p{zpm::test::simple_patch().params, {}};
    p.mods = {{0, 96, 37}};
    return {p, p};
}

TEST(OpenFlags, OlderModulesOpenConvertedWhenAsked) {
    // Each older version fails a plain open with a load fault, opens with the conversion flag, and
    // reports that it was converted and from which version.
    for (int version = 0; version <= 5; ++version) {
        const auto old = zpm::test::old_module(zpm::test::OldModuleSpec(version, audible_patches()).programs({0, 1}));
        int status = -1;
        char reason[256];
        EXPECT_EQ(zpm_song_open_memory(old.data(), old.size(), 44100, 0, &status, reason, sizeof reason), nullptr);
        EXPECT_EQ(status, ZPM_LOAD_FAULT) << "version " << version;
        const std::string plain_reason = reason;

        Song s(zpm_song_open_memory_ex(old.data(), old.size(), 44100, 0, ZPM_OPEN_CONVERT_OLDER, &status, reason,
                                       sizeof reason));
        ASSERT_NE(s, nullptr) << "version " << version << ": " << reason;
        EXPECT_EQ(status, ZPM_OK);
        zpm_song_info info;
        ASSERT_EQ(zpm_song_get_info(s.get(), &info), ZPM_OK);
        EXPECT_EQ(info.converted, 1);
        EXPECT_EQ(info.converted_from, version);
        EXPECT_EQ(info.length_ms, 500);

        // From a file the same.
        char path[] = "/tmp/zpm-older-XXXXXX";
        // mkstemp replaces the X's with a unique name and creates the file.
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, old.data(), old.size()), static_cast<ssize_t>(old.size()));
        close(fd);
        Song f(zpm_song_open_file_ex(path, 44100, 0, ZPM_OPEN_CONVERT_OLDER, &status, reason, sizeof reason));
        // The file is removed before the null check, so a failed ASSERT does not leave it in /tmp.
        std::remove(path);
        ASSERT_NE(f, nullptr) << reason;
        // Opening from a file must convert to the same song as opening from memory.
        EXPECT_TRUE(render_all(f.get()) == render_all(s.get()));
    }
    Song current = open(ringing_song());
    zpm_song_info info;
    ASSERT_EQ(zpm_song_get_info(current.get(), &info), ZPM_OK);
    EXPECT_EQ(info.converted, 0);
    EXPECT_EQ(info.converted_from, 0);
}

TEST(OpenFlags, ConversionKeepsTheFirstReasonAndUnknownFlagsAreRefused) {
    const auto good = ringing_song();
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
    int status = -1;
    char plain[256], converted[256];
    // A truncated current-format image; with conversion, the status and reason must be those of
    // the plain open.
    EXPECT_EQ(zpm_song_open_memory(truncated.data(), truncated.size(), 44100, 0, &status, plain, sizeof plain), nullptr);
    const int plain_status = status;
    EXPECT_EQ(zpm_song_open_memory_ex(truncated.data(), truncated.size(), 44100, 0, ZPM_OPEN_CONVERT_OLDER, &status,
                                      converted, sizeof converted),
              nullptr);
    EXPECT_EQ(status, plain_status);
    EXPECT_STREQ(converted, plain);
    EXPECT_EQ(zpm_song_open_memory_ex(good.data(), good.size(), 44100, 0, 0x80u, &status, plain, sizeof plain), nullptr);
    EXPECT_EQ(status, ZPM_INVALID_ARGUMENT);
    // The status is an argument error rather than "not loaded", so the unknown flag is refused
    // before the path is opened.
    EXPECT_EQ(zpm_song_open_file_ex("/nonexistent/x.zpm", 44100, 0, 0x2u, &status, plain, sizeof plain), nullptr);
    EXPECT_EQ(status, ZPM_INVALID_ARGUMENT);
}

// Opening a file never hangs and never reads without bound: an endless
// device, a FIFO nobody writes and a file larger than any song fail at once.
TEST(OpenFile, EndlessAndOversizedInputsFailAtOnce) {
    char folder[] = "/tmp/zpm-open-XXXXXX";
    // A folder holding a FIFO with no writer and a 20 MiB file of 'Z' bytes.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo", big = std::string(folder) + "/big.zpm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream out(big, std::ios::binary);
        const std::vector<char> mib(1 << 20, 'Z');
        for (int k = 0; k < 20; ++k) out.write(mib.data(), static_cast<std::streamsize>(mib.size()));
    }
    const struct {
        std::string path;
        const char* why;
    } cases[] = {{"/dev/zero", "larger than"}, {fifo, "empty"}, {big, "larger than"}};
    for (const auto& c : cases) {
        // The open runs on its own thread, so a hang shows up as a 10 s timeout and does not stall
        // the test.
        auto opening = std::async(std::launch::async, [&c] {
            int status = -1;
            char reason[256] = "";
            zpm_song* s = zpm_song_open_file(c.path.c_str(), 44100, 0, &status, reason, sizeof reason);
            zpm_song_close(s);
            return std::make_pair(status, std::string(reason));
        });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the open still waits";
            // A writer lets the waiting open go on, so the test can end.
            close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        // get() waits for the thread to finish, which is why a writer is opened on a timeout.
        const auto [status, reason] = opening.get();
        EXPECT_EQ(status, ZPM_NOT_LOADED) << c.path;
        EXPECT_NE(reason.find(c.why), std::string::npos) << c.path << ": " << reason;
    }
    // "-" is a file of that name for the library, not standard input.
    int status = -1;
    // The reason pointer may be null, and the status is still set.
    EXPECT_EQ(zpm_song_open_file("-", 44100, 0, &status, nullptr, 0), nullptr);
    EXPECT_EQ(status, ZPM_NOT_LOADED);
    std::remove(fifo.c_str());
    std::remove(big.c_str());
    rmdir(folder);
}

TEST(Threads, CountsBeyondTheLimitAreRefused) {
    Song s = open(ringing_song());
    // Counts above ZPM_MAX_THREADS, even very large ones, and 0 are refused; 2 is accepted.
    EXPECT_EQ(zpm_song_set_threads(s.get(), ZPM_MAX_THREADS + 1), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_set_threads(s.get(), 1 << 30), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_set_threads(s.get(), 0), ZPM_INVALID_ARGUMENT);
    EXPECT_EQ(zpm_song_set_threads(s.get(), 2), ZPM_OK);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set under either sanitizer; the address-space test below is then skipped.
#define ZPM_UNDER_SANITIZER 1
#endif

// Threads that cannot start (no address space left for their stacks) are
// a status, not an exception through the C API that ends the program.
TEST(Threads, ThreadsThatCannotStartAreAStatus) {
#ifdef ZPM_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer's runtime needs address space of its own";
#else
    // The threadsafe style runs the death test's child in a fresh run of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto image = ringing_song();
    // Runs in the child process; its exit code is the result: 0 on success, otherwise 10 plus the
    // status returned.
    const auto limited = [&image] {
        Song s = open(image);
        // The reference render is made before the limit, so it needs no room under it.
        const auto before = render_all(open(image).get());
        long pages = 0;
        // The first field of /proc/self/statm is the process's total size in pages.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        // The address-space limit is what is in use plus 16 MiB.
        const rlimit limit{in_use + (16u << 20), in_use + (16u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        // Asking for 64 threads under the limit must return out-of-memory, and the song must still
        // render as it did before.
        const int status = zpm_song_set_threads(s.get(), 64);
        const bool same = render_all(s.get()) == before;
        std::exit(status == ZPM_OUT_OF_MEMORY && same ? 0 : 10 + status);
    };
    EXPECT_EXIT(limited(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
