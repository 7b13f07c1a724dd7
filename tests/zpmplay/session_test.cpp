// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The playback session as a state machine: real songs of the library, a
// fake sound back end that renders when the test says, and a fake clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/song_builder.h"
#include "tools/zpmplay/exit_codes.h"
#include "tools/zpmplay/session.h"

namespace zpm::tools {
namespace {

namespace fs = std::filesystem;

// Drives PlaybackSession as a state machine over real song files written to a temporary folder. A
// FakeBackend, wrapped in an OutputAdapter, stands in for the device, and a FakeClock stands in
// for time. Each poll has the fake device take kStepFrames frames through the session's sound
// callback, then moves the clock on by kPollMs, then calls step(), so what has been rendered and
// what time has passed are both set by the test. Tests feed key commands through handle() and read
// back state, index, elapsed time, volume and exit codes.
constexpr int32_t kStepFrames = 4096;   // what the device takes between two polls
// At 44100 Hz a poll hands over about 93 ms of audio while the clock moves only 50 ms.
constexpr int64_t kPollMs = 50;

class FakeBackend final : public AudioBackend {
public:
    // A broken backend fails to open and keeps the message the DeviceFailures test looks for.
    bool open(SoundCallback callback, void* userdata) override {
        if (broken) {
            error_ = "cannot open the sound device \"fake\": No such device";
            return false;
        }
        callback_ = callback;
        userdata_ = userdata;
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    const std::string& error() const override { return error_; }
    const std::string& device_name() const override { return name_; }
    void set_volume(float v) override { volume = v; }
    // Locking is left empty: the callback runs only from take(), on the test's own thread.
    void lock() override {}
    void unlock() override {}
    // frames_played reports the public counter, which a test can lower to mimic a device that
    // buffers audio without playing it.
    int64_t frames_played() override { return played; }

    // The device takes frames: the callback renders them and, with no
    // latency here, they are played at once.
    void take(int32_t frames) {
        // A closed or stalled device renders nothing, and played stops growing; this is how a
        // stall is made.
        if (!open_ || stalled) return;
        // Two floats per frame.
        buffer_.resize(2 * static_cast<size_t>(frames));
        callback_(userdata_, buffer_.data(), frames);
        played += frames;
    }

    bool broken = false;
    bool stalled = false;
    float volume = 1.0f;
    int64_t played = 0;

private:
    SoundCallback callback_ = nullptr;
    void* userdata_ = nullptr;
    bool open_ = false;
    std::string error_, name_ = "fake";
    std::vector<float> buffer_;
};

class FakeClock final : public SessionClock {
public:
    int64_t now_ms() override { return now; }
    // The clock starts at 1000 ms, not 0.
    int64_t now = 1000;
};

// A song of `seconds` at 120 bpm: a short note every beat, and a last
// release that ends the song on time.
std::vector<uint8_t> song_of(int seconds) {
    test::SongBuilder b;
    b.globals(test::neutral_globals()).patch(0, test::simple_patch());
    // Beats are 480 ticks apart and a second is 960 ticks. Each note is released by a velocity-0
    // note 120 ticks later; for 1 second this gives notes at 0 and 480 and a last release at 960.
    for (int32_t t = 0; t < seconds * 960; t += 480) b.note(0, t, 60, 100).note(0, t + 120, 60, 0);
    b.note(0, seconds * 960, 60, 0);
    return b.build();
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zpmplay-session-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Three one-second songs for the list tests and one of 20 s for seeking.
        for (const char* name : {"a.zpm", "b.zpm", "c.zpm"}) write(name, song_of(1));
        write("long.zpm", song_of(20));
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream((dir_ / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A session over the named files, started (the first file loaded).
    PlaybackSession& start(const std::vector<std::string>& names, SessionOptions options = {}) {
        std::vector<std::string> files;
        for (const std::string& n : names) files.push_back(path(n));
        // The session holds a reference to *output_, so it must be destroyed before output_ is
        // replaced.
        session_.reset();   // it uses the output below
        auto backend = std::make_unique<FakeBackend>();
        // The OutputAdapter owns the backend; the raw pointer lets tests drive take() and read
        // played and volume.
        backend_ = backend.get();
        output_ = std::make_unique<OutputAdapter>(std::move(backend));
        session_ = std::make_unique<PlaybackSession>(
            *output_, clock_, files, options, [this](const std::string& line) { said_ += line + "\n"; },
            [this](const std::string& p, int32_t) { started_.push_back(fs::path(p).filename().string()); });
        // One step loads the first file before the caller sees the session.
        session_->step();
        return *session_;
    }
    // One poll: the device takes a refill, time passes, the session steps.
    void poll() {
        backend_->take(kStepFrames);
        clock_.now += kPollMs;
        session_->step();
    }
    // Polls until the session is finished or `limit` polls have passed.
    void run(int limit = 2000) {
        // The limit stops a session that never finishes from hanging the test.
        for (int i = 0; i < limit && !session_->finished(); ++i) poll();
    }

    fs::path dir_;
    FakeBackend* backend_ = nullptr;
    FakeClock clock_;
    std::unique_ptr<OutputAdapter> output_;
    std::unique_ptr<PlaybackSession> session_;
    std::string said_;
    std::vector<std::string> started_;
};

TEST_F(Session, PlaysEveryFileInTurnAndSaysWhyOneDoesNot) {
    PlaybackSession& s = start({"a.zpm", "missing.zpm", "b.zpm"});
    run();
    EXPECT_EQ(s.state(), SessionState::ended);
    EXPECT_EQ(started_, (std::vector<std::string>{"a.zpm", "b.zpm"}));
    // One file that would not load is enough for kExitNotLoaded, even though the others played.
    EXPECT_EQ(s.exit_code(), kExitNotLoaded);
    EXPECT_NE(said_.find("missing.zpm: cannot open the file"), std::string::npos) << said_;
    // Each song played to its end, and no more than its tail after it.
    EXPECT_GE(backend_->played, 2 * 44100);
    // At least both one-second songs were played. Each may add up to a 3-second tail and one
    // poll's frames, but no more.
    EXPECT_LE(backend_->played, 2 * (44100 + 3 * 44100 + kStepFrames));
    EXPECT_EQ(s.song(), nullptr) << "the last song is closed";
}

TEST_F(Session, LoopingOverFilesThatDoNotLoadEnds) {
    SessionOptions o;
    o.loop_all = true;
    PlaybackSession& s = start({"missing.zpm", "gone.zpm"}, o);
    // With loop_all and no loadable file, the session must stop rather than cycle; 10 polls are
    // enough.
    run(10);
    EXPECT_EQ(s.state(), SessionState::ended);
    EXPECT_EQ(s.exit_code(), kExitNotLoaded);
    EXPECT_TRUE(started_.empty());
}

// Keys from the first of three files, then one more poll.
TEST_F(Session, Transitions) {
    const struct Case {
        const char* what;
        std::vector<Command> keys;
        bool loop_all;
        SessionState state;
        int index;
    } cases[] = {
        {"pause", {{Action::pause}}, false, SessionState::paused, 0},
        {"pause and resume", {{Action::pause}, {Action::pause}}, false, SessionState::playing, 0},
        {"next", {{Action::next}}, false, SessionState::playing, 1},
        {"next while paused", {{Action::pause}, {Action::next}}, false, SessionState::playing, 1},
        {"previous from the first starts it again", {{Action::previous}}, false, SessionState::playing, 0},
        {"next, previous", {{Action::next}, {Action::previous}}, false, SessionState::playing, 0},
        {"past the last file", {{Action::next}, {Action::next}, {Action::next}}, false, SessionState::ended, 3},
        {"past the last with loop-all", {{Action::next}, {Action::next}, {Action::next}}, true,
         SessionState::playing, 0},
        {"before the first with loop-all", {{Action::previous}}, true, SessionState::playing, 2},
        {"quit", {{Action::quit}}, false, SessionState::quit, 0},
        {"quit while paused", {{Action::pause}, {Action::quit}}, false, SessionState::quit, 0},
        {"keys after quit do nothing", {{Action::quit}, {Action::next}, {Action::pause}}, false,
         SessionState::quit, 0},
        {"help and redraw are the display's", {{Action::help}, {Action::redraw}}, false, SessionState::playing, 0},
    };
    // Each case starts a fresh session, so the keys of one case never affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions o;
        o.loop_all = c.loop_all;
        PlaybackSession& s = start({"a.zpm", "b.zpm", "c.zpm"}, o);
        ASSERT_EQ(s.state(), SessionState::playing);
        for (const Command& k : c.keys) s.handle(k);
        // One poll after the keys lets step() act on them before the state is read.
        poll();
        EXPECT_EQ(s.state(), c.state);
        EXPECT_EQ(s.index(), c.index);
        EXPECT_EQ(s.exit_code(), kExitOk);
    }
}

TEST_F(Session, SeeksFromWhereItIs) {
    PlaybackSession& s = start({"long.zpm"});
    const struct {
        Action key;
        SessionState state;
        int32_t elapsed_ms;   // within a poll's rendering
    } steps[] = {
        {Action::seek_forward, SessionState::playing, 5000},
        {Action::seek_forward, SessionState::playing, 10000},
        {Action::pause, SessionState::paused, 10000},
        {Action::seek_back, SessionState::paused, 5000},     // paused: the spot moves, nothing plays
        {Action::pause, SessionState::playing, 5000},
        {Action::seek_back, SessionState::playing, 0},
        {Action::seek_back, SessionState::playing, 0},       // not before the start
    };
    for (const auto& st : steps) {
        s.handle({st.key});
        EXPECT_EQ(s.state(), st.state);
        // handle() moves the position at once, without a poll. Each seek key moves it 5000 ms in
        // the table, within the 500 ms allowed.
        EXPECT_NEAR(s.elapsed_ms(), st.elapsed_ms, 500) << static_cast<int>(st.key);
    }
    // Ten forward seeks would reach 50 s in a 20-second song; the position must stop at the end.
    for (int i = 0; i < 10; ++i) s.handle({Action::seek_forward});
    // Not past the end: the last tick before it.
    EXPECT_NEAR(s.elapsed_ms(), s.length_ms(), 500);
    EXPECT_LE(s.elapsed_ms(), s.length_ms());
}

TEST_F(Session, VolumeRepeatAndMutes) {
    SessionOptions o;
    o.volume = 90;
    PlaybackSession& s = start({"a.zpm"}, o);
    // A volume of 90 reaches the backend as 0.9. Five louder keys reach the cap of 100, and thirty
    // softer keys reach the floor of 0.
    EXPECT_FLOAT_EQ(backend_->volume, 0.9f);
    for (int i = 0; i < 5; ++i) s.handle({Action::louder});
    EXPECT_EQ(s.volume(), 100);
    for (int i = 0; i < 30; ++i) s.handle({Action::softer});
    EXPECT_EQ(s.volume(), 0);
    EXPECT_FLOAT_EQ(backend_->volume, 0.0f);

    // The repeat key goes to -1 and then back to 0.
    s.handle({Action::repeat});
    EXPECT_EQ(s.repeat(), -1);
    s.handle({Action::repeat});
    EXPECT_EQ(s.repeat(), 0);

    for (int c : {0, 9, 15}) {
        // A mute command toggles the channel it names, so sending 9 a second time unmutes it.
        s.handle({Action::mute, c});
        EXPECT_TRUE(s.channel_muted(c)) << c;
    }
    s.handle({Action::mute, 9});
    EXPECT_FALSE(s.channel_muted(9));
}

TEST_F(Session, RepeatPlaysTheSongAgainWithoutReloading) {
    SessionOptions o;
    o.repeat = 2;
    PlaybackSession& s = start({"a.zpm"}, o);
    run();
    EXPECT_EQ(s.state(), SessionState::ended);
    // Three plays of one song with a single start callback show the song was played again without
    // reloading.
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_GE(backend_->played, 3 * 44100 + 22050);
}

TEST_F(Session, DeviceFailures) {
    {
        SCOPED_TRACE("no device");
        // The session is built here by hand because start() would open a working backend.
        auto& s = [&]() -> PlaybackSession& {
            auto backend = std::make_unique<FakeBackend>();
            backend->broken = true;
            backend_ = backend.get();
            output_ = std::make_unique<OutputAdapter>(std::move(backend));
            session_ = std::make_unique<PlaybackSession>(*output_, clock_,
                                                         std::vector<std::string>{path("a.zpm"), path("b.zpm")},
                                                         SessionOptions{},
                                                         [this](const std::string& l) { said_ += l + "\n"; });
            session_->step();
            return *session_;
        }();
        EXPECT_EQ(s.state(), SessionState::quit);
        EXPECT_EQ(s.exit_code(), kExitOutput);
        EXPECT_NE(said_.find("cannot open the sound device \"fake\""), std::string::npos) << said_;
        // With no sound device, the message also suggests rendering the first file to a WAV file.
        EXPECT_NE(said_.find("zpmplay render " + path("a.zpm") + " -o a.wav"), std::string::npos) << said_;
    }
    {
        SCOPED_TRACE("a device that stops taking audio");
        said_.clear();
        PlaybackSession& s = start({"long.zpm"});
        poll();
        // From here the device takes nothing. The session must quit after more than kStallMs, but
        // within two polls beyond it.
        backend_->stalled = true;
        const int64_t stall_start = clock_.now;
        while (!s.finished()) poll();
        EXPECT_GT(clock_.now - stall_start, kStallMs);
        EXPECT_LE(clock_.now - stall_start, kStallMs + 2 * kPollMs);
        EXPECT_EQ(s.state(), SessionState::quit);
        EXPECT_EQ(s.exit_code(), kExitOutput);
        EXPECT_NE(said_.find("\"fake\" stopped taking audio"), std::string::npos) << said_;
    }
}

// The end of a song waits for the output to play what it queued, but not
// longer than kDrainLimitMs.
TEST_F(Session, DrainWaitsForTheDeviceWithinALimit) {
    PlaybackSession& s = start({"a.zpm", "b.zpm"});
    // A device with a deep buffer: it takes frames but plays none.
    while (s.state() == SessionState::playing) {
        backend_->take(kStepFrames);
        // Undoing the count keeps frames_played from ever growing, like a device still holding
        // everything it took.
        backend_->played -= kStepFrames;
        clock_.now += kPollMs;
        s.step();
    }
    // Rendering has ended but the device has played nothing, so the session waits on the first
    // song instead of moving on.
    EXPECT_EQ(s.state(), SessionState::draining);
    EXPECT_EQ(s.index(), 0);
    const int64_t drain_start = clock_.now;
    while (s.state() == SessionState::draining) {
        clock_.now += kPollMs;
        s.step();
    }
    EXPECT_EQ(s.index(), 1);
    // The wait ends at kDrainLimitMs, within two polls, and the next file starts.
    EXPECT_NEAR(clock_.now - drain_start, kDrainLimitMs, 2 * kPollMs);
}

}  // namespace
}  // namespace zpm::tools
