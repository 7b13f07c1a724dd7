#include "gst/zpm_typefind.h"

#include <zpm/zpm.h>

namespace {

constexpr int kHeaderBytes = 12;               // time division, last tick, tempo event count
constexpr int32_t kMaxTimeDivision = 0xFFFF;   // ticks per quarter note a song can plausibly use
constexpr int kTempoEventBytes = 10;
// Files up to this size are opened whole; real songs are tens of KiB.
constexpr guint64 kMaxProbeBytes = 4u << 20;
// Any supported rate will do: opening only checks the song.
constexpr int32_t kProbeRate = 44100;

int32_t read_i32(const guint8* p) {
    return static_cast<int32_t>(GST_READ_UINT32_LE(p));
}

// The three fields every song starts with, checked against each other and
// the file's length (0 when unknown).
bool header_is_sane(const guint8* h, guint64 length) {
    const int32_t time_division = read_i32(h);
    const int32_t max_time = read_i32(h + 4);
    const int32_t tempo_events = read_i32(h + 8);
    if (time_division <= 0 || time_division > kMaxTimeDivision || max_time < 0 || tempo_events < 0)
        return false;
    // Sixteen channel blocks of at least a note count each follow the tempo track.
    const guint64 minimum = kHeaderBytes + guint64(kTempoEventBytes) * guint64(tempo_events) + 16 * 4;
    return length == 0 || minimum <= length;
}

void zpm_type_find(GstTypeFind* tf, gpointer caps) {
    const guint8* header = gst_type_find_peek(tf, 0, kHeaderBytes);
    if (header == nullptr)
        return;
    const guint64 length = gst_type_find_get_length(tf);
    if (!header_is_sane(header, length))
        return;
    if (length > 0 && length <= kMaxProbeBytes) {
        if (const guint8* whole = gst_type_find_peek(tf, 0, static_cast<guint>(length))) {
            zpm_song* song = zpm_song_open_memory(whole, length, kProbeRate, 0, nullptr, nullptr, 0);
            const bool opens = song != nullptr;
            zpm_song_close(song);
            gst_type_find_suggest(tf, opens ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_POSSIBLE,
                                  static_cast<GstCaps*>(caps));
            return;
        }
    }
    // Only the start is at hand (a stream, or a very large file).
    gst_type_find_suggest(tf, GST_TYPE_FIND_LIKELY, static_cast<GstCaps*>(caps));
}

}  // namespace

gboolean zpm_typefind_register(GstPlugin* plugin) {
    // Marginal rank: the finder runs after those of formats with a magic
    // number, except for files named *.zpm, which GStreamer offers it first.
    GstCaps* caps = gst_caps_new_empty_simple("audio/x-zpm");
    const gboolean ok = gst_type_find_register(plugin, "audio/x-zpm", GST_RANK_MARGINAL, zpm_type_find, "zpm",
                                               caps, caps, reinterpret_cast<GDestroyNotify>(gst_caps_unref));
    return ok;
}
