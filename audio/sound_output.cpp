// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The sound output on ALSA: device set-up, the refill thread and the
// float-to-16-bit conversion.
#include "audio/sound_output.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/pcm16.h"

namespace zpm {

struct SoundStream {
    snd_config_t* config = nullptr;   // the private configuration, if any
    snd_pcm_t* pcm = nullptr;
    SoundCallback callback = nullptr;
    void* userdata = nullptr;
    std::atomic<float> volume_factor{kFullScale};
    std::atomic<bool> exit{false};       // set by sound_close
    std::thread thread;
    // The wake event: auto-reset, waited on with a time-out.
    std::mutex wake_mutex;
    std::condition_variable wake_cv;
    bool wake = false;
    bool finished = false;               // the thread has left its loop
    // Held by the thread for each refill.
    std::mutex lock;
    int32_t refill_limit = kMaxRefillFrames;  // ring size the device granted, less a grain
    int64_t frames_written = 0;          // frames handed to the device, the first silence included
    int32_t last_position = -kRingBytes;
    std::vector<float> floats;           // the callback's target, 16384 stereo frames
    std::vector<int16_t> samples;        // the converted refill

    SoundStream() = default;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;
    ~SoundStream();   // closes the device and the configuration, if they exist
};

namespace {

// Device periods: how often the device side wakes, a card with its
// interrupt, a sound server (through ALSA's plugin for it) with its request
// for more audio. The refill thread never waits on the device: it wakes on
// its own every 21 ms and asks how much was played. Short periods therefore
// buy nothing but wake-ups in the server, the plugin and the kernel (256
// frames made 172 a second, costing live playback two to three times what
// rendering the song and playing the file cost); a quarter of the ring
// (93 ms, 11 a second) leaves three periods queued while one is refilled.
constexpr snd_pcm_uframes_t kPeriodFrames = kRingFrames / 4;
// How often a refill retries after the device lost its buffer (an xrun or a
// suspend) before it gives up until the next wake-up.
constexpr int kRecoverAttempts = 3;

std::string alsa_reason(const std::string& what, const std::string& device, int err) {
    return what + " \"" + device + "\": " + snd_strerror(err);
}

// The configuration text becomes a private configuration tree; the system's
// files are not read for it.
int load_config(const std::string& text, snd_config_t** config) {
    snd_input_t* in = nullptr;
    int err = snd_input_buffer_open(&in, text.data(), static_cast<ssize_t>(text.size()));
    if (err < 0) return err;
    err = snd_config_top(config);
    if (err >= 0) err = snd_config_load(*config, in);
    snd_input_close(in);
    return err;
}

// 44100 Hz, 16-bit stereo, interleaved, a ring of 16384 frames. A device
// that cannot hold that many frames plays with the ring it has.
int set_hardware(snd_pcm_t* pcm, snd_pcm_uframes_t* ring) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0) return err;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return err;
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0) return err;
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, kSoundChannels)) < 0) return err;
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, kSoundRate, 0)) < 0) return err;
    snd_pcm_uframes_t period = kPeriodFrames;
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0) return err;
    // Cards that can leave out the interrupt at each period's end do so: the
    // thread's own timer paces the refills, and the position is read on demand.
    if (snd_pcm_hw_params_can_disable_period_wakeup(hw)) snd_pcm_hw_params_set_period_wakeup(pcm, hw, 0);
    *ring = kRingFrames;
    if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, ring)) < 0) return err;
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) return err;
    return snd_pcm_hw_params_get_buffer_size(hw, ring);
}

// The stream starts with the first frames written (the ring of silence at
// open, the first refill after a recovery) and runs until the ring empties.
int set_software(snd_pcm_t* pcm) {
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    int err = snd_pcm_sw_params_current(pcm, sw);
    if (err < 0) return err;
    if ((err = snd_pcm_sw_params_set_start_threshold(pcm, sw, 1)) < 0) return err;
    if ((err = snd_pcm_sw_params_set_avail_min(pcm, sw, kRefillGrainFrames)) < 0) return err;
    return snd_pcm_sw_params(pcm, sw);
}

// Writes the converted refill; a lost buffer is recovered and the write
// retried. Frames the device does not take are dropped.
void write_refill(SoundStream& st, int32_t frames) {
    const int16_t* at = st.samples.data();
    int32_t left = frames;
    for (int attempt = 0; left > 0 && attempt < kRecoverAttempts; ++attempt) {
        const snd_pcm_sframes_t n = snd_pcm_writei(st.pcm, at, static_cast<snd_pcm_uframes_t>(left));
        if (n == -EAGAIN) return;
        if (n < 0) {
            if (snd_pcm_recover(st.pcm, static_cast<int>(n), 1) < 0) return;
            continue;
        }
        at += n * kSoundChannels;
        left -= static_cast<int32_t>(n);
        st.frames_written += n;
    }
}

// One refill under the lock: exactly what the device consumed since the last
// one, in whole grains.
void refill(SoundStream& st) {
    for (int attempt = 0; attempt < kRecoverAttempts; ++attempt) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(st.pcm);
        if (avail < 0) {
            // An xrun or a suspend: the queued audio is gone, as with a lost
            // buffer. Recover and refill the emptied ring at once.
            if (snd_pcm_recover(st.pcm, static_cast<int>(avail), 1) < 0) return;
            continue;
        }
        const int32_t frames =
            static_cast<int32_t>(std::min<snd_pcm_sframes_t>(avail, st.refill_limit)) & ~(kRefillGrainFrames - 1);
        if (frames <= 0) return;
        st.callback(st.userdata, st.floats.data(), frames);
        sound_convert(st.floats.data(), st.samples.data(), frames * kSoundChannels,
                      st.volume_factor.load(std::memory_order_relaxed));
        write_refill(st, frames);
        return;
    }
}

// The highest scheduling the system grants: real-time first (the full range
// when the process may, else up to its real-time limit), otherwise the
// thread stays where it is.
void raise_priority() {
    const int highest = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = highest;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0) {
        param.sched_priority = std::min<int>(highest, static_cast<int>(limit.rlim_cur));
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
}

void output_thread(std::shared_ptr<SoundStream> st, bool realtime) {
    if (realtime) raise_priority();
    const auto interval = std::chrono::milliseconds(kWakeIntervalMs);
    while (!st->exit.load()) {
        {
            std::unique_lock<std::mutex> wait(st->wake_mutex);
            st->wake_cv.wait_for(wait, interval, [&] { return st->wake || st->exit.load(); });
            st->wake = false;
        }
        std::lock_guard<std::mutex> guard(st->lock);
        // Checked under the lock: once sound_close has set the flag, the
        // callback is never called again, even if the close gave up waiting.
        if (st->exit.load()) break;
        refill(*st);
    }
    {
        std::lock_guard<std::mutex> wait(st->wake_mutex);
        st->finished = true;
    }
    st->wake_cv.notify_all();
}

}  // namespace

SoundStream::~SoundStream() {
    if (pcm) snd_pcm_close(pcm);
    if (config) snd_config_delete(config);
}

bool sound_open(SoundOutput& s, SoundCallback callback, void* userdata, const SoundDevice& device) {
    sound_close(s);
    s.error.clear();
    auto st = std::make_shared<SoundStream>();
    st->callback = callback;
    st->userdata = userdata;

    int err = 0;
    if (!device.config.empty()) {
        err = load_config(device.config, &st->config);
        if (err < 0) {
            s.error = alsa_reason("cannot read the configuration for", device.name, err);
            return false;
        }
        err = snd_pcm_open_lconf(&st->pcm, device.name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK,
                                 st->config);
    } else {
        // Non-blocking: a busy device fails at once instead of hanging.
        err = snd_pcm_open(&st->pcm, device.name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    }
    if (err < 0) {
        st->pcm = nullptr;
        s.error = alsa_reason("cannot open the sound device", device.name, err);
        return false;
    }
    snd_pcm_uframes_t ring = 0;
    if ((err = set_hardware(st->pcm, &ring)) < 0) {
        s.error = alsa_reason("44100 Hz 16-bit stereo is not available on", device.name, err);
        return false;
    }
    if ((err = set_software(st->pcm)) < 0) {
        s.error = alsa_reason("cannot set up", device.name, err);
        return false;
    }
    const int32_t ring_frames = static_cast<int32_t>(std::min<snd_pcm_uframes_t>(ring, kRingFrames));
    st->refill_limit = std::max(kRefillGrainFrames, ring_frames - kRefillGrainFrames);
    st->floats.assign(static_cast<size_t>(kRingFrames) * kSoundChannels, 0.0f);
    st->samples.assign(static_cast<size_t>(kRingFrames) * kSoundChannels, 0);

    // The ring of silence; writing it starts playback.
    const snd_pcm_sframes_t n = snd_pcm_writei(st->pcm, st->samples.data(), static_cast<snd_pcm_uframes_t>(ring_frames));
    if (n < 0) {
        s.error = alsa_reason("cannot start", device.name, static_cast<int>(n));
        return false;
    }
    st->frames_written = n;
    st->last_position = -kRingBytes;
    st->volume_factor.store(kFullScale);
    try {
        st->thread = std::thread(output_thread, st, device.realtime);
    } catch (const std::system_error& e) {
        s.error = "cannot start the sound thread for \"" + device.name + "\": " + e.what();
        return false;
    }
    s.stream = std::move(st);
    return true;
}

void sound_close(SoundOutput& s) {
    std::shared_ptr<SoundStream> st = std::move(s.stream);
    s.stream.reset();
    if (!st) return;
    st->exit.store(true);
    if (st->thread.joinable()) {
        bool ended;
        {
            std::unique_lock<std::mutex> wait(st->wake_mutex);
            st->wake = true;
            st->wake_cv.notify_all();
            ended = st->wake_cv.wait_for(wait, std::chrono::milliseconds(kCloseWaitMs),
                                         [&] { return st->finished; });
        }
        if (ended) {
            st->thread.join();
        } else {
            // The thread is stuck in the device. It still holds the stream and
            // releases it when it ends; it calls the callback no more.
            st->thread.detach();
        }
    }
}

void sound_set_volume(SoundOutput& s, float volume) {
    if (s.stream) s.stream->volume_factor.store(volume * kFullScale, std::memory_order_relaxed);
}

int32_t sound_get_position(SoundOutput& s) {
    SoundStream* st = s.stream.get();
    if (!st) return 0;
    std::lock_guard<std::mutex> guard(st->lock);
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(st->pcm, &delay) < 0) return st->last_position;
    const int64_t played = st->frames_written - std::clamp<int64_t>(delay, 0, st->frames_written);
    // Counted modulo 2^32 like a 32-bit byte counter.
    const auto result = static_cast<int32_t>(static_cast<uint32_t>((played - kRingFrames) * kSoundFrameBytes));
    // The device's delay can jump back after a recovery; the position does not.
    if (static_cast<int32_t>(static_cast<uint32_t>(result) - static_cast<uint32_t>(st->last_position)) > 0)
        st->last_position = result;
    return st->last_position;
}

void sound_lock(SoundOutput& s) {
    if (s.stream) s.stream->lock.lock();
}

void sound_unlock(SoundOutput& s) {
    if (s.stream) s.stream->lock.unlock();
}

void sound_kick(SoundOutput& s) {
    SoundStream* st = s.stream.get();
    if (!st) return;
    {
        std::lock_guard<std::mutex> wait(st->wake_mutex);
        st->wake = true;
    }
    st->wake_cv.notify_all();
}

void sound_convert(const float* in, int16_t* out, int32_t samples, float factor) {
    for (int32_t i = 0; i < samples; ++i) out[i] = to_pcm16(in[i], factor);
}

namespace {

// The output behind the back-end seam. Its position is the 32-bit byte
// counter of sound_get_position widened to 64 bits, so that long sessions
// do not wrap.
class AlsaBackend final : public AudioBackend {
public:
    explicit AlsaBackend(SoundDevice device) : device_(std::move(device)) {}
    ~AlsaBackend() override { sound_close(sound_); }
    AlsaBackend(const AlsaBackend&) = delete;
    AlsaBackend& operator=(const AlsaBackend&) = delete;

    bool open(SoundCallback callback, void* userdata) override {
        sound_close(sound_);
        played_bytes_ = -kRingBytes;
        last_position_ = static_cast<uint32_t>(-kRingBytes);
        return sound_open(sound_, callback, userdata, device_);
    }
    void close() override { sound_close(sound_); }
    bool is_open() const override { return sound_.stream != nullptr; }
    const std::string& error() const override { return sound_.error; }
    const std::string& device_name() const override { return device_.name; }
    void set_volume(float volume) override { sound_set_volume(sound_, volume); }
    void lock() override { sound_lock(sound_); }
    void unlock() override { sound_unlock(sound_); }
    void kick() override { sound_kick(sound_); }
    int64_t frames_played() override {
        if (!is_open()) return 0;
        const auto position = static_cast<uint32_t>(sound_get_position(sound_));
        played_bytes_ += static_cast<int64_t>(static_cast<uint32_t>(position - last_position_));
        last_position_ = position;
        return played_bytes_ > 0 ? played_bytes_ / kSoundFrameBytes : 0;
    }

private:
    SoundDevice device_;
    SoundOutput sound_;
    int64_t played_bytes_ = -kRingBytes;
    uint32_t last_position_ = static_cast<uint32_t>(-kRingBytes);
};

void no_alsa_messages(const char*, int, const char*, int, const char*, ...) {}

// The first line of an ALSA description (the rest names the card's ports).
std::string first_line(const char* text) {
    if (text == nullptr) return {};
    std::string s(text);
    const size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

}  // namespace

std::unique_ptr<AudioBackend> make_alsa_backend(const SoundDevice& device) {
    return std::make_unique<AlsaBackend>(device);
}

std::vector<SoundDeviceInfo> sound_list_devices() {
    std::vector<SoundDeviceInfo> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return devices;
    for (void** h = hints; *h != nullptr; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* desc = snd_device_name_get_hint(*h, "DESC");
        char* ioid = snd_device_name_get_hint(*h, "IOID");
        // Hints without a direction serve both; capture-only ones cannot play.
        const bool plays = ioid == nullptr || std::string(ioid) == "Output";
        if (name != nullptr && plays) devices.push_back({name, first_line(desc)});
        std::free(name);
        std::free(desc);
        std::free(ioid);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

void sound_quiet_library_messages() { snd_lib_error_set_handler(no_alsa_messages); }

}  // namespace zpm
