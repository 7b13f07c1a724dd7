// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tools/zpmplay/commands.h"
#include "tools/zpmplay/exit_codes.h"
#include "tools/zpmplay/song_source.h"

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

constexpr size_t kReasonSize = 512;

// Live playback draws its sample-and-hold values afresh each time, as a
// player does; only renders to a file are reproducible by their seed.
uint32_t live_seed() {
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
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

PlaybackSession::PlaybackSession(OutputAdapter& output, SessionClock& clock, std::vector<std::string> files,
                                 SessionOptions options, Say say, Started started)
    : output_(output), clock_(clock), files_(std::move(files)), options_(options), say_(std::move(say)),
      started_(std::move(started)) {
    volume_ = options_.volume;
    repeat_ = options_.repeat;
    repeat_when_on_ = options_.repeat != 0 ? options_.repeat : -1;
    if (files_.empty()) state_ = SessionState::ended;
}

PlaybackSession::~PlaybackSession() { close_song(); }

void PlaybackSession::render(void* self, float* buffer, int32_t frames) {
    auto& s = *static_cast<PlaybackSession*>(self);
    size_t done = 0;
    if (s.song_ != nullptr && !s.stopped_) {
        done = zpm_song_render_f32(s.song_, buffer, static_cast<size_t>(frames));
        if (done < static_cast<size_t>(frames)) s.over_ = true;
    }
    std::memset(buffer + 2 * done, 0, sizeof(float) * 2 * (static_cast<size_t>(frames) - done));
    if (s.fade_step_ > 0.0f) {
        for (size_t i = 0; i < done; ++i) {
            buffer[2 * i] *= s.fade_volume_;
            buffer[2 * i + 1] *= s.fade_volume_;
            s.fade_volume_ -= s.fade_step_;
            if (s.fade_volume_ < 0.0f) s.fade_volume_ = 0.0f;
        }
        if (s.fade_volume_ <= 0.0f) s.stopped_ = true;
    }
}

// Plays the song from ms, at full volume.
void PlaybackSession::play_from(int32_t ms) {
    output_.lock();
    zpm_song_seek_ms(song_, ms);
    stopped_ = false;
    over_ = false;
    fade_volume_ = 1.0f;
    fade_step_ = 0.0f;
    output_.unlock();
}

// Stops at once, or fades out over fade_ms first.
void PlaybackSession::stop(int32_t fade_ms) {
    output_.lock();
    if (fade_ms <= 0) {
        stopped_ = true;
    } else {
        // In floating point: milliseconds times the rate overflows 32 bits
        // for long fades.
        const float frames = static_cast<float>(static_cast<double>(fade_ms) * kSessionRate * 1.0 / 1000.0);
        fade_step_ = fade_volume_ / frames;
    }
    output_.unlock();
}

// Closes the output, then the song it rendered.
void PlaybackSession::close_song() {
    output_.close();
    zpm_song_close(song_);
    song_ = nullptr;
    stopped_ = true;
    over_ = false;
}

bool PlaybackSession::in_tail() const {
    return song_ != nullptr && zpm_song_position_ms(song_) >= zpm_song_length_ms(song_);
}

const std::string& PlaybackSession::current_file() const {
    static const std::string kNone;
    return index_ < count() ? files_[static_cast<size_t>(index_)] : kNone;
}

int32_t PlaybackSession::elapsed_ms() const {
    if (song_ == nullptr) return 0;
    const int32_t at = state_ == SessionState::paused ? paused_ms_ : zpm_song_position_ms(song_);
    return std::min(at, zpm_song_length_ms(song_));
}

// Opens the song through the library, which reads it with the limit every
// program keeps; a module of an older synthesizer version opens converted
// in memory, which is said.
void PlaybackSession::load() {
    const std::string& path = current_file();
    close_song();   // every load closes the song before
    int status = ZPM_OK;
    char reason[kReasonSize] = "";
    zpm_song* song = zpm_song_open_file_ex(path.c_str(), kSessionRate, live_seed(), ZPM_OPEN_CONVERT_OLDER, &status,
                                           reason, sizeof reason);
    if (song != nullptr) {
        zpm_song_info info;
        zpm_song_get_info(song, &info);
        if (info.converted && !options_.quiet)
            say_("zpmplay: " + path + ": " + conversion_note(info.converted_from));
        // The song is over once its tail has stayed silent for half a
        // second, as a listener hears it.
        zpm_song_set_silence_cut(song, 1);
        for (int c = 0; c < ZPM_CHANNELS; ++c) zpm_song_set_channel_mute(song, c, channel_muted(c));
        song_ = song;
        stopped_ = true;   // silence until play_from
        output_.open(render, this);
    }
    if (song == nullptr) {
        say_("zpmplay: " + path + ": " + reason + " (" + load_result_text(status) + ")");
        exit_code_ = first_failure(exit_code_, exit_code_of(status));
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
    if (started_) started_(path, zpm_song_length_ms(song_));
    output_.set_volume(volume_ / 100.0f);
    play_from(options_.start_ms);
    plays_left_ = repeat_;
    last_rendered_ = -1;
    last_progress_ms_ = clock_.now_ms();
    state_ = SessionState::playing;
}

void PlaybackSession::go_to(int delta) {
    close_song();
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
    close_song();
    state_ = end;
}

void PlaybackSession::toggle_pause() {
    if (state_ == SessionState::paused) {
        play_from(paused_ms_);
        state_ = SessionState::playing;
    } else if (state_ == SessionState::playing) {
        paused_ms_ = elapsed_ms();
        stop(kPauseFadeMs);
        state_ = SessionState::paused;
    }
}

void PlaybackSession::seek(int32_t step_ms) {
    if (song_ == nullptr) return;
    const int32_t length = zpm_song_length_ms(song_);
    const int32_t to = std::clamp(elapsed_ms() + step_ms, 0, std::max(0, length));
    if (state_ == SessionState::paused) {
        paused_ms_ = to;
    } else if (state_ == SessionState::playing || state_ == SessionState::draining) {
        play_from(to);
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
        output_.set_volume(volume_ / 100.0f);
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
        muted_ ^= 1u << c.channel;
        if (song_ != nullptr) {
            output_.lock();
            zpm_song_set_channel_mute(song_, c.channel, channel_muted(c.channel));
            output_.unlock();
        }
        break;
    case Action::help:
    case Action::redraw: break;
    }
}

// The song and its tail are over: the library ended the render, at the end
// of the tail or once the tail stayed silent. The output's lock is held.
bool PlaybackSession::song_over() { return over_; }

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
            play_from(0);
        } else {
            // Everything rendered so far is still to be heard; the rest of
            // the stream is silence.
            stop(0);
            drain_target_ = rendered;
            drain_deadline_ms_ = now + kDrainLimitMs;
            state_ = SessionState::draining;
        }
    }
    if (state_ == SessionState::draining && (output_.frames_played() >= drain_target_ || now > drain_deadline_ms_))
        go_to(+1);
}

}  // namespace zpm::tools
