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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "support/song_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<float>;

// The rate both libzpm and VLC's WAV use; read_float_wav checks the fmt chunk against it.
constexpr int32_t kRate = 44100;
constexpr auto kWait = std::chrono::seconds(60);   // only reached when something hangs

// Two seconds of a note, then the library's tail.
Bytes short_song() { return zpm::test::one_note_song(1920, 64); }

// One folder per process under gtest's temporary folder, named with the pid. It is removed with
// its contents on destruction, and errors are ignored.
struct ScratchDir {
    fs::path path = fs::path(testing::TempDir()) / ("zpm-vlc-test-" + std::to_string(getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A function-local static is created on first use and destroyed at program exit, which removes the
// folder.
const fs::path& scratch() {
    static ScratchDir dir;
    return dir.path;
}

// The file name matters: VLC takes the title from it.
fs::path write_file(const std::string& name, const Bytes& bytes) {
    const fs::path path = scratch() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// What libzpm renders from ms on (0: the start), to the end.
Samples library_render(const Bytes& song_bytes, int32_t start_ms = 0) {
    // On a failed open the test records a failure and returns no samples; expect_same_samples then
    // stops on its empty check.
    zpm_song* song = zpm_song_open_memory(song_bytes.data(), song_bytes.size(), kRate, 0, nullptr, nullptr, 0);
    EXPECT_NE(song, nullptr);
    if (song == nullptr)
        return {};
    // Seeking happens only for a positive start, so 0 renders from the beginning.
    if (start_ms > 0) {
        EXPECT_EQ(zpm_song_seek_ms(song, start_ms), ZPM_OK);
    }
    Samples all;
    float chunk[2 * 4096];
    size_t n;
    // Each call returns a frame count; n stereo frames are 2 * n floats. A return of 0 ends the
    // song.
    while ((n = zpm_song_render_f32(song, chunk, 4096)) > 0)
        all.insert(all.end(), chunk, chunk + 2 * n);
    zpm_song_close(song);
    return all;
}

// Returns the text the library writes into a 256-byte buffer that starts empty. The test requires
// it to be non-empty for damaged songs.
std::string library_reason(const Bytes& song_bytes) {
    char reason[256] = "";
    zpm_song* song = zpm_song_open_memory(song_bytes.data(), song_bytes.size(), kRate, 0, nullptr, reason,
                                          sizeof reason);
    zpm_song_close(song);
    return reason;
}

// VLC's expected duration: the library's length plus 3000 ms, which the first test compares with
// libvlc_media_get_duration.
int64_t library_length_ms(const Bytes& song_bytes) {
    zpm_song* song = zpm_song_open_memory(song_bytes.data(), song_bytes.size(), kRate, 0, nullptr, nullptr, 0);
    const int64_t ms = int64_t(zpm_song_length_ms(song)) + 3000;
    zpm_song_close(song);
    return ms;
}

// Little-endian assembly: bytes 44 AC 00 00 give 0x44 + 0xAC * 256 = 44100.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The samples of a stereo 44100 Hz float WAV file.
Samples read_float_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_GE(bytes.size(), 12u) << path;
    // A RIFF header needs 12 bytes: "RIFF" at 0, a size at 4 that is not used, and "WAVE" at 8.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return {};
    }
    // Chunks follow from offset 12. Each one has a 4-byte id and a 4-byte size before its payload.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Format tag 3 means IEEE float. The channel count is at offset 10 and the rate at 12.
            EXPECT_EQ(le16(chunk + 8), 3) << "not float samples";
            EXPECT_EQ(le16(chunk + 10), 2) << "not stereo";
            EXPECT_EQ(le32(chunk + 12), uint32_t(kRate));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The writer may leave the size open; the data runs to the end.
            const size_t end = bytes.size();
            // The count comes from the file's end, not the size field. Trailing bytes short of a
            // whole float are dropped.
            Samples samples((end - at - 8) / sizeof(float));
            std::memcpy(samples.data(), chunk + 8, samples.size() * sizeof(float));
            return samples;
        }
        // Payloads are padded to an even length: size 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no data";
    return {};
}

// One libvlc instance writing to a WAV file, the way the tests use VLC.
class Vlc {
public:
    // The afile output writes 32-bit float WAV to the given file, and no resampler touches the
    // samples. The log callback keeps this, which is why copies are deleted below.
    explicit Vlc(const fs::path& wav) {
        const std::string file_arg = "--audiofile-file=" + wav.string();
        const char* args[] = {"--no-video",         "--aout=afile",           file_arg.c_str(),
                              "--audiofile-wav",    "--audiofile-format=float32", "--audio-resampler=none",
                              "--no-sub-autodetect-file"};
        // libvlc_new can return null; each test asserts on get() before playing.
        instance_ = libvlc_new(int(std::size(args)), args);
        if (instance_ != nullptr)
            libvlc_log_set(instance_, &Vlc::log, this);
    }
    ~Vlc() {
        if (instance_ != nullptr)
            libvlc_release(instance_);
    }
    Vlc(const Vlc&) = delete;
    Vlc& operator=(const Vlc&) = delete;

    libvlc_instance_t* get() const { return instance_; }

    // Returns a copy under the lock, because the log callback appends from VLC's threads.
    std::string errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    // Only error-level messages are kept. Each is formatted into 1024 bytes (vsnprintf truncates
    // longer ones) and appended as one line under the mutex.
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
    // Stays -1 unless play reads a duration.
    int64_t length_ms = -1;
    std::string title;
};

// Plays path to its end (or its error) in the given instance.
Outcome play(Vlc& vlc, const fs::path& path, const std::vector<std::string>& options = {}) {
    Outcome outcome;
    libvlc_media_t* media = libvlc_media_new_path(vlc.get(), path.c_str());
    if (media == nullptr) {
        ADD_FAILURE() << "libvlc cannot make a media of " << path;
        return outcome;
    }
    // Per-media options such as ":start-time=1.5".
    for (const std::string& option : options)
        libvlc_media_add_option(media, option.c_str());
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);

    // Runs on a VLC thread. Only the two events attached below reach it, so any event other than
    // EndReached marks a failure.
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

    // libvlc_media_player_play returns 0 when playback starts.
    EXPECT_EQ(libvlc_media_player_play(player), 0);
    {
        std::unique_lock lock(waiter.mutex);
        // The predicate covers an event that arrived before the wait began, and spurious wakeups.
        // kWait is only reached on a hang.
        const bool done = waiter.changed.wait_for(lock, kWait, [&] { return waiter.ended || waiter.failed; });
        EXPECT_TRUE(done) << path << ": VLC neither finished nor failed";
        outcome.ended = waiter.ended;
        outcome.failed = waiter.failed;
    }
    outcome.length_ms = libvlc_media_get_duration(media);
    if (char* title = libvlc_media_get_meta(media, libvlc_meta_Title)) {
        outcome.title = title;
        libvlc_free(title);
    }
    // Both callbacks are detached before waiter, a stack object they point to, goes out of scope.
    libvlc_event_detach(events, libvlc_MediaPlayerEndReached, &Waiter::on_event, &waiter);
    libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, &Waiter::on_event, &waiter);
    // The player is stopped and released before the media it was made from.
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    return outcome;
}

// Compares sample by sample and says where they first differ.
void expect_same_samples(const Samples& got, const Samples& want) {
    // An empty reference fails at once. The shared prefix must match exactly, and the first
    // mismatch is reported as frame i / 2.
    ASSERT_FALSE(want.empty());
    const size_t common = std::min(got.size(), want.size());
    for (size_t i = 0; i < common; ++i)
        ASSERT_EQ(got[i], want[i]) << "first difference at frame " << i / 2 << " of " << want.size() / 2;
    // A length mismatch is reported after the prefix has matched.
    EXPECT_EQ(got.size(), want.size()) << "frames: VLC " << got.size() / 2 << ", libzpm " << want.size() / 2;
}

TEST(VlcModule, PlaysTheLibrarysSamplesWithItsLengthAndTheFileName) {
    const Bytes song = short_song();
    const fs::path path = write_file("little tune.zpm", song);
    const fs::path wav = scratch() / "whole.wav";
    {
        Vlc vlc(wav);
        ASSERT_NE(vlc.get(), nullptr);
        const Outcome outcome = play(vlc, path);
        EXPECT_TRUE(outcome.ended);
        EXPECT_FALSE(outcome.failed) << vlc.errors();
        EXPECT_EQ(outcome.length_ms, library_length_ms(song));
        // The title is the file name without ".zpm".
        EXPECT_EQ(outcome.title, "little tune");
    }
    // The inner scope releases libvlc before the WAV is read.
    expect_same_samples(read_float_wav(wav), library_render(song));
}

TEST(VlcModule, StartTimeLandsWhereTheLibrarySeeks) {
    const Bytes song = short_song();
    const fs::path path = write_file("start.zpm", song);
    const fs::path wav = scratch() / "start.wav";
    {
        Vlc vlc(wav);
        ASSERT_NE(vlc.get(), nullptr);
        // 1.5 s in VLC must match a library seek to 1500 ms.
        const Outcome outcome = play(vlc, path, {":start-time=1.5"});
        EXPECT_TRUE(outcome.ended) << vlc.errors();
    }
    expect_same_samples(read_float_wav(wav), library_render(song, 1500));
}

// Damaged songs: each fails with the library's reason in VLC's log, and the
// same VLC then plays a good song.
TEST(VlcModule, DamagedFileEndsWithTheLibrarysReasonAndVlcPlaysOn) {
    const Bytes song = short_song();
    const Bytes truncated(song.begin(), song.begin() + std::ptrdiff_t(song.size() / 2));
    Bytes garbage(200, 0x5a);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"truncated.zpm", truncated}, {"garbage.zpm", garbage}};

    const fs::path wav = scratch() / "after-damage.wav";
    {
        Vlc vlc(wav);
        ASSERT_NE(vlc.get(), nullptr);
        for (const auto& damaged : cases) {
            SCOPED_TRACE(damaged.name);
            // Each damaged song's library reason must be non-empty and must appear among VLC's
            // errors.
            const std::string reason = library_reason(damaged.bytes);
            ASSERT_FALSE(reason.empty());
            const Outcome outcome = play(vlc, write_file(damaged.name, damaged.bytes));
            EXPECT_TRUE(outcome.failed);
            EXPECT_FALSE(outcome.ended);
            EXPECT_NE(vlc.errors().find(reason), std::string::npos) << "VLC's errors:\n" << vlc.errors();
        }
        // The same instance plays the good song. The WAV must hold exactly the library's render of
        // that song alone.
        const Outcome good = play(vlc, write_file("good.zpm", song));
        EXPECT_TRUE(good.ended) << vlc.errors();
    }
    expect_same_samples(read_float_wav(wav), library_render(song));
}

}  // namespace
