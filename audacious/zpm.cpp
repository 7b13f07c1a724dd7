// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The ZPM input plugin of Audacious 4: plays ZPM song modules through
// libzpm. It renders interleaved stereo floats at 44100 Hz exactly as
// zpm_song_render_f32 gives them; the song's length and every seek are the
// library's, so the plugin keeps no song policy of its own.
#include <libaudcore/i18n.h>
#include <libaudcore/plugin.h>
#include <libaudcore/runtime.h>

#include <zpm/zpm.h>

#include <cstdint>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr uint32_t kSeed = 0;
// About 23 ms a write: seeks and stops are answered that quickly.
constexpr size_t kChunkFrames = 1024;
constexpr size_t kReasonBytes = 256;
// Songs are tens of KiB; the limit keeps a huge file out of memory.
constexpr int64_t kMaxFileBytes = int64_t(64) << 20;
constexpr const char* kCodec = "ZPM song module";

// The song of a file, closed when it goes out of scope.
class Song {
public:
    // A file that does not load leaves the library's reason in the log.
    Song(const char* filename, VFSFile& file) {
        if (const char* why = load(file); why != nullptr)
            AUDERR("%s: cannot play this ZPM song: %s\n", filename, why);
    }
    ~Song() { zpm_song_close(song_); }
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    zpm_song* get() const { return song_; }
    explicit operator bool() const { return song_ != nullptr; }

    // The whole output in milliseconds, as the library counts it; -1 when
    // it never ends.
    int64_t duration_ms() const { return zpm_song_duration_ms(song_); }

private:
    // nullptr, or why the song is not there.
    const char* load(VFSFile& file) {
        if (file.fsize() > kMaxFileBytes)
            return "the file is larger than 64 MiB";
        const Index<char> bytes = file.read_all();
        if (bytes.len() == 0)
            return "the file is empty or cannot be read";
        int status = ZPM_OK;
        song_ = zpm_song_open_memory_ex(bytes.begin(), size_t(bytes.len()), kRate, kSeed, ZPM_OPEN_CONVERT_OLDER,
                                        &status, reason_, sizeof reason_);
        if (song_ != nullptr)
            return nullptr;
        return reason_[0] != '\0' ? reason_ : zpm_status_text(status);
    }

    zpm_song* song_ = nullptr;
    char reason_[kReasonBytes] = "";
};

}  // namespace

class ZpmPlugin : public InputPlugin {
public:
    static constexpr PluginInfo info = {N_("ZPM Song Player"), nullptr,
                                        N_("Plays ZPM song modules with libzpm's synthesizer."), nullptr, 0};
    static constexpr const char* exts[] = {"zpm", nullptr};
    static constexpr const char* mimes[] = {"audio/x-zpm", nullptr};

    constexpr ZpmPlugin() : InputPlugin(info, InputInfo().with_exts(exts).with_mimes(mimes)) {}

    bool is_our_file(const char* filename, VFSFile& file) override;
    bool read_tag(const char* filename, VFSFile& file, Tuple& tuple, Index<char>* image) override;
    bool play(const char* filename, VFSFile& file) override;
};

__attribute__((visibility("default"))) ZpmPlugin aud_plugin_instance;

bool ZpmPlugin::is_our_file(const char*, VFSFile& file) {
    char head[ZPM_PROBE_BYTES];
    if (file.fread(head, 1, sizeof head) != int64_t(sizeof head))
        return false;
    const int64_t size = file.fsize();
    return zpm_probe(head, sizeof head, size > 0 ? uint64_t(size) : 0) != 0;
}

bool ZpmPlugin::read_tag(const char* filename, VFSFile& file, Tuple& tuple, Index<char>*) {
    const Song song(filename, file);
    if (!song)
        return false;
    if (const String base = tuple.get_str(Tuple::Basename); base && base[0] != '\0')
        tuple.set_str(Tuple::Title, base);
    if (const int64_t ms = song.duration_ms(); ms >= 0 && ms <= INT32_MAX)
        tuple.set_int(Tuple::Length, int(ms));
    tuple.set_format(kCodec, kChannels, kRate, 0);
    tuple.set_int(Tuple::Channels, kChannels);
    return true;
}

bool ZpmPlugin::play(const char* filename, VFSFile& file) {
    const Song song(filename, file);
    if (!song)
        return false;
    open_audio(FMT_FLOAT, kRate, kChannels);
    float buffer[kChannels * kChunkFrames];
    while (!check_stop()) {
        if (const int ms = check_seek(); ms >= 0)
            zpm_song_seek_time_ms(song.get(), ms);
        const size_t frames = zpm_song_render_f32(song.get(), buffer, kChunkFrames);
        if (frames == 0)
            break;
        write_audio(buffer, int(frames * kChannels * sizeof(float)));
    }
    return true;
}
