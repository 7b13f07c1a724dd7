#include "tools/zpmplay/session.h"

#include <algorithm>
#include <chrono>

#include "format/module_convert.h"
#include "tools/common/file_io.h"
#include "tools/zpmplay/exit_codes.h"

namespace zpm::tools {

namespace {

// song.zpm -> song.wav, in the current folder.
std::string wav_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + ".wav";
}

}  // namespace

int64_t SteadyClock::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* state_name(SessionState s) {
    switch (s) {
    case SessionState::loading: return "loading";
    case SessionState::playing: return "playing";
    case SessionState::paused: return "paused";
    case SessionState::draining: return "ending";
    case SessionState::ended: return "ended";
    case SessionState::quit: return "quit";
    }
    return "";
}

PlaybackSession::PlaybackSession(SongPlayer& player, OutputAdapter& output, SessionClock& clock,
                                 std::vector<std::string> files, SessionOptions options, Say say, Started started)
    : player_(player), output_(output), clock_(clock), files_(std::move(files)), options_(options),
      say_(std::move(say)), started_(std::move(started)) {
    volume_ = options_.volume;
    repeat_ = options_.repeat;
    repeat_when_on_ = options_.repeat != 0 ? options_.repeat : -1;
    player_set_output(player_, &output_);
    if (files_.empty()) state_ = SessionState::ended;
}

PlaybackSession::~PlaybackSession() {
    player_close(player_);
    player_set_output(player_, nullptr);
}

const std::string& PlaybackSession::current_file() const {
    static const std::string kNone;
    return index_ < count() ? files_[static_cast<size_t>(index_)] : kNone;
}

int32_t PlaybackSession::elapsed_ms() const {
    const int32_t at = state_ == SessionState::paused ? paused_ms_ : player_position_ms(player_);
    return std::min(at, player_length_ms(player_));
}

// Reads the song with the limit every program keeps and loads it; a module
// of an older synthesizer version loads converted in memory, which is said.
void PlaybackSession::load() {
    const std::string& path = current_file();
    std::vector<uint8_t> bytes;
    std::string reason;
    LoadResult r = LoadResult::not_loaded;
    if (cli::read_file(path, cli::kMaxSongFileSize, bytes, reason) != cli::ReadStatus::ok) {
        player_load_image(player_, {});   // closes the song before, as every load does
    } else {
        const ConvertResult older = convert_module(bytes.data(), bytes.size());
        r = player_load_image(player_, std::move(bytes));
        reason = player_load_reason(player_);
        if (r == LoadResult::load_fault && older.status == ConvertStatus::converted &&
            player_load_image(player_, older.bytes) == LoadResult::loaded) {
            r = LoadResult::loaded;
            if (!options_.quiet)
                say_("zpmplay: " + path + ": a module of the older sound-bank version " +
                     std::to_string(older.from_version) + ", converted in memory (conzpm writes the converted file)");
        }
    }
    if (r != LoadResult::loaded) {
        say_("zpmplay: " + path + ": " + reason + " (" + load_result_name(r) + ")");
        exit_code_ = first_failure(exit_code_, r == LoadResult::load_fault ? kExitLoadFault : kExitNotLoaded);
        // Looping over a list in which nothing loads would never end.
        if (++failed_in_a_row_ >= count()) {
            finish(SessionState::ended);
            return;
        }
        go_to(+1);
        return;
    }
    if (!output_.is_open()) {
        say_("zpmplay: " + output_.error());
        say_("zpmplay: no sound device to play on; to write the song to a file instead:\n"
             "  zpmplay render " + path + " -o " + wav_name(path));
        exit_code_ = first_failure(exit_code_, kExitOutput);
        finish(SessionState::quit);
        return;
    }
    failed_in_a_row_ = 0;
    if (started_) started_(path, player_length_ms(player_));
    player_set_volume(player_, volume_ / 100.0f);
    player_play(player_, options_.start_ms);
    plays_left_ = repeat_;
    last_rendered_ = -1;
    last_progress_ms_ = clock_.now_ms();
    state_ = SessionState::playing;
}

void PlaybackSession::go_to(int delta) {
    player_close(player_);
    int next = index_ + delta;
    if (next >= count()) {
        if (!options_.loop_all) {
            index_ = count();
            state_ = SessionState::ended;
            return;
        }
        next = 0;
    } else if (next < 0) {
        next = options_.loop_all ? count() - 1 : 0;
    }
    index_ = next;
    state_ = SessionState::loading;
}

void PlaybackSession::finish(SessionState end) {
    player_close(player_);
    state_ = end;
}

void PlaybackSession::toggle_pause() {
    if (state_ == SessionState::paused) {
        player_play(player_, paused_ms_);
        state_ = SessionState::playing;
    } else if (state_ == SessionState::playing) {
        paused_ms_ = elapsed_ms();
        player_stop(player_, kPauseFadeMs);
        state_ = SessionState::paused;
    }
}

void PlaybackSession::seek(int32_t step_ms) {
    const int32_t length = player_length_ms(player_);
    const int32_t to = std::clamp(elapsed_ms() + step_ms, 0, std::max(0, length));
    if (state_ == SessionState::paused) {
        paused_ms_ = to;
    } else if (state_ == SessionState::playing || state_ == SessionState::draining) {
        player_play(player_, to);
        state_ = SessionState::playing;
    }
}

void PlaybackSession::handle(const Command& c) {
    if (finished()) return;
    switch (c.action) {
    case Action::quit: finish(SessionState::quit); break;
    case Action::next: go_to(+1); break;
    case Action::previous: go_to(-1); break;
    case Action::pause: toggle_pause(); break;
    case Action::seek_back: seek(-kSeekMs); break;
    case Action::seek_forward: seek(kSeekMs); break;
    case Action::louder:
    case Action::softer:
        volume_ = std::clamp(volume_ + (c.action == Action::louder ? kVolumeStep : -kVolumeStep), 0, 100);
        player_set_volume(player_, volume_ / 100.0f);
        break;
    case Action::repeat:
        if (repeat_ != 0) {
            repeat_when_on_ = repeat_;
            repeat_ = 0;
        } else {
            repeat_ = repeat_when_on_;
        }
        plays_left_ = repeat_;
        break;
    case Action::mute:
        player_set_channel_mute(player_, c.channel, !player_channel_muted(player_, c.channel));
        break;
    case Action::help:
    case Action::redraw: break;
    }
}

// The song and its tail are over: the player says so, or the output has
// stayed silent for kSilentTailMs after the song's last event.
bool PlaybackSession::song_over() {
    if (player_song_over(player_)) return true;
    const int64_t silent_limit = int64_t{player_rate(player_)} * kSilentTailMs / 1000;
    return player_has_ended(player_) && output_.silent_run() >= silent_limit;
}

void PlaybackSession::step() {
    if (state_ == SessionState::loading) load();
    if (state_ != SessionState::playing && state_ != SessionState::paused && state_ != SessionState::draining) return;

    const int64_t now = clock_.now_ms();
    // Under the output's lock no render runs, so the counters and the
    // player's state are read whole.
    output_.lock();
    const int64_t rendered = output_.frames_rendered();
    const bool over = state_ == SessionState::playing && song_over();
    output_.unlock();

    if (rendered != last_rendered_) {
        last_rendered_ = rendered;
        last_progress_ms_ = now;
    } else if (now - last_progress_ms_ > kStallMs) {
        say_("zpmplay: the sound device \"" + output_.device_name() + "\" stopped taking audio");
        exit_code_ = first_failure(exit_code_, kExitOutput);
        finish(SessionState::quit);
        return;
    }

    if (over) {
        if (plays_left_ != 0) {
            if (plays_left_ > 0) --plays_left_;
            player_play(player_, 0);
        } else {
            // Everything rendered so far is still to be heard; the rest of
            // the stream is silence.
            player_stop(player_, 0);
            drain_target_ = rendered;
            drain_deadline_ms_ = now + kDrainLimitMs;
            state_ = SessionState::draining;
        }
    }
    if (state_ == SessionState::draining && (output_.frames_played() >= drain_target_ || now > drain_deadline_ms_))
        go_to(+1);
}

}  // namespace zpm::tools
