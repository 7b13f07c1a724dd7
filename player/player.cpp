// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The playback controller: load sequence with the length scan, play with
// fast-forward, stop with fade, and the render callback that interleaves
// sequencer ticks with synthesizer frames.
#include "player/player.h"

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "format/module_version.h"
#include "format/tracks.h"
#include "io/file_io.h"
#include "player/player_state.h"
#include "synth/numerics.h"

namespace zpm {

namespace {

// The nearest int32, held at the ends of the range: a song can last longer
// than 2^31 frames or milliseconds, and a seek can aim far past its end.
int32_t nearest(double x) {
    const double r = std::nearbyint(x);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// The nearest frame (ties to even, as nearest() rounds): frame counts are
// 64-bit and far from their limits.
int64_t nearest_frame(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

void advance_position(SongPlayer& p, int32_t frames) {
    p.position_frames += frames;
    p.pass_frames += frames;
    p.timeline_frames += frames;
}

// Frames of a pass from start_ms: the rest of the song plus the tail, as
// one rounding of seconds times the rate (the render verb's length).
int64_t pass_end_frames(const SongPlayer& p, int32_t start_ms) {
    const double song_seconds = std::max<int64_t>(0, int64_t{p.length_ms} - start_ms) / 1000.0;
    const double total_seconds = song_seconds + p.tail_ms / 1000.0;
    return static_cast<int64_t>(std::llround(total_seconds * p.sample_rate));
}

// Frames the current pass has from where it began: from a millisecond as
// above; from a frame of the output, up to where a pass from 0 ends.
int64_t current_pass_end_frames(const SongPlayer& p) {
    if (p.pass_start_frame < 0) return pass_end_frames(p, p.pass_start_ms);
    return std::max<int64_t>(0, pass_end_frames(p, 0) - p.pass_start_frame);
}

// A pass that begins at a millisecond of the song, or (start_frame >= 0)
// at a frame of the output.
void begin_pass(SongPlayer& p, int32_t start_ms, int64_t start_frame = -1) {
    p.pass_start_ms = start_ms;
    p.pass_start_frame = start_frame;
    p.pass_frames = 0;
    p.pass_end_frames = current_pass_end_frames(p);
    p.silent_frames = 0;
}

// A song that ends where it starts has no passes to repeat: it would start
// them forever without rendering a frame.
bool passes_left(const SongPlayer& p) { return p.repeat != 0 && p.length_frames > 0.0; }

// Frames the song may still render before it is over; unbounded while more
// passes are to come.
int64_t frames_to_end(const SongPlayer& p) {
    if (passes_left(p)) return INT64_MAX;
    return std::max<int64_t>(0, p.pass_end_frames - p.pass_frames);
}

// The next pass starts from the song's first tick at once; the synthesizer
// keeps sounding, so the song's end flows into its start.
void start_next_pass(SongPlayer& p) {
    if (p.repeat > 0) --p.repeat;
    player_rewind(p);
    p.seq.play_state = kPlaying;
    p.frames_to_tick = 0;
    p.frame_remainder = 0;
    p.position_frames = 0;
    ++p.passes_done;
    begin_pass(p, 0);
}

int64_t silent_limit_frames(const SongPlayer& p) { return int64_t{p.sample_rate} * kSilentTailMs / 1000; }

// The silence cut ends the song: its last pass has passed its last event
// and the output has stayed silent for kSilentTailMs.
bool silence_cut_reached(const SongPlayer& p) {
    return p.cut_silent_tail && p.seq.play_state == kEnded && !passes_left(p) &&
           p.silent_frames >= silent_limit_frames(p);
}

bool over_locked(const SongPlayer& p) {
    if (p.is_open == 0) return false;
    if (p.seq.play_state == kStopped) return true;
    if (passes_left(p)) return false;
    if (p.pass_frames >= p.pass_end_frames) return true;
    return silence_cut_reached(p);
}

// Makes the polled values visible to the display; the caller holds the lock.
void publish(SongPlayer& p) {
    PlayerStatus& st = p.status;
    st.is_open.store(p.is_open, std::memory_order_relaxed);
    st.play_state.store(p.seq.play_state, std::memory_order_relaxed);
    st.position_frames.store(p.position_frames, std::memory_order_relaxed);
    for (int c = 0; c < 16; ++c) {
        float l, r;
        synth_get_channel_vu(*p.synth, c, &l, &r);
        st.channel_vu[c][0].store(l, std::memory_order_relaxed);
        st.channel_vu[c][1].store(r, std::memory_order_relaxed);
    }
}

// Stops at once; the caller holds the lock (or is the render callback).
void stop_locked(SongPlayer& p) {
    if (p.is_open == 0) return;
    p.seq.play_state = kStopped;
}

// Closes the song; the caller holds the lock. Returns the output to close
// once the lock is released.
PlayerOutput* close_locked(SongPlayer& p) {
    if (p.is_open == 0) return nullptr;
    if (p.seq.play_state != kStopped) stop_locked(p);
    p.is_open = 0;
    return p.output;
}

// One step of the sequencer from the controller's side: tick, then the
// frames to the next tick (0 once the song has ended). false on a timing
// fault.
bool tick_and_measure(SongPlayer& p) {
    player_tick(p);
    if (p.seq.play_state != kPlaying) {
        p.frames_to_tick = 0;
        return true;
    }
    return player_frames_until_next(p.seq.next_time, p.seq.current_time, p.seq.tempo_factor, p.module.tick_divisor,
                                    p.sample_rate, p.frame_remainder, p.frames_to_tick);
}

size_t stream_capacity(const SongModule& m) {
    size_t notes = 0;
    for (const ChannelTracks& t : m.channels) notes += static_cast<size_t>(t.note_count);
    // A note whose number has the top bit set repeats its status: 3 bytes.
    return 1 + 16 * 21 + 3 * notes;
}

LoadResult load_sequence(SongPlayer& p) {
    p.is_open = 0;
    p.sample_rate = p.rate_setting;
    p.load_reason.clear();
    const LoadResult r = player_open(p.module, p.image.data(), p.image.size(), &p.load_reason);
    if (r != LoadResult::loaded) return r;
    patch_table_decode(p.patches, p.module.patch_map);
    p.seq.stream.assign(stream_capacity(p.module), 0);
    player_reset(p);
    synth_set_vu_mode(*p.synth, 1);

    double acc = 0.0;
    p.seq.play_state = kPlaying;
    p.frames_to_tick = 0;
    p.frame_remainder = 0;
    while (p.seq.play_state == kPlaying) {
        if (!tick_and_measure(p)) {
            p.seq.play_state = kStopped;
            p.load_reason = "timing fault: the gap between two ticks does not fit the frame counter";
            return LoadResult::load_fault;
        }
        acc += p.frames_to_tick;
    }
    p.length_ms = nearest(acc * 1000.0 / p.sample_rate);
    p.length_frames = acc;
    p.seq.play_state = kStopped;
    p.frames_to_tick = 0;
    p.frame_remainder = 0;
    p.is_open = 1;
    return LoadResult::loaded;
}

}  // namespace

void SongPlayerDelete::operator()(SongPlayer* p) const noexcept { delete p; }

PlayerPtr player_create() {
    PlayerPtr p(new SongPlayer);
    p->synth = std::make_unique<SynthInstance>();
    p->synth->counter = counter_free_running();
    return p;
}

PlayerPtr player_create_seeded(uint32_t seed) {
    auto p = player_create();
    p->synth->counter = counter_seeded(seed);
    return p;
}

void player_set_output(SongPlayer& p, PlayerOutput* output) { p.output = output; }

bool player_set_rate(SongPlayer& p, int32_t rate) {
    if (rate < kMinSampleRate || rate > kMaxSampleRate) return false;
    p.rate_setting = rate;
    return true;
}

int32_t player_rate(const SongPlayer& p) { return p.rate_setting; }

const std::string& player_load_reason(const SongPlayer& p) { return p.load_reason; }

int player_older_module_version(const uint8_t* image, size_t size) {
    const int detected = detect_module_version(image, size);
    return detected > 0 ? kCurrentBankVersion - detected : -1;
}

void player_set_load_reason(SongPlayer& p, std::string reason) { p.load_reason = std::move(reason); }

const std::vector<uint8_t>& player_image(const SongPlayer& p) { return p.image; }

LoadResult player_load_image(SongPlayer& p, std::vector<uint8_t> image) {
    PlayerOutput* to_close;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        to_close = close_locked(p);
        publish(p);
    }
    if (to_close) to_close->close();

    LoadResult r;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.image = std::move(image);
        if (p.image.empty()) {
            p.load_reason = "the file is empty";
            return LoadResult::not_loaded;
        }
        r = load_sequence(p);
        publish(p);
    }
    if (r == LoadResult::loaded && p.output) p.output->open(player_render, &p);
    return r;
}

LoadResult player_load_file(SongPlayer& p, const std::string& path) {
    if (path.empty()) {
        p.load_reason = "no file name";
        return LoadResult::not_loaded;
    }
    std::vector<uint8_t> image;
    std::string why;
    if (io::read_named_file(path, io::kMaxSongFileSize, image, why) != io::ReadStatus::ok) {
        // Closing the current song is part of every load, even a failed one.
        player_load_image(p, {});
        p.load_reason = why;
        return LoadResult::not_loaded;
    }
    return player_load_image(p, std::move(image));
}

namespace {

// Resets the song and fast-forwards its sequencer to target frames from its
// start (events reach the synthesizer, no frames are rendered); the next
// render continues from there. The caller holds the lock and begins the
// pass.
void play_locked(SongPlayer& p, double target) {
    stop_locked(p);
    player_reset(p);
    p.is_open = 0;
    double acc = 0.0;
    p.seq.play_state = kPlaying;
    p.frames_to_tick = 0;
    p.frame_remainder = 0;
    while (target > acc + p.frames_to_tick && p.seq.play_state == kPlaying) {
        acc += p.frames_to_tick;
        // The length scan went through every gap, so no timing fault is left.
        tick_and_measure(p);
    }
    p.position_frames = nearest_frame(acc);
    const int64_t before = p.frames_to_tick;
    p.frames_to_tick = nearest_frame(static_cast<double>(p.frames_to_tick) - (target - acc));
    // Where the next frame lies: the last tick passed, and as much of the
    // gap to the next as the fast-forward left behind.
    p.timeline_frames = p.position_frames + (p.seq.play_state == kPlaying ? before - p.frames_to_tick : 0);
    p.passes_done = 0;
    p.fade_volume = 1.0f;
    p.fade_step = 0.0f;
    p.is_open = 1;
}

}  // namespace

void player_play(SongPlayer& p, int32_t ms) {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.is_open == 0 || p.sample_rate == 0) return;
    play_locked(p, static_cast<double>(ms) * p.sample_rate / 1000.0);
    begin_pass(p, ms);
    publish(p);
}

void player_stop(SongPlayer& p, int32_t fade_ms) {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.is_open == 0) return;
    if (fade_ms <= 0) {
        stop_locked(p);
        publish(p);
        return;
    }
    // In floating point: milliseconds times the rate overflows 32 bits for
    // long fades.
    const float frames = static_cast<float>(static_cast<double>(fade_ms) * p.sample_rate * 1.0 / 1000.0);
    p.fade_step = p.fade_volume / frames;
}

void player_close(SongPlayer& p) {
    PlayerOutput* to_close;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        to_close = close_locked(p);
        publish(p);
    }
    if (to_close) to_close->close();
}

bool player_is_open(const SongPlayer& p) { return p.status.is_open.load(std::memory_order_relaxed) == 1; }

bool player_has_ended(const SongPlayer& p) {
    return p.status.is_open.load(std::memory_order_relaxed) == 1 &&
           p.status.play_state.load(std::memory_order_relaxed) == kEnded;
}

bool player_is_playing(const SongPlayer& p) {
    return p.status.is_open.load(std::memory_order_relaxed) == 1 &&
           p.status.play_state.load(std::memory_order_relaxed) == kPlaying;
}

int32_t player_position_ms(const SongPlayer& p) {
    // sample_rate changes only in a load, on the caller's own thread.
    if (p.sample_rate == 0) return 0;
    return nearest(p.status.position_frames.load(std::memory_order_relaxed) * 1.0 / p.sample_rate * 1000.0);
}

int32_t player_length_ms(const SongPlayer& p) { return p.length_ms; }

void player_set_volume(SongPlayer& p, float volume) {
    if (p.output) p.output->set_volume(volume);
}

void player_get_channel_vu(const SongPlayer& p, int channel, float* left, float* right) {
    *left = p.status.channel_vu[channel][0].load(std::memory_order_relaxed);
    *right = p.status.channel_vu[channel][1].load(std::memory_order_relaxed);
}

void player_get_main_vu(const SongPlayer& p, float* left, float* right) {
    for (int c = 0; c < 16; ++c) {
        float l, r;
        player_get_channel_vu(p, c, &l, &r);
        *left += l;
        *right += r;
    }
    *left /= 15.0f;
    *right /= 15.0f;
}

namespace {

// Adds n frames just rendered to the silent run; returns the frames the
// song keeps of them: all, unless (with may_end) the silence cut ends the
// song within them, after the frame that completes the run.
int32_t count_silent_run(SongPlayer& p, const float* frames, int32_t n, bool may_end) {
    const int64_t limit = silent_limit_frames(p);
    int64_t silent = p.silent_frames;
    int32_t kept = n;
    for (int32_t i = 0; i < n; ++i) {
        const bool quiet = std::fabs(frames[2 * i]) < kSilenceLevel && std::fabs(frames[2 * i + 1]) < kSilenceLevel;
        silent = quiet ? silent + 1 : 0;
        if (may_end && silent >= limit && !passes_left(p)) {
            kept = i + 1;
            break;
        }
    }
    p.silent_frames = silent;
    return kept;
}

// Renders up to frames, ticking the sequencer at its frames and starting the
// next pass at the song's end; with stop_at_end it stops where the song is
// over. Returns the frames written. The caller holds the lock.
int32_t render_locked(SongPlayer& p, float* buffer, int32_t frames, bool stop_at_end) {
    // Offline, the silence cut ends the output at the frame that completes
    // the silent run; live, the run is counted over each whole request.
    const bool count_silence = stop_at_end && p.cut_silent_tail;
    int32_t done = 0;
    if (p.is_open == 1 && p.seq.play_state != kStopped) {
        while (done < frames) {
            if (p.seq.play_state == kEnded && passes_left(p)) start_next_pass(p);
            int32_t n = frames - done;
            if (stop_at_end) {
                const int64_t left = frames_to_end(p);
                if (left < n) n = static_cast<int32_t>(left);
                if (n == 0 || (count_silence && silence_cut_reached(p))) break;
            }
            if (p.seq.play_state != kPlaying) {
                synth_render(*p.synth, buffer + 2 * done, n);
                if (count_silence) n = count_silent_run(p, buffer + 2 * done, n, true);
                advance_position(p, n);
                done += n;
                continue;
            }
            if (p.frames_to_tick > 0) {
                if (p.frames_to_tick < n) n = static_cast<int32_t>(p.frames_to_tick);
                synth_render(*p.synth, buffer + 2 * done, n);
                if (count_silence) count_silent_run(p, buffer + 2 * done, n, false);
                p.frames_to_tick -= n;
                advance_position(p, n);
                done += n;
            }
            if (p.frames_to_tick <= 0) {
                player_tick(p);
                if (p.seq.play_state == kPlaying) {
                    player_frames_until_next(p.seq.next_time, p.seq.current_time, p.seq.tempo_factor,
                                             p.module.tick_divisor, p.sample_rate, p.frame_remainder,
                                             p.frames_to_tick);
                } else {
                    p.frames_to_tick = -1;
                }
            }
        }
    } else if (!stop_at_end) {
        std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
        done = frames;
    }

    if (p.fade_step > 0.0f) {
        for (int32_t i = 0; i < done; ++i) {
            buffer[2 * i] *= p.fade_volume;
            buffer[2 * i + 1] *= p.fade_volume;
            p.fade_volume -= p.fade_step;
            if (p.fade_volume < 0.0f) p.fade_volume = 0.0f;
        }
        if (p.fade_volume <= 0.0f) stop_locked(p);
    }
    if (p.cut_silent_tail && !count_silence) count_silent_run(p, buffer, done, false);
    publish(p);
    return done;
}

}  // namespace

void player_render(void* userdata, float* buffer, int32_t frames) {
    if (buffer == nullptr || userdata == nullptr || frames <= 0) return;
    SongPlayer& p = *static_cast<SongPlayer*>(userdata);
    std::lock_guard<std::mutex> guard(p.lock);
    render_locked(p, buffer, frames, false);
}

int32_t player_render_to_end(SongPlayer& p, float* buffer, int32_t frames) {
    if (buffer == nullptr || frames <= 0) return 0;
    std::lock_guard<std::mutex> guard(p.lock);
    return render_locked(p, buffer, frames, true);
}

void player_set_tail_ms(SongPlayer& p, int32_t ms) {
    std::lock_guard<std::mutex> guard(p.lock);
    p.tail_ms = std::max(0, ms);
    if (p.is_open == 1) p.pass_end_frames = current_pass_end_frames(p);
}

int32_t player_tail_ms(const SongPlayer& p) { return p.tail_ms; }

void player_set_silent_tail_cut(SongPlayer& p, bool on) {
    std::lock_guard<std::mutex> guard(p.lock);
    p.cut_silent_tail = on;
    p.silent_frames = 0;
}

void player_set_repeat(SongPlayer& p, int32_t count) {
    std::lock_guard<std::mutex> guard(p.lock);
    p.repeat = count < 0 ? -1 : count;
}

int32_t player_repeat(const SongPlayer& p) { return p.repeat; }

bool player_song_over(const SongPlayer& p) {
    std::lock_guard<std::mutex> guard(p.lock);
    return over_locked(p);
}

namespace {

// The passes still to come, counted again from the timeline's start: the
// passes begun since then and those after the current one.
int32_t timeline_repeat(const SongPlayer& p) {
    if (p.repeat < 0) return -1;
    const int64_t total = int64_t{p.passes_done} + p.repeat;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// The frames of a pass from 0 up to the song's end: a repeat starts there.
int64_t song_pass_frames(const SongPlayer& p) { return static_cast<int64_t>(p.length_frames); }

constexpr int32_t kDiscardBlock = 4096;

}  // namespace

int64_t player_duration_frames(const SongPlayer& p) {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.is_open == 0) return 0;
    const int64_t last = pass_end_frames(p, 0);
    const int64_t pass = song_pass_frames(p);
    if (pass <= 0) return last;   // nothing to repeat
    const int32_t repeat = timeline_repeat(p);
    if (repeat < 0) return -1;
    int64_t passes;
    if (__builtin_mul_overflow(int64_t{repeat}, pass, &passes) || __builtin_add_overflow(passes, last, &passes))
        return INT64_MAX;
    return passes;
}

int64_t player_tell_frames(const SongPlayer& p) {
    std::lock_guard<std::mutex> guard(p.lock);
    return p.is_open == 1 ? p.timeline_frames : 0;
}

bool player_seek_frames(SongPlayer& p, int64_t frame) {
    if (frame < 0) return false;
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.is_open == 0 || p.sample_rate == 0) return false;
    p.repeat = timeline_repeat(p);
    if (frame < song_pass_frames(p)) {
        play_locked(p, static_cast<double>(frame));
        begin_pass(p, 0, p.timeline_frames);
        publish(p);
        return true;
    }
    // Later passes begin with what the earlier ones left sounding, and the
    // tail is what the whole song leaves: only rendering from the start
    // reaches them as they sound.
    play_locked(p, 0.0);
    begin_pass(p, 0);
    std::vector<float> scratch(2 * kDiscardBlock);
    while (p.timeline_frames < frame) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(frame - p.timeline_frames, kDiscardBlock));
        if (render_locked(p, scratch.data(), n, true) < n) break;
    }
    return true;
}

bool player_seek_time_ms(SongPlayer& p, int64_t ms) {
    if (ms < 0) return false;
    int64_t frame;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.is_open == 0 || p.sample_rate == 0) return false;
        // Far beyond any song: held where the arithmetic stays exact enough.
        constexpr double kFarFrames = 4.0e18;
        const double target = std::min(static_cast<double>(ms) * p.sample_rate / 1000.0, kFarFrames);
        if (target < static_cast<double>(song_pass_frames(p))) {
            // Within the first pass: the millisecond seek of player_play.
            p.repeat = timeline_repeat(p);
            play_locked(p, target);
            begin_pass(p, static_cast<int32_t>(ms));
            publish(p);
            return true;
        }
        frame = std::llround(target);
    }
    return player_seek_frames(p, frame);
}

void player_set_channel_mute(SongPlayer& p, int channel, bool muted) {
    if (channel < 0 || channel >= 16) return;
    std::lock_guard<std::mutex> guard(p.lock);
    const uint32_t bit = 1u << channel;
    p.muted_channels = muted ? p.muted_channels | bit : p.muted_channels & ~bit;
}

bool player_channel_muted(const SongPlayer& p, int channel) {
    return channel >= 0 && channel < 16 && (p.muted_channels >> channel & 1u) != 0;
}

bool player_set_threads(SongPlayer& p, int32_t threads) {
    std::lock_guard<std::mutex> guard(p.lock);
    threads = std::max(1, threads);
    if (threads == p.threads) return true;
    if (threads > kMaxThreads) return false;
    std::unique_ptr<WorkerPool> pool;
    if (threads > 1) {
        try {
            pool = std::make_unique<WorkerPool>(threads);
        } catch (...) {
            return false;
        }
    }
    p.threads = threads;
    synth_set_workers(*p.synth, nullptr);
    p.workers = std::move(pool);
    synth_set_workers(*p.synth, p.workers.get());
    return true;
}

int32_t player_threads(const SongPlayer& p) { return p.threads; }

namespace {

// A release is a note event of velocity 0; velocities are stored as
// differences to the previous one, from 0.
int32_t struck_notes(const ChannelTracks& t) {
    const TrackPlanes planes(t.notes, t.note_count);
    constexpr int kVelocityPlane = 1;
    uint8_t velocity = 0;
    int32_t struck = 0;
    for (int32_t i = 0; i < planes.count(); ++i) {
        velocity = static_cast<uint8_t>(velocity + planes.stored(kVelocityPlane, i));
        struck += velocity != 0;
    }
    return struck;
}

}  // namespace

bool player_song_facts(const SongPlayer& p, SongFacts& f) {
    f = SongFacts{};
    if (p.is_open == 0) return false;
    const SongModule& m = p.module;
    f.length_ms = p.length_ms;
    f.time_division = m.time_division;
    f.max_time = m.max_time;
    f.tempo_events = m.global_count;
    f.patch_count = static_cast<int32_t>(p.patches.entries);
    for (int c = 0; c < 16; ++c) {
        const ChannelTracks& t = m.channels[c];
        SongChannelFacts& cf = f.channels[c];
        // A channel without notes has no other tracks in the file.
        if (t.note_count <= 0) continue;
        cf.notes = t.note_count;
        cf.struck = struck_notes(t);
        f.struck_notes += cf.struck;
        cf.programs = t.program_count;
        cf.bends = t.bend_count;
        for (int k = 0; k < kControllerTracks; ++k) cf.controllers += t.controller_count[k];
        ++f.channels_used;
        f.note_count += t.note_count;
    }
    for (int k = 0; k < kSongTextSlots; ++k) f.text_count += m.speech_texts[k] != nullptr;
    return true;
}

const char* player_song_text(const SongPlayer& p, int index) {
    if (p.is_open == 0 || index < 0 || index >= kSongTextSlots) return nullptr;
    return p.module.speech_texts[index];
}

}  // namespace zpm
