// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A playback session: the songs of a command line played one after another
// through the library and a sound output, as a state machine.
//
//   loading ──load fails──> loading (the next file), or ended after the last
//      │ loads, no device ──> quit (exit 4)
//      v
//   playing <──space──> paused          left/right: seek (playing goes on
//      │ the song and its tail are over   from there; paused keeps the spot)
//      v
//   draining: the output plays what is queued, then the next file loads
//
//   n / p from any state: the next / previous file (loading); past the last
//   file: ended, or the first again with loop-all (unless no file of the
//   whole list loads: then ended too). q: quit. A device that
//   stops taking audio for kStallMs: quit (exit 4).
//
// The session plays each song through the library (zpm.h): the song is
// opened with older modules converted in memory and the silence cut on, so
// the library says when a song and its tail are over. The session renders
// it into an output (OutputAdapter: frames rendered and played) from the
// output's thread, under the output's lock, and is driven by a clock it is
// given; tests drive it with a fake back end and a fake clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/output_adapter.h"
#include "tools/zpmplay/keys.h"
#include "zpm/zpm.h"

namespace zpm::tools {

class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual int64_t now_ms() = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public SessionClock {
public:
    int64_t now_ms() override;
};

enum class SessionState { loading, playing, paused, draining, ended, quit };
const char* state_name(SessionState s);

struct SessionOptions {
    int volume = 100;          // percent
    int32_t start_ms = 0;      // where each song starts
    int repeat = 0;            // more plays of each song; -1 endless
    bool loop_all = false;     // after the last file, the first again
    bool quiet = false;        // say only errors
};

// The rate the sound output plays.
inline constexpr int32_t kSessionRate = 44100;
inline constexpr int32_t kSeekMs = 5000;
inline constexpr int32_t kPauseFadeMs = 60;
inline constexpr int kVolumeStep = 5;
// The ring plus a sound server's own buffer: the longest a drain waits.
inline constexpr int64_t kDrainLimitMs = 3000;
// No refill for this long while the output is open: the device is gone.
inline constexpr int64_t kStallMs = 5000;

class PlaybackSession {
public:
    using Say = std::function<void(const std::string& line)>;
    // Called when a song starts to play (its path and length).
    using Started = std::function<void(const std::string& path, int32_t length_ms)>;

    PlaybackSession(OutputAdapter& output, SessionClock& clock, std::vector<std::string> files,
                    SessionOptions options, Say say, Started started = nullptr);
    ~PlaybackSession();
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // A key's command; help and redraw belong to the display and are ignored.
    void handle(const Command& command);
    // Moves on: loads the next song, notices the end of a song, the end of a
    // drain and a stalled device. Call it about every 50 ms.
    void step();

    SessionState state() const { return state_; }
    bool finished() const { return state_ == SessionState::ended || state_ == SessionState::quit; }
    // 0 while all is well; the first failure's code otherwise (exit_codes.h).
    int exit_code() const { return exit_code_; }
    int index() const { return index_; }
    int count() const { return static_cast<int>(files_.size()); }
    const std::string& current_file() const;
    int volume() const { return volume_; }
    int repeat() const { return repeat_; }
    bool loop_all() const { return options_.loop_all; }
    // Elapsed time as the display shows it (the paused spot while paused).
    int32_t elapsed_ms() const;
    // The song playing (null between songs), for its levels: read them only.
    const zpm_song* song() const { return song_; }
    int32_t length_ms() const { return zpm_song_length_ms(song_); }
    bool channel_muted(int channel) const { return (muted_ >> channel & 1u) != 0; }
    // The song has passed its last event; its tail still sounds.
    bool in_tail() const;

private:
    // The output's callback: renders the song, fades a pause out, and
    // notes where the song is over; silence when there is nothing to play.
    static void render(void* self, float* buffer, int32_t frames);
    // These run on the session's thread and take the output's lock.
    void play_from(int32_t ms);
    void stop(int32_t fade_ms);
    void close_song();
    void load();
    void go_to(int delta);
    void finish(SessionState end);
    void toggle_pause();
    void seek(int32_t step_ms);
    bool song_over();

    OutputAdapter& output_;
    SessionClock& clock_;
    std::vector<std::string> files_;
    SessionOptions options_;
    Say say_;
    Started started_;

    SessionState state_ = SessionState::loading;
    int exit_code_ = 0;
    int index_ = 0;
    int volume_ = 100;
    int repeat_ = 0;            // the repeat setting
    int repeat_when_on_ = -1;   // what 'r' switches back to
    int plays_left_ = 0;        // of the current song
    int failed_in_a_row_ = 0;   // loads; a whole round of them ends a looping session
    int32_t paused_ms_ = 0;
    int64_t drain_target_ = 0;
    int64_t drain_deadline_ms_ = 0;
    int64_t last_rendered_ = -1;
    int64_t last_progress_ms_ = 0;
    uint32_t muted_ = 0;        // bit c: channel c muted

    // Shared with the callback; changed only under the output's lock.
    zpm_song* song_ = nullptr;
    bool stopped_ = true;       // nothing renders: paused, drained or between songs
    bool over_ = false;         // the song and its tail are over
    float fade_volume_ = 1.0f;
    float fade_step_ = 0.0f;
};

}  // namespace zpm::tools
