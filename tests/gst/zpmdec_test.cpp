// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmdec and the ZPM type finder inside GStreamer. The plugin comes from the
// build folder (GST_PLUGIN_PATH) and the registry is the tests' own
// (GST_REGISTRY); the expected sound is always libzpm's own render.
#include <gst/app/gstappsink.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <zpm/zpm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "old_module.h"
#include "support/song_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kTailMs = 3000;
constexpr GstClockTime kWait = 60 * GST_SECOND;   // only reached when something hangs

// Reads ZPM_SOURCE_DIR; when it is unset, paths resolve against the current working directory.
fs::path source_dir() {
    const char* dir = std::getenv("ZPM_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

fs::path demo_path() { return source_dir() / "examples" / "demo.zpm"; }

// Reads the whole file as raw bytes in binary mode, so no line-ending translation alters the song.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A folder of this process's own for the songs under test, removed at exit.
struct ScratchDir {
    // The process id in the folder name keeps concurrent test processes from writing to each
    // other's scratch files.
    fs::path path = fs::path(testing::TempDir()) / ("zpmdec-test-" + std::to_string(getpid()));
    ~ScratchDir() {
        // The error_code overload of remove_all reports failure through this value instead of
        // throwing, so a failed removal cannot throw out of a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path scratch_file(const std::string& name, const Bytes& bytes) {
    // The function-local static is created on the first call and destroyed at program exit, so
    // every scratch file lives until the whole run ends.
    static ScratchDir dir;
    // This runs on every call and does nothing once the folder exists.
    fs::create_directories(dir.path);
    const fs::path path = dir.path / name;
    // The ofstream is a temporary, so it is closed and flushed at the end of this statement,
    // before the path is handed to a pipeline. Tests that reuse a name such as "short.zpm"
    // overwrite the file, each time with the same bytes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// One second of a note, then the tail: about four seconds of audio.
Bytes short_song() { return zpm::test::one_note_song(960, 64); }

// A module of an older version of the synthesizer's sound bank, which only
// opens converted.
Bytes older_song() {
    // Both programs of the module below use this same patch.
    const zpm::test::FullPatch patch{zpm::test::simple_patch().params, {{0, 96, 37}}};
    return zpm::test::old_module(zpm::test::OldModuleSpec(5, {patch, patch}).programs({0, 1}));
}

struct Format {
    const char* name;       // GStreamer's name of the sample format
    // Bytes per sample of one channel; frames are stereo, so a frame takes twice this many bytes.
    size_t sample_bytes;
};
constexpr Format kF32{"F32LE", 4};
constexpr Format kS16{"S16LE", 2};

struct RenderSpec {
    // The default spec is 32-bit floats at 44100 Hz, one pass, no seek and no frame limit; tests
    // pass {} for it.
    Format format = kF32;
    int32_t rate = 44100;
    uint32_t seed = 0;
    // Passed to zpm_song_set_repeat; the tests use 0 for a single pass, 2 for three passes and -1
    // for an endless repeat.
    int32_t loops = 0;
    // A start position in milliseconds; 0 leaves the song at its start, because only positive
    // values are passed to zpm_song_seek_ms.
    int32_t seek_ms = 0;
    size_t max_frames = SIZE_MAX;   // SIZE_MAX: until the library stops
};

// What libzpm itself renders, as raw bytes.
Bytes library_render(const Bytes& song, const RenderSpec& spec) {
    int status = 0;
    char reason[256];
    // ZPM_OPEN_CONVERT_OLDER lets modules of the older bank render here too, which the decodebin
    // test with an older module relies on.
    zpm_song* s = zpm_song_open_memory_ex(song.data(), song.size(), spec.rate, spec.seed, ZPM_OPEN_CONVERT_OLDER,
                                          &status, reason, sizeof reason);
    // This check is non-fatal. The empty result returned on failure is caught by callers that
    // ASSERT the expected render is not empty.
    EXPECT_NE(s, nullptr) << reason;
    if (s == nullptr) return {};
    zpm_song_set_repeat(s, spec.loops);
    if (spec.seek_ms > 0) zpm_song_seek_ms(s, spec.seek_ms);
    Bytes out;
    // This buffer holds 4096 stereo frames. For F32 that is 4096 * 2 * 4 = 32768 bytes.
    std::vector<uint8_t> block(4096 * 2 * spec.format.sample_bytes);
    for (size_t total = 0; total < spec.max_frames;) {
        // Asks for at most what is left under max_frames. For example, the demo case with 3 *
        // 44100 = 132300 frames takes 32 full blocks of 4096 (131072 frames), then a last block of
        // 1228.
        const size_t want = std::min<size_t>(4096, spec.max_frames - total);
        // The sample width picks the render call, so kS16 yields interleaved int16 and kF32 yields
        // interleaved float.
        const size_t n = spec.format.sample_bytes == 4
                             ? zpm_song_render_f32(s, reinterpret_cast<float*>(block.data()), want)
                             : zpm_song_render_s16(s, reinterpret_cast<int16_t*>(block.data()), want);
        // Only the n frames actually rendered are appended. That is n * 2 channels * sample_bytes
        // bytes.
        out.insert(out.end(), block.begin(), block.begin() + n * 2 * spec.format.sample_bytes);
        total += n;
        // A short block means the library reached the end of the song, so no further block is
        // requested.
        if (n < want) break;
    }
    zpm_song_close(s);
    return out;
}

std::string load_reason(const Bytes& song) {
    int status = 0;
    // The empty initial value means a successful open leaves the reason empty. The damaged-file
    // tests assert it is non-empty, so they can require it to appear in the element's error.
    char reason[256] = "";
    // Opens without ZPM_OPEN_CONVERT_OLDER, so an older module also yields a reason here.
    zpm_song* s = zpm_song_open_memory(song.data(), song.size(), 44100, 0, &status, reason, sizeof reason);
    zpm_song_close(s);
    return reason;
}

int32_t library_length_ms(const Bytes& song) {
    // Opened at 44100 Hz with seed 0, with no status or reason buffers.
    zpm_song* s = zpm_song_open_memory(song.data(), song.size(), 44100, 0, nullptr, nullptr, 0);
    const int32_t ms = zpm_song_length_ms(s);
    zpm_song_close(s);
    return ms;
}

// The whole output's duration as libzpm counts it (every pass and the
// tail, in whole frames at 44100 Hz), in nanoseconds; -1 when it never ends.
// The element answers with the library's count, which rounds once in
// frames: it may lie up to about a millisecond from the song's length in
// whole milliseconds times the passes, plus the tail.
gint64 library_duration(const Bytes& song, int32_t loops) {
    zpm_song* s = zpm_song_open_memory(song.data(), song.size(), 44100, 0, nullptr, nullptr, 0);
    zpm_song_set_repeat(s, loops);
    // A negative frame count marks output that never ends. An endless repeat (-1 loops) is the
    // case the duration test calls "forever_is_unknown".
    const int64_t frames = zpm_song_duration_frames(s);
    zpm_song_close(s);
    // Scales frames to nanoseconds without overflowing; 176400 frames become 176400 * 1e9 / 44100
    // = 4,000,000,000 ns. The -1 for unknown is the value the duration tests expect the element's
    // query to report.
    return frames < 0 ? -1 : gint64(gst_util_uint64_scale_int(guint64(frames), GST_SECOND, 44100));
}

// The frame of the whole output (with loops repeats) where a seek to ms
// lands in the library.
size_t library_seek_frame(const Bytes& song, int32_t loops, int64_t ms) {
    zpm_song* s = zpm_song_open_memory(song.data(), song.size(), 44100, 0, nullptr, nullptr, 0);
    zpm_song_set_repeat(s, loops);
    // This uses zpm_song_seek_time_ms, which counts over the whole repeated output, and then reads
    // the resulting frame back with zpm_song_tell_frames.
    zpm_song_seek_time_ms(s, ms);
    const int64_t frame = zpm_song_tell_frames(s);
    zpm_song_close(s);
    // This is a frame index at 44100 Hz. Callers multiply it by the bytes per frame to find the
    // same point in a full library render.
    return size_t(frame);
}

std::string caps_for(const RenderSpec& spec) {
    // For kS16 at 48000 this gives "audio/x-raw,format=S16LE,rate=48000". Channels are left for
    // the decoder to choose.
    return std::string("audio/x-raw,format=") + spec.format.name + ",rate=" + std::to_string(spec.rate);
}

// ---------------------------------------------------------------------------
// A pipeline ending in an appsink, driven step by step.

class Pipeline {
public:
    explicit Pipeline(const std::string& description) {
        GError* error = nullptr;
        // The caller's description is parsed as a gst-launch line; appsink elements named "out"
        // are what pull() looks up.
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
        // The bus is kept for the pipeline's lifetime so that wait_end, error_text and tags can
        // pop messages at any point.
        bus_ = gst_element_get_bus(pipeline_);
    }
    ~Pipeline() {
        // Moving to NULL first stops the streaming threads before the last references are dropped.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(bus_);
        gst_object_unref(pipeline_);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* element(const char* name) const {
        GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        gst_object_unref(e);   // the bin keeps it alive
        return e;
    }
    // Waits until the pipeline prerolled; false when it failed.
    bool pause() {
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        // get_state blocks up to kWait. Only SUCCESS counts, so a preroll that fails or does not
        // finish in time both give false.
        return gst_element_get_state(pipeline_, nullptr, nullptr, kWait) == GST_STATE_CHANGE_SUCCESS;
    }
    // This does not wait. pull() blocks for data instead.
    void play() { gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
    // Flush with accurate is the default, so the stream restarts exactly at the requested time.
    bool seek(GstClockTime t, GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE)) {
        const bool ok = gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, gint64(t));
        // A flushing seek in PAUSED prerolls again asynchronously; waiting on the state here makes
        // later position queries and pulls see the new place.
        return ok && gst_element_get_state(pipeline_, nullptr, nullptr, kWait) == GST_STATE_CHANGE_SUCCESS;
    }
    bool query_duration(gint64* duration) const {
        return gst_element_query_duration(pipeline_, GST_FORMAT_TIME, duration);
    }
    bool query_position(gint64* position) const {
        return gst_element_query_position(pipeline_, GST_FORMAT_TIME, position);
    }

    // Pulls from the appsink "out" until end-of-stream or max_bytes; the
    // first buffer's time goes to *first_pts.
    Bytes pull(size_t max_bytes = SIZE_MAX, GstClockTime* first_pts = nullptr) {
        Bytes out;
        // element() drops its own reference, so the sink stays owned by the bin and is not
        // unreffed here.
        GstAppSink* sink = GST_APP_SINK(element("out"));
        while (out.size() < max_bytes) {
            // A null sample means either end-of-stream or a timeout. The EXPECT below tells the
            // two apart, so a hang is reported instead of passing silently.
            GstSample* sample = gst_app_sink_try_pull_sample(sink, kWait);
            if (sample == nullptr) {
                EXPECT_TRUE(gst_app_sink_is_eos(sink)) << "no data and no end: " << error_text();
                break;
            }
            GstBuffer* buf = gst_sample_get_buffer(sample);
            // Only the very first buffer pulled in this call sets *first_pts, because out is still
            // empty then.
            if (first_pts != nullptr && out.empty()) *first_pts = GST_BUFFER_PTS(buf);
            // Updated for every buffer, so after the loop it is the end time of the last buffer
            // taken.
            last_end_ = GST_BUFFER_PTS(buf) + GST_BUFFER_DURATION(buf);
            GstMapInfo map;
            gst_buffer_map(buf, &map, GST_MAP_READ);
            out.insert(out.end(), map.data, map.data + map.size);
            gst_buffer_unmap(buf, &map);
            gst_sample_unref(sample);
        }
        // Buffers arrive whole, so the last one can run past max_bytes. The surplus is cut off,
        // leaving exactly max_bytes for comparison with a library render of that size.
        if (out.size() > max_bytes) out.resize(max_bytes);
        return out;
    }

    // The next error or end-of-stream on the bus.
    GstMessage* wait_end() {
        // Returns null when neither arrives within kWait. The caller owns the returned message and
        // must unref it.
        return gst_bus_timed_pop_filtered(bus_, kWait, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    }
    std::string error_text() {
        // This does not block. It removes the first error from the bus, so a second call finds the
        // next one.
        GstMessage* msg = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
        if (msg == nullptr) return "no error on the bus";
        GError* error = nullptr;
        gst_message_parse_error(msg, &error, nullptr);
        std::string text = error->message;
        g_error_free(error);
        gst_message_unref(msg);
        return text;
    }
    // Every tag the pipeline's elements posted so far, merged.
    GstTagList* tags() {
        GstTagList* all = gst_tag_list_new_empty();
        // Drains every pending tag message. REPLACE lets a later list's value for a tag win over
        // an earlier one, and the caller must unref the merged list.
        while (GstMessage* msg = gst_bus_pop_filtered(bus_, GST_MESSAGE_TAG)) {
            GstTagList* tags = nullptr;
            gst_message_parse_tag(msg, &tags);
            gst_tag_list_insert(all, tags, GST_TAG_MERGE_REPLACE);
            gst_tag_list_unref(tags);
            gst_message_unref(msg);
        }
        return all;
    }
    GstElement* get() const { return pipeline_; }
    // Where the last buffer pull() took ends.
    GstClockTime last_end() const { return last_end_; }

private:
    GstElement* pipeline_ = nullptr;
    GstBus* bus_ = nullptr;
    GstClockTime last_end_ = 0;
};

std::string decoder_pipeline(const fs::path& song, const RenderSpec& spec, const char* decoder = "zpmdec") {
    std::string d = "filesrc location=\"" + song.string() + "\" ! " + decoder;
    // Only zpmdec gets these properties; another decoder such as decodebin is inserted bare. The
    // name "dec" is what the num-loops test looks up.
    if (std::strcmp(decoder, "zpmdec") == 0)
        d += " name=dec num-loops=" + std::to_string(spec.loops) + " seed=" + std::to_string(spec.seed);
    // sync=false lets the appsink take buffers as fast as they come instead of at playback speed,
    // and its caps fix the sample format and rate the decoder must produce.
    return d + " ! appsink name=out sync=false caps=\"" + caps_for(spec) + "\"";
}

class GstZpmdec : public testing::Test {
protected:
    // Each fixture derived from this one calls it again; gst_init returns at once after the first
    // time.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// Everything below tests the plugin just built, not a copy installed on
// the machine.
TEST_F(GstZpmdec, plugin_comes_from_the_build_folder) {
    // The registry returns a reference, which is released at the end of the test.
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "zpm");
    ASSERT_NE(plugin, nullptr) << "GST_PLUGIN_PATH does not lead to libgstzpm.so";
    const char* dir = std::getenv("GST_PLUGIN_PATH");
    ASSERT_NE(dir, nullptr);
    // The plugin's folder is compared with the whole of GST_PLUGIN_PATH, so this holds only when
    // that variable names a single folder.
    EXPECT_EQ(fs::path(gst_plugin_get_filename(plugin)).parent_path(), fs::path(dir));
    // The project's licence, as GStreamer names BSD 3-Clause.
    EXPECT_STREQ(gst_plugin_get_license(plugin), "BSD");
    gst_object_unref(plugin);
}

// ---------------------------------------------------------------------------
// The sound.

struct OutputCase {
    const char* name;
    bool demo;          // the demo song, else the short one
    RenderSpec spec;
};
// Makes gtest print the case's name instead of dumping its fields.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class GstZpmdecOutput : public GstZpmdec, public testing::WithParamInterface<OutputCase> {};

TEST_P(GstZpmdecOutput, equals_the_library_render) {
    const OutputCase& c = GetParam();
    const Bytes song = c.demo ? read_file(demo_path()) : short_song();
    // The demo is read from the source tree, while the short song is generated and written to a
    // scratch file for filesrc.
    const fs::path path = c.demo ? demo_path() : scratch_file("short.zpm", song);
    const Bytes expected = library_render(song, c.spec);
    ASSERT_FALSE(expected.empty());

    Pipeline p(decoder_pipeline(path, c.spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    p.play();
    // For cases with a frame limit, the pull stops at the expected size. Whole-song cases pull
    // until end-of-stream, so a stream that is longer or shorter than the library's shows up in
    // the size check.
    const Bytes got = p.pull(c.spec.max_frames == SIZE_MAX ? SIZE_MAX : expected.size());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the samples differ";
}

// Fields follow RenderSpec's order: format, rate, seed, loops, seek_ms, max_frames. For example,
// demo_s16_88200_first_2s uses seed 3 and 2 * 88200 = 176400 frames, which is 705,600 bytes of S16
// stereo.
INSTANTIATE_TEST_SUITE_P(
    Formats, GstZpmdecOutput,
    testing::Values(OutputCase{"demo_f32_44100_first_3s", true, {kF32, 44100, 0, 0, 0, 3 * 44100}},
                    OutputCase{"short_f32_44100_whole", false, {kF32, 44100, 0, 0, 0, SIZE_MAX}},
                    OutputCase{"short_s16_48000_seed_7", false, {kS16, 48000, 7, 0, 0, SIZE_MAX}},
                    OutputCase{"short_f32_96000_repeated_twice", false, {kF32, 96000, 0, 2, 0, SIZE_MAX}},
                    OutputCase{"demo_s16_88200_first_2s", true, {kS16, 88200, 3, 0, 0, 2 * 88200}}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(GstZpmdec, prefers_floats_at_44100_when_downstream_takes_anything) {
    // The appsink has no caps, so the decoder picks the format on its own.
    Pipeline p("filesrc location=\"" + demo_path().string() + "\" ! zpmdec ! appsink name=out sync=false");
    ASSERT_TRUE(p.pause()) << p.error_text();
    // The prerolled sample carries the caps the decoder settled on, so nothing needs to play.
    GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(p.element("out")));
    ASSERT_NE(sample, nullptr);
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int rate = 0, channels = 0;
    gst_structure_get_int(s, "rate", &rate);
    gst_structure_get_int(s, "channels", &channels);
    EXPECT_STREQ(gst_structure_get_string(s, "format"), "F32LE");
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    gst_sample_unref(sample);
}

// Pushed in pieces (no pull mode upstream): the element gathers the whole
// file before it plays.
TEST_F(GstZpmdec, pushed_song_plays_as_the_library_renders_it) {
    const Bytes song = short_song();
    const RenderSpec spec{kS16, 48000};
    GstHarness* h = gst_harness_new("zpmdec");
    // The harness has no file source, so the input caps are set by hand.
    gst_harness_set_src_caps_str(h, "audio/x-zpm");
    gst_harness_set_sink_caps_str(h, caps_for(spec).c_str());
    constexpr size_t kPiece = 100;
    // Splits the song into 100-byte buffers; the last one holds the remainder.
    for (size_t at = 0; at < song.size(); at += kPiece) {
        const size_t n = std::min(kPiece, song.size() - at);
        GstBuffer* buf = gst_buffer_new_memdup(song.data() + at, n);
        ASSERT_EQ(gst_harness_push(h, buf), GST_FLOW_OK);
    }
    // End-of-stream tells the element the file is complete, so it can start rendering only after
    // this.
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
    Bytes got;
    GstBuffer* buf = nullptr;
    // The harness returns with buf still null once it sees end-of-stream, which ends the loop. A
    // false return (a timeout) ends it too.
    while (gst_harness_pull_until_eos(h, &buf) && buf != nullptr) {
        GstMapInfo map;
        gst_buffer_map(buf, &map, GST_MAP_READ);
        got.insert(got.end(), map.data, map.data + map.size);
        gst_buffer_unmap(buf, &map);
        gst_buffer_unref(buf);
        buf = nullptr;
    }
    gst_harness_teardown(h);
    EXPECT_TRUE(got == library_render(song, spec));
}

// ---------------------------------------------------------------------------
// GstZpmdecSeek and queries.

struct SeekCase {
    const char* name;
    GstClockTime target;
    // Whole milliseconds; a target inside a millisecond lands at the start of that millisecond.
    int32_t lands_ms;   // where zpm_song_seek_ms lands
};
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class GstZpmdecSeek : public GstZpmdec, public testing::WithParamInterface<SeekCase> {};

TEST_P(GstZpmdecSeek, lands_where_the_library_seek_lands) {
    const SeekCase& c = GetParam();
    const Bytes song = read_file(demo_path());
    // This is one second (44100 frames) rendered from lands_ms, the span compared after the seek.
    const RenderSpec spec{kF32, 44100, 0, 0, c.lands_ms, 44100};
    Pipeline p(decoder_pipeline(demo_path(), spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    ASSERT_TRUE(p.seek(c.target));
    gint64 position = -1;
    ASSERT_TRUE(p.query_position(&position));
    // The reported position is the landing point, not the target. For 12.345678 s this is 12345
    // ms.
    EXPECT_EQ(position, gint64(c.lands_ms) * gint64(GST_MSECOND));
    p.play();
    const Bytes expected = library_render(song, spec);
    GstClockTime first_pts = GST_CLOCK_TIME_NONE;
    const Bytes got = p.pull(expected.size(), &first_pts);
    EXPECT_EQ(first_pts, GstClockTime(c.lands_ms) * GST_MSECOND);
    EXPECT_TRUE(got == expected) << "the second after the seek differs";
}

INSTANTIATE_TEST_SUITE_P(Targets, GstZpmdecSeek,
                         testing::Values(SeekCase{"whole_millisecond", 20500 * GST_MSECOND, 20500},
                                         SeekCase{"inside_a_millisecond", 12345678 * GST_USECOND, 12345},
                                         SeekCase{"back_to_the_start", 0, 0}),
                         [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(GstZpmdec, seek_past_the_end_ends_the_stream) {
    const Bytes song = short_song();
    Pipeline p(decoder_pipeline(scratch_file("short.zpm", song), {}));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // The target is the song's length plus the tail plus 5 s, beyond all output. The seek itself
    // still succeeds.
    EXPECT_TRUE(p.seek(GstClockTime(library_length_ms(song) + kTailMs + 5000) * GST_MSECOND));
    p.play();
    // Nothing after the seek reaches the appsink before end-of-stream.
    EXPECT_TRUE(p.pull().empty());
}

TEST_F(GstZpmdec, seek_while_playing_continues_from_the_new_place) {
    const Bytes song = read_file(demo_path());
    // 22050 frames of S16 stereo from 30000 ms, which is half a second or 88200 bytes.
    const RenderSpec spec{kS16, 44100, 0, 0, 30000, 22050};
    Pipeline p(decoder_pipeline(demo_path(), spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    p.play();
    // 44100 * 4 bytes is one second of S16 stereo at 44100 Hz.
    p.pull(44100 * 4);   // a second of playing first
    ASSERT_TRUE(p.seek(30 * GST_SECOND));
    const Bytes expected = library_render(song, spec);
    GstClockTime first_pts = GST_CLOCK_TIME_NONE;
    EXPECT_TRUE(p.pull(expected.size(), &first_pts) == expected);
    EXPECT_EQ(first_pts, 30 * GST_SECOND);
}

// A segment seek ends in segment-done instead of end-of-stream, so that an
// application can loop a stretch of the song seamlessly.
TEST_F(GstZpmdec, segment_seek_plays_to_its_stop_and_reports_done) {
    const Bytes song = read_file(demo_path());
    Pipeline p(decoder_pipeline(demo_path(), {}));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // The segment runs from 10 s to 10.5 s. The SEGMENT flag asks for segment-done at its stop
    // instead of end-of-stream.
    ASSERT_TRUE(gst_element_seek(p.get(), 1.0, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT), GST_SEEK_TYPE_SET,
                                 10 * GST_SECOND, GST_SEEK_TYPE_SET, 10 * GST_SECOND + 500 * GST_MSECOND));
    p.play();
    // Waiting for an error as well keeps a failure from costing the full kWait.
    GstMessage* done = gst_bus_timed_pop_filtered(GST_ELEMENT_BUS(p.get()), kWait,
                                                  GstMessageType(GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_ERROR));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_SEGMENT_DONE);
    gst_message_unref(done);
    // 22050 frames at 44100 Hz is the 500 ms of the segment, starting at 10000 ms.
    const RenderSpec spec{kF32, 44100, 0, 0, 10000, 22050};
    // The appsink's queue is unbounded here, so the whole segment is already waiting in it after
    // segment-done.
    EXPECT_TRUE(p.pull(library_render(song, spec).size()) == library_render(song, spec));
}

// A GLogFunc that only counts calls; the int counter comes in through the user-data pointer.
void count_message(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }

// A seek that cannot be carried out, its stop before its start, is refused
// before anything is flushed: no critical warning, and the stream plays on
// from where it stood with its segment.
TEST_F(GstZpmdec, a_seek_that_stops_before_it_starts_changes_nothing) {
    int warnings = 0;
    // Counts criticals and warnings from the GStreamer log domain while the refused seek runs.
    const guint handler = g_log_set_handler("GStreamer", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                            count_message, &warnings);
    const Bytes song = read_file(demo_path());
    const RenderSpec spec{kF32, 44100, 0, 0, 0, 22050};
    Pipeline p(decoder_pipeline(demo_path(), spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // The stop at 5 s comes before the start at 10 s, so the seek must return false.
    EXPECT_FALSE(gst_element_seek(p.get(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET,
                                  10 * GST_SECOND, GST_SEEK_TYPE_SET, 5 * GST_SECOND));
    p.play();
    GstClockTime first_pts = GST_CLOCK_TIME_NONE;
    const Bytes expected = library_render(song, spec);
    EXPECT_TRUE(p.pull(expected.size(), &first_pts) == expected);
    // Playback starts at 0, as if no seek had been asked for.
    EXPECT_EQ(first_pts, GstClockTime(0));
    // The handler is removed before the count is checked, so later tests log normally.
    g_log_remove_handler("GStreamer", handler);
    EXPECT_EQ(warnings, 0);
}

// A seek from the end counts back from the whole output (the song and its
// tail); where the end is not known, an endless repeat, it is refused.
TEST_F(GstZpmdec, a_seek_from_the_end_counts_from_the_duration) {
    const Bytes song = read_file(demo_path());
    // Landing 1000 ms before the song's end. The seek below counts back the tail as well, since
    // the duration includes it.
    const int32_t lands_ms = library_length_ms(song) - 1000;
    const RenderSpec spec{kF32, 44100, 0, 0, lands_ms, 22050};
    Pipeline p(decoder_pipeline(demo_path(), spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // The seek counts back the tail plus 1000 ms from the end. With a duration of length + tail,
    // that lands at length - 1000 ms.
    ASSERT_TRUE(gst_element_seek(p.get(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_END,
                                 -gint64(kTailMs + 1000) * GST_MSECOND, GST_SEEK_TYPE_NONE, 0));
    // The flushing seek prerolls again; this waits for that before playing.
    ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kWait), GST_STATE_CHANGE_SUCCESS);
    p.play();
    GstClockTime first_pts = GST_CLOCK_TIME_NONE;
    const Bytes expected = library_render(song, spec);
    EXPECT_TRUE(p.pull(expected.size(), &first_pts) == expected);
    EXPECT_EQ(first_pts, GstClockTime(lands_ms) * GST_MSECOND);

    // Loops of -1 make the output endless, so the end is unknown. max_frames is never used because
    // nothing is pulled.
    Pipeline endless(decoder_pipeline(demo_path(), RenderSpec{kF32, 44100, 0, -1, 0, 0}));
    ASSERT_TRUE(endless.pause()) << endless.error_text();
    EXPECT_FALSE(gst_element_seek(endless.get(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_END,
                                  -GST_SECOND, GST_SEEK_TYPE_NONE, 0));
}

// When downstream asks for another rate while playing, the song is opened
// again at that rate and goes on from where the output stood.
TEST_F(GstZpmdec, follows_a_new_rate_from_the_current_place) {
    const Bytes song = read_file(demo_path());
    Pipeline p("filesrc location=\"" + demo_path().string() +
               "\" ! zpmdec ! capsfilter name=cf caps=audio/x-raw,rate=44100 ! appsink name=out sync=false "
               "max-buffers=4");
    ASSERT_TRUE(p.pause()) << p.error_text();
    p.play();
    // 44100 * 8 bytes is one second of F32 stereo at 44100 Hz.
    p.pull(44100 * 8);
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000");
    // The format is given explicitly alongside the new rate.
    g_object_set(p.element("cf"), "caps", caps, nullptr);
    gst_caps_unref(caps);

    GstAppSink* sink = GST_APP_SINK(p.element("out"));
    GstSample* sample = nullptr;
    int rate = 0;
    // Starts from where the pulled second ended, in case the very next sample already has the new
    // rate.
    GstClockTime old_end = p.last_end();
    // Pulls up to 200 samples until one arrives at 48000 Hz. old_end tracks the end of the buffer
    // before it, which is the last one at the old rate.
    for (int i = 0; i < 200 && rate != 48000; ++i) {
        if (sample != nullptr) {
            const GstBuffer* old = gst_sample_get_buffer(sample);
            old_end = GST_BUFFER_PTS(old) + GST_BUFFER_DURATION(old);
            gst_sample_unref(sample);
        }
        sample = gst_app_sink_try_pull_sample(sink, kWait);
        ASSERT_NE(sample, nullptr);
        gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "rate", &rate);
    }
    ASSERT_EQ(rate, 48000);
    GstBuffer* buf = gst_sample_get_buffer(sample);
    const GstClockTime pts = GST_BUFFER_PTS(buf);
    // For example, an old_end of 1,234,567,890 ns expects a PTS of 1,234,000,000 ns.
    EXPECT_EQ(pts, old_end / GST_MSECOND * GST_MSECOND);   // the millisecond the old rate stopped in
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_READ);
    const Bytes got(map.data, map.data + map.size);
    gst_buffer_unmap(buf, &map);
    gst_sample_unref(sample);
    // got.size() / 8 is its frame count, as F32 stereo takes 8 bytes per frame. The library render
    // starts at the same millisecond.
    const RenderSpec spec{kF32, 48000, 0, 0, int32_t(pts / GST_MSECOND), got.size() / 8};
    EXPECT_TRUE(got == library_render(song, spec));
}

// num-loops may change while the song plays: the passes after the current
// one follow the new count, and the duration says so.
TEST_F(GstZpmdec, num_loops_set_after_the_start_adds_passes) {
    const Bytes song = short_song();
    Pipeline p(decoder_pipeline(scratch_file("short.zpm", song), {}));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // Set after preroll, on the element named "dec". Loops of 1 means two passes.
    g_object_set(p.element("dec"), "num-loops", 1, nullptr);
    gint64 duration = 0;
    ASSERT_TRUE(p.query_duration(&duration));
    // The duration query must already reflect the new count.
    EXPECT_EQ(duration, library_duration(song, 1));
    p.play();
    RenderSpec spec;
    spec.loops = 1;
    EXPECT_TRUE(p.pull() == library_render(song, spec));
}

// Past the first pass a seek lands on the library's timeline: a later pass
// and the tail sound as in an uninterrupted render, with what the passes
// before them left sounding (a fresh start of the pass would lose that).
TEST_F(GstZpmdec, a_seek_into_a_later_pass_or_the_tail_plays_as_an_uninterrupted_render) {
    const Bytes song = short_song();
    RenderSpec spec;
    spec.loops = 1;
    // The full two-pass render, including the tail, is sliced below at each seek's landing frame.
    const Bytes whole = library_render(song, spec);
    const int32_t length = library_length_ms(song);
    // The first target is 20 ms into the second pass. The second is 500 ms into the tail after the
    // second pass.
    for (const int64_t ms : {int64_t(length) + 20, 2 * int64_t(length) + 500}) {
        // A fresh pipeline for each target, so each seek starts from a newly prerolled stream.
        Pipeline p(decoder_pipeline(scratch_file("short.zpm", song), spec));
        ASSERT_TRUE(p.pause()) << p.error_text();
        ASSERT_TRUE(p.seek(GstClockTime(ms) * GST_MSECOND));
        gint64 position = -1;
        ASSERT_TRUE(p.query_position(&position));
        EXPECT_EQ(position, ms * gint64(GST_MSECOND));
        p.play();
        GstClockTime first_pts = GST_CLOCK_TIME_NONE;
        const Bytes got = p.pull(SIZE_MAX, &first_pts);
        EXPECT_EQ(first_pts, GstClockTime(ms) * GST_MSECOND);
        // Bytes per frame are 2 * 4 = 8. For example, frame 44100 starts at byte 352800 of the
        // whole render.
        const size_t from = library_seek_frame(song, spec.loops, ms) * 2 * spec.format.sample_bytes;
        ASSERT_LT(from, whole.size());
        EXPECT_TRUE(got == Bytes(whole.begin() + std::ptrdiff_t(from), whole.end()))
            << "seek to " << ms << " ms: " << got.size() << " bytes for " << whole.size() - from;
    }
}

// Stopped and played again, the song starts afresh.
TEST_F(GstZpmdec, plays_again_after_a_stop) {
    const Bytes song = short_song();
    // A single library render serves as the expected output for both rounds.
    const Bytes expected = library_render(song, {});
    Pipeline p(decoder_pipeline(scratch_file("short.zpm", song), {}));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(p.pause()) << p.error_text();
        p.play();
        const Bytes got = p.pull();
        EXPECT_TRUE(got == expected) << "round " << round << ": " << got.size() << " bytes of " << expected.size();
        // Going to NULL resets the element, so the next round's pause opens the song from its
        // start.
        gst_element_set_state(p.get(), GST_STATE_NULL);
    }
}

struct DurationCase {
    const char* name;
    int32_t loops;
};
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class GstZpmdecDuration : public GstZpmdec, public testing::WithParamInterface<DurationCase> {};

// Every pass of the song and the tail that lets it fade: the time the
// stream plays.
TEST_P(GstZpmdecDuration, counts_every_pass_and_the_tail) {
    const DurationCase& c = GetParam();
    const Bytes song = read_file(demo_path());
    RenderSpec spec;
    spec.loops = c.loops;
    Pipeline p(decoder_pipeline(demo_path(), spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    gint64 duration = 0;
    ASSERT_TRUE(p.query_duration(&duration));
    // For -1 loops both sides are -1, the unknown duration.
    EXPECT_EQ(duration, library_duration(song, c.loops));
}

INSTANTIATE_TEST_SUITE_P(Loops, GstZpmdecDuration,
                         testing::Values(DurationCase{"once", 0}, DurationCase{"three_times", 2},
                                         DurationCase{"forever_is_unknown", -1}),
                         [](const testing::TestParamInfo<DurationCase>& info) { return std::string(info.param.name); });

TEST_F(GstZpmdec, tags_name_the_format_and_the_title) {
    RenderSpec spec;
    Pipeline p(decoder_pipeline(demo_path(), spec));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // Drains the tag messages posted during preroll.
    GstTagList* tags = p.tags();
    gchar* format = nullptr;
    gchar* title = nullptr;
    EXPECT_TRUE(gst_tag_list_get_string(tags, GST_TAG_CONTAINER_FORMAT, &format));
    EXPECT_TRUE(gst_tag_list_get_string(tags, GST_TAG_TITLE, &title));
    EXPECT_STREQ(format, "ZPM song module");
    EXPECT_STREQ(title, "demo");
    g_free(format);
    g_free(title);
    gst_tag_list_unref(tags);
}

// ---------------------------------------------------------------------------
// Finding the type.

Bytes truncated_demo() {
    Bytes b = read_file(demo_path());
    // Keeps the first 3000 bytes. The type-finder case relies on these bytes being enough for a
    // sane header while the song cannot load whole.
    b.resize(3000);
    return b;
}

struct TypeCase {
    const char* name;
    Bytes data;
    // Compared as a plain number with what the have-type signal reports.
    GstTypeFindProbability zpm_probability;   // 0: not taken for a ZPM song
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class GstZpmTypeFinder : public GstZpmdec, public testing::WithParamInterface<TypeCase> {};

void on_have_type(GstElement*, guint probability, GstCaps* caps, gpointer found) {
    // Records the probability only when the found type is audio/x-zpm; any other type leaves the
    // counter at 0.
    if (gst_structure_has_name(gst_caps_get_structure(caps, 0), "audio/x-zpm"))
        *static_cast<guint*>(found) = probability;
}

// Through GStreamer's typefind element, reading a file as decodebin does.
TEST_P(GstZpmTypeFinder, judges_the_bytes) {
    const TypeCase& c = GetParam();
    const fs::path path = scratch_file(std::string(c.name) + ".zpm", c.data);
    Pipeline p("filesrc location=\"" + path.string() + "\" ! typefind name=tf ! fakesink");
    guint zpm_probability = 0;
    // The signal carries the probability of the winning type, as its guint argument.
    g_signal_connect(p.element("tf"), "have-type", G_CALLBACK(on_have_type), &zpm_probability);
    // Its result is not checked: input that no finder takes can fail the preroll, and only the
    // signal matters here.
    p.pause();
    EXPECT_EQ(zpm_probability, guint(c.zpm_probability));
}

Bytes wav_header() {
    const char riff[] = "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00"
                        "\x10\xb1\x02\x00\x04\x00\x10\x00data\x00\x00\x00\x00";
    // Sizing from sizeof keeps the zero bytes inside the literal, which strlen would cut at. The
    // minus one drops the literal's own terminating NUL.
    return Bytes(riff, riff + sizeof riff - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GstZpmTypeFinder,
    testing::Values(TypeCase{"song_that_opens", read_file(demo_path()), GST_TYPE_FIND_MAXIMUM},
                    TypeCase{"damaged_song_with_a_sane_header", truncated_demo(), GST_TYPE_FIND_POSSIBLE},
                    TypeCase{"older_module", older_song(), GST_TYPE_FIND_MAXIMUM},
                    TypeCase{"zeros", Bytes(4096, 0), GstTypeFindProbability(0)},
                    TypeCase{"shorter_than_a_header", Bytes{0xE0, 0x01, 0, 0, 0, 0}, GstTypeFindProbability(0)},
                    TypeCase{"wav_file", wav_header(), GstTypeFindProbability(0)}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

bool bin_holds(GstElement* bin, const char* factory) {
    // The recursive iterator also walks into nested bins, which is where decodebin keeps the
    // elements it plugs.
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    bool found = false;
    // Stops at the first match, or when the iterator reports done, a resync or an error.
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        found = f != nullptr && std::strcmp(GST_OBJECT_NAME(f), factory) == 0;
        // Each item holds a reference to its element; resetting drops it before the next item.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

TEST_F(GstZpmdec, decodebin_finds_the_type_and_plays_with_zpmdec) {
    const Bytes song = read_file(demo_path());
    const RenderSpec spec{kF32, 44100, 0, 0, 0, 44100};
    Pipeline p(decoder_pipeline(demo_path(), spec, "decodebin"));
    ASSERT_TRUE(p.pause()) << p.error_text();
    // decodebin has plugged its children by the time preroll completes.
    EXPECT_TRUE(bin_holds(p.get(), "zpmdec"));
    p.play();
    const Bytes expected = library_render(song, spec);
    EXPECT_TRUE(p.pull(expected.size()) == expected);
}

TEST_F(GstZpmdec, decodebin_plays_an_older_module_converted) {
    const Bytes song = older_song();
    // A plain open without the conversion flag must fail. That way, sound through decodebin shows
    // the module was converted, since library_render opens with ZPM_OPEN_CONVERT_OLDER.
    ASSERT_EQ(zpm_song_open_memory(song.data(), song.size(), 44100, 0, nullptr, nullptr, 0), nullptr);
    const fs::path path = scratch_file("older.zpm", song);
    const RenderSpec spec{kF32, 44100};
    Pipeline p(decoder_pipeline(path, spec, "decodebin"));
    ASSERT_TRUE(p.pause()) << p.error_text();
    p.play();
    const Bytes expected = library_render(song, spec);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(p.pull(expected.size()) == expected);
}

// ---------------------------------------------------------------------------
// GstZpmdecDamaged files: an error on the bus with the library's reason, never a
// crash or a stream that never ends.

struct DamageCase {
    const char* name;
    Bytes data;
    const char* decoder;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class GstZpmdecDamaged : public GstZpmdec, public testing::WithParamInterface<DamageCase> {};

TEST_P(GstZpmdecDamaged, posts_the_library_reason) {
    const DamageCase& c = GetParam();
    const std::string reason = load_reason(c.data);
    // An empty reason would make the substring check below match any message.
    ASSERT_FALSE(reason.empty());
    Pipeline p("filesrc location=\"" + scratch_file(std::string(c.name) + ".zpm", c.data).string() + "\" ! " +
               c.decoder + " ! fakesink");
    // This does not wait for preroll; the error may come at any point of the state change.
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    GstMessage* msg = p.wait_end();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_ERROR);
    GError* error = nullptr;
    gst_message_parse_error(msg, &error, nullptr);
    EXPECT_TRUE(g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE)) << error->message;
    EXPECT_NE(std::string(error->message).find(reason), std::string::npos) << error->message;
    // Under decodebin the element gets an automatic name such as "zpmdec0", which still contains
    // "zpmdec".
    EXPECT_NE(std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))).find("zpmdec"), std::string::npos);
    g_error_free(error);
    gst_message_unref(msg);
}

Bytes header_promising_a_long_tempo_track() {
    Bytes b;
    zpm::test::put_i32(b, 480);
    zpm::test::put_i32(b, 1000);
    zpm::test::put_i32(b, 5);   // 50 bytes of tempo track that are not there
    // Zero-pads to 100 bytes, which is still short of what the header promises.
    b.resize(100, 0);
    return b;
}

// A mebibyte whose header is sound but whose note track runs past its end:
// too large for the type finder to open whole.
Bytes damaged_mebibyte() {
    Bytes b;
    zpm::test::put_i32(b, 480);
    zpm::test::put_i32(b, 1000);
    zpm::test::put_i32(b, 1);
    b.resize(b.size() + 10, 0);   // the tempo event
    zpm::test::put_i32(b, 200000);   // channel 0: notes far past the end
    // Zero-pads to 1,048,576 bytes.
    b.resize(1u << 20, 0);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GstZpmdecDamaged,
    testing::Values(DamageCase{"empty", {}, "zpmdec"}, DamageCase{"truncated", truncated_demo(), "zpmdec"},
                    DamageCase{"short_tempo_track", header_promising_a_long_tempo_track(), "zpmdec"},
                    DamageCase{"truncated_through_decodebin", truncated_demo(), "decodebin"},
                    DamageCase{"a_mebibyte_through_decodebin", damaged_mebibyte(), "decodebin"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// GStreamer's own programs.

std::string run(const std::string& command) {
    std::string line_prefix;
    // When ZPM_GST_TOOL_PRELOAD is set, each tool runs with that library preloaded and with leak
    // detection turned off.
    if (const char* preload = std::getenv("ZPM_GST_TOOL_PRELOAD"))
        line_prefix = std::string("env LD_PRELOAD=") + preload + " ASAN_OPTIONS=detect_leaks=0 ";
    std::string out;
    // Redirecting stderr into stdout captures the tools' error text as well. If popen fails, the
    // result is empty output.
    FILE* pipe = popen((line_prefix + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
    pclose(pipe);
    return out;
}

TEST_F(GstZpmdec, discoverer_shows_the_duration) {
    const Bytes song = read_file(demo_path());
    const gint64 ns = library_duration(song, 0);
    char expected[64];
    // Formatted as H:MM:SS with nine decimal places. For example, 65,250,000,000 ns gives
    // "Duration: 0:01:05.250000000".
    std::snprintf(expected, sizeof expected, "Duration: %d:%02d:%02d.%09d", int(ns / (3600 * GST_SECOND)),
                  int(ns / (60 * GST_SECOND) % 60), int(ns / GST_SECOND % 60), int(ns % GST_SECOND));
    const std::string out = run("gst-discoverer-1.0 \"" + demo_path().string() + "\"");
    EXPECT_NE(out.find(expected), std::string::npos) << "expected " << expected << " in:\n" << out;
}

TEST_F(GstZpmdec, gst_play_plays_a_song_to_its_end) {
    const fs::path path = scratch_file("short.zpm", short_song());
    // --no-interactive keeps the player from waiting on the keyboard, and fakesink needs no sound
    // device.
    const std::string out = run("gst-play-1.0 --no-interactive --audiosink=fakesink \"" + path.string() + "\"");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Both the absence of "ERROR" and this closing line must hold.
    EXPECT_NE(out.find("Reached end of play list"), std::string::npos) << out;
}

}  // namespace
