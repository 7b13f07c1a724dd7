// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// VLC's zpm module inside VLC: libvlc plays songs through the afile audio
// output into float WAV files, which must hold exactly what libzpm renders.
// The module comes from the build folder (VLC_PLUGIN_PATH). VLC plays in
// real time, so the songs are a few seconds long.
#include <gtest/gtest.h>
#include <vlc/vlc.h>
#include <zpm/zpm.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "players_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zpm::test::players;

// The longest play() waits for VLC to report an end or an error.
constexpr auto kWait = std::chrono::seconds(60);   // only reached when something hangs

// One libvlc instance writing to a WAV file, the way the tests use VLC.
class Vlc {
public:
    explicit Vlc(const fs::path& wav) {
        const std::string file_arg = "--audiofile-file=" + wav.string();
        // afile writes a float32 WAV to the given path. With no resampler, the samples reach the
        // file at the module's own rate. Subtitle autodetection is off so VLC does not look for
        // files beside the song.
        const char* args[] = {"--no-video",         "--aout=afile",           file_arg.c_str(),
                              "--audiofile-wav",    "--audiofile-format=float32", "--audio-resampler=none",
                              "--no-sub-autodetect-file"};
        // libvlc_new can return null; the tests assert on get(), and the log callback is only
        // attached to a real instance.
        instance_ = libvlc_new(int(std::size(args)), args);
        if (instance_ != nullptr)
            libvlc_log_set(instance_, &Vlc::log, this);
    }
    // The tests scope each Vlc in a block and read its WAV only after it is released.
    ~Vlc() {
        if (instance_ != nullptr)
            libvlc_release(instance_);
    }
    // Copying is deleted because the destructor releases the instance and the log callback holds
    // this object's address.
    Vlc(const Vlc&) = delete;
    Vlc& operator=(const Vlc&) = delete;

    libvlc_instance_t* get() const { return instance_; }

    // log() appends from libvlc's callback, so the copy is taken under the same mutex.
    std::string errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    // Only error messages are kept. Each is formatted into 1024 characters, longer ones cut by
    // vsnprintf, and ended with a newline, so the tests can search for the library's reason.
    static void log(void* data, int level, const libvlc_log_t*, const char* format, va_list args) {
        if (level != LIBVLC_ERROR)
            return;
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        auto* self = static_cast<Vlc*>(data);
        std::lock_guard lock(self->mutex_);
        self->errors_ += line;
        self->errors_ += '\n';
    }

    libvlc_instance_t* instance_ = nullptr;
    std::mutex mutex_;
    std::string errors_;
};

struct Outcome {
    bool ended = false;    // the end was reached
    bool failed = false;   // VLC reported an error
    // Stays -1 if play() returns before reading the media.
    int64_t length_ms = -1;
    std::string title;
};

// Plays path to its end (or its error) in the given instance.
Outcome play(Vlc& vlc, const fs::path& path, const std::vector<std::string>& options = {}) {
    Outcome outcome;
    // Options are added per media, such as ":start-time=1.5", before the player is made from it.
    libvlc_media_t* media = libvlc_media_new_path(vlc.get(), path.c_str());
    if (media == nullptr) {
        ADD_FAILURE() << "libvlc cannot make a media of " << path;
        return outcome;
    }
    for (const std::string& option : options)
        libvlc_media_add_option(media, option.c_str());
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);

    // The waiter lives on play()'s stack, and both callbacks are detached before play() returns.
    // Only the end and error events are attached, so any event that is not the end counts as
    // failure.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false, failed = false;
        static void on_event(const libvlc_event_t* event, void* data) {
            auto* self = static_cast<Waiter*>(data);
            std::lock_guard lock(self->mutex);
            (event->type == libvlc_MediaPlayerEndReached ? self->ended : self->failed) = true;
            self->changed.notify_all();
        }
    } waiter;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    libvlc_event_attach(events, libvlc_MediaPlayerEndReached, &Waiter::on_event, &waiter);
    libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, &Waiter::on_event, &waiter);

    // A return of 0 only means playback started; the end arrives later as an event.
    EXPECT_EQ(libvlc_media_player_play(player), 0);
    {
        std::unique_lock lock(waiter.mutex);
        // The predicate rechecks the flags, so an event that fires before the wait starts, or a
        // spurious wakeup, is not lost. After a timeout both flags stay false.
        const bool done = waiter.changed.wait_for(lock, kWait, [&] { return waiter.ended || waiter.failed; });
        EXPECT_TRUE(done) << path << ": VLC neither finished nor failed";
        outcome.ended = waiter.ended;
        outcome.failed = waiter.failed;
    }
    // Length and title are read after playback, once the media has been opened for playing.
    outcome.length_ms = libvlc_media_get_duration(media);
    // libvlc_media_get_meta gives an allocated string or null; it is freed with libvlc_free.
    if (char* title = libvlc_media_get_meta(media, libvlc_meta_Title)) {
        outcome.title = title;
        libvlc_free(title);
    }
    // Detaching before stopping keeps the stop from raising events into the waiter.
    libvlc_event_detach(events, libvlc_MediaPlayerEndReached, &Waiter::on_event, &waiter);
    libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, &Waiter::on_event, &waiter);
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    return outcome;
}

TEST(VlcModule, PlaysTheLibrarysSamplesWithItsLengthAndTheFileName) {
    const Bytes song = short_song();
    const fs::path path = write_file(scratch() / "little tune.zpm", song);
    const fs::path wav = scratch() / "whole.wav";
    {
        Vlc vlc(wav);
        ASSERT_NE(vlc.get(), nullptr);
        const Outcome outcome = play(vlc, path);
        EXPECT_TRUE(outcome.ended);
        EXPECT_FALSE(outcome.failed) << vlc.errors();
        EXPECT_EQ(outcome.length_ms, library_duration_ms(song));
        // The title is expected to be the file name without its extension.
        EXPECT_EQ(outcome.title, "little tune");
    }
    expect_same_samples(read_float_wav(wav), library_render(song));
}

// A start time within the song lands where zpm_song_seek_ms lands; one in
// the tail where the library's timeline has it.
TEST(VlcModule, StartTimeLandsWhereTheLibrarySeeks) {
    const Bytes song = short_song();
    const fs::path path = write_file(scratch() / "start.zpm", song);
    const struct {
        const char* option;
        int64_t ms;
        Seek seek;
    } cases[] = {{":start-time=1.5", 1500, Seek::song_ms}, {":start-time=3.25", 3250, Seek::time_ms}};
    for (const auto& start : cases) {
        SCOPED_TRACE(start.option);
        // Each case gets its own WAV, such as start-1500.wav.
        const fs::path wav = scratch() / ("start-" + std::to_string(start.ms) + ".wav");
        {
            Vlc vlc(wav);
            ASSERT_NE(vlc.get(), nullptr);
            const Outcome outcome = play(vlc, path, {start.option});
            EXPECT_TRUE(outcome.ended) << vlc.errors();
        }
        expect_same_samples(read_float_wav(wav), library_render(song, start.ms, start.seek));
    }
}

TEST(VlcModule, PlaysAnOlderModuleConverted) {
    const Bytes song = older_song();
    ASSERT_FALSE(opens_unconverted(song));
    const fs::path wav = scratch() / "older.wav";
    {
        Vlc vlc(wav);
        ASSERT_NE(vlc.get(), nullptr);
        const Outcome outcome = play(vlc, write_file(scratch() / "older.zpm", song));
        EXPECT_TRUE(outcome.ended) << vlc.errors();
        EXPECT_EQ(outcome.length_ms, library_duration_ms(song));
    }
    expect_same_samples(read_float_wav(wav), library_render(song));
}

// Damaged songs: each fails with the library's reason in VLC's log, and the
// same VLC then plays a good song, known by its contents alone.
TEST(VlcModule, DamagedFileEndsWithTheLibrarysReasonAndVlcPlaysOn) {
    const Bytes song = short_song();
    const fs::path wav = scratch() / "after-damage.wav";
    {
        Vlc vlc(wav);
        ASSERT_NE(vlc.get(), nullptr);
        // One instance writes one WAV for all the songs, and it is compared with the good song
        // alone, so the damaged songs must add no samples.
        for (const DamagedSong& damaged : damaged_songs()) {
            SCOPED_TRACE(damaged.name);
            const std::string reason = library_reason(damaged.bytes);
            // An empty reason would match any log, since find("") always succeeds.
            ASSERT_FALSE(reason.empty());
            const Outcome outcome = play(vlc, write_file(scratch() / damaged.name, damaged.bytes));
            EXPECT_TRUE(outcome.failed);
            EXPECT_FALSE(outcome.ended);
            EXPECT_NE(vlc.errors().find(reason), std::string::npos) << "VLC's errors:\n" << vlc.errors();
        }
        // The name does not end in .zpm, so the module must recognise the song by its bytes.
        const Outcome good = play(vlc, write_file(scratch() / "good.dat", song));
        EXPECT_TRUE(good.ended) << vlc.errors();
    }
    expect_same_samples(read_float_wav(wav), library_render(song));
}

}  // namespace
