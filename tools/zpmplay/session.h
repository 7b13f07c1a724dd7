// A playback session: the songs of a command line played one after another
// through a player and its output, as a state machine.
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
// The session is driven by an output (frames rendered, silence run,
// position: OutputAdapter) and a clock it is given, and it reads the player
// only through player/player.h; tests drive it with a fake back end and a
// fake clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/output_adapter.h"
#include "player/player.h"
#include "tools/zpmplay/keys.h"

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

    PlaybackSession(SongPlayer& player, OutputAdapter& output, SessionClock& clock, std::vector<std::string> files,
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

private:
    void load();
    void go_to(int delta);
    void finish(SessionState end);
    void toggle_pause();
    void seek(int32_t step_ms);
    bool song_over();

    SongPlayer& player_;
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
};

}  // namespace zpm::tools
