// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// What the controls do, the update on the timer tick, and the loading of a
// chosen module with its one-time conversion.
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <vector>

#include "app/app_text.h"
#include "app/mpris.h"
#include "app/player_ui.h"
#include "app/player_window.h"
#include "old_module.h"
#include "player/player.h"
#include "support/song_builder.h"

namespace zpm::app {
namespace {

// Records the last volume the player set. -1 means none was set yet.
class FakeOutput : public PlayerOutput {
public:
    bool open(RenderCallback, void*) override { return true; }
    void close() override {}
    void set_volume(float v) override { volume = v; }
    float volume = -1.0f;
};

void write_file(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    // ASSERT_TRUE returns only from this helper, so the calling test goes on and meets the missing
    // file in its own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A song of 100 seconds: one note held from the start to the end.
std::vector<uint8_t> long_song() {
    // The note starts at tick 0 and ends at tick 96000; the tests expect this to give a length of
    // 100 s, shown as (01:40).
    return test::SongBuilder().patch(0, test::simple_patch()).note(0, 0, 60, 100).note(0, 96000, 60, 0).build();
}

std::vector<uint8_t> old_song() {
    // An old-format module with two copies of the test patch. Choosing it makes the UI run the
    // converter.
    test::FullPatch p{test::simple_patch().params, {}};
    return test::old_module(test::OldModuleSpec(3, {p, p}).programs({0, 1}));
}

std::vector<uint8_t> read_all(const QString& path) {
    QFile f(path);
    // An unreadable or missing file gives an empty vector, so comparisons against expected bytes
    // fail instead of throwing.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Keeps the event loop running so timer-driven work, such as the replay wait, can fire during the
// wait.
void wait_ms(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Ui : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        player = player_create_seeded(0);
        player_set_output(*player, &output);
        window = std::make_unique<PlayerWindow>(load_skin_pictures());
        ui = std::make_unique<PlayerUi>(*player, *window);
        window->show();
        // Stands in for the converter program. It records its arguments and samples whether the
        // update notice and title are visible while it runs. If converter_writes is set, it writes
        // those bytes to the output path it was given, and it returns converter_succeeds as the
        // exit result.
        ui->run_converter = [this](const QString& module, const QString& output) {
            converter_calls.push_back({module, output});
            notice_during_conversion = window->control(kUpdateNotice)->isVisible();
            title_during_conversion = window->control(kTitleText)->isVisible();
            if (converter_writes) write_file(output, *converter_writes);
            return converter_succeeds;
        };
        ui->report = [this](const QString& line) { reports << line; };
    }
    // The UI goes first because it refers to the window and player. The player is closed last.
    void TearDown() override {
        ui.reset();
        window.reset();
        player_close(*player);
    }

    QString file(const QString& name, const std::vector<uint8_t>& bytes) {
        const QString path = dir.filePath(name);
        write_file(path, bytes);
        return path;
    }
    bool visible(int id) const { return window->control(id)->isVisible(); }
    QString title() const { return window->text(kTitleText)->text(); }
    // What the output thread would do: render, which also finishes a fade.
    void render(int frames) {
        // Stereo frames: two floats each. At 44100 frames a second, render(64) is about 1.45 ms,
        // which outlasts the 1 ms fade.
        std::vector<float> buffer(2 * static_cast<size_t>(frames));
        player_render(player.get(), buffer.data(), frames);
    }
    // Until the player itself reports the end of the song.
    void render_to_end() {
        // The cap of 100000 renders of 441 frames is 1000 s of audio, so a song that never ends
        // fails the assert instead of looping forever.
        for (int i = 0; i < 100000 && player_is_playing(*player); ++i) render(441);
        ASSERT_FALSE(player_is_playing(*player));
    }

    QTemporaryDir dir;
    FakeOutput output;
    PlayerPtr player;
    std::unique_ptr<PlayerWindow> window;
    std::unique_ptr<PlayerUi> ui;
    // Module path and output path of each converter run, in call order.
    std::vector<std::pair<QString, QString>> converter_calls;
    // Bytes the fake converter writes as its copy. When empty, it writes nothing.
    std::optional<std::vector<uint8_t>> converter_writes;
    // Start values opposite to what the conversion tests expect, so a converter that never runs
    // fails those checks.
    bool notice_during_conversion = false, title_during_conversion = true;
    bool converter_succeeds = true;
    QStringList reports;
};

TEST_F(Ui, StartLook) {
    EXPECT_TRUE(visible(kTitleText));
    EXPECT_EQ(title(), "zpm non official mediaplayer");
    for (int id : {kPlayMarker, kPauseMarker, kStopMarker, kReplayMarker, kReplayNotice, kUpdateNotice, kPositionText})
        EXPECT_FALSE(visible(id)) << id;
    // The volume slider starts at its full 100.
    EXPECT_EQ(window->slider(kVolumeSlider)->value(), 100);
}

TEST_F(Ui, EmptyArgumentLoadsNothingAndShowsTheModuleLook) {
    // An empty path loads nothing, blanks the title and shows the playing look, and no converter
    // runs.
    ui->choose_module("");
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_TRUE(visible(kPositionText));
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_TRUE(converter_calls.empty());
}

TEST_F(Ui, ChosenModulePlaysAtTheSlidersVolume) {
    window->slider(kVolumeSlider)->setValue(80);
    ui->choose_module(file("Track 1.zpm", long_song()));
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(title(), "Track 1.zpm");
    // The slider's 0 to 100 maps to output volume 0.0 to 1.0, applied when the song loads. Later
    // slider moves reach the output at once.
    EXPECT_FLOAT_EQ(output.volume, 0.8f);
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(visible(kStopMarker));
    window->slider(kVolumeSlider)->setValue(25);
    EXPECT_FLOAT_EQ(output.volume, 0.25f);
}

TEST_F(Ui, PauseThenStopShowsBothMarkersAndStaysPaused) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->pause_action();
    EXPECT_EQ(ui->state().paused, 1);
    EXPECT_TRUE(visible(kPauseMarker));
    EXPECT_FALSE(visible(kPlayMarker));
    // Pausing fades out. The player stops playing only once enough frames are rendered to finish
    // the fade.
    render(64);   // the 1 ms fade runs out
    EXPECT_FALSE(player_is_playing(*player));

    ui->stop_action();
    EXPECT_TRUE(visible(kPauseMarker));
    EXPECT_TRUE(visible(kStopMarker));
    EXPECT_EQ(ui->state().paused, 1);
    // Stop rewinds, so the position reads 00:00 while the pause marker stays.
    EXPECT_EQ(window->text(kPositionText)->text(), "00:00");

    // The next press plays the closed song, which does nothing.
    ui->pause_action();
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(visible(kPauseMarker));
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "a.zpm");
}

// A new song chosen while paused stays paused, with the saved pause position reset to 0, so
// resuming starts it from its beginning.
TEST_F(Ui, NewModuleWhilePausedPlaysItAgainFromZero) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->pause_action();
    render(64);
    ui->choose_module(file("b.zpm", long_song()));
    EXPECT_EQ(ui->state().paused, 1);
    EXPECT_EQ(ui->state().pause_position_ms, 0);
    ui->pause_action();   // resumes: plays from 0
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(player_position_ms(*player), 0);
}

TEST_F(Ui, ReleaseOverTheSkinClearsPausedWithoutResuming) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->pause_action();
    render(64);
    // (60, 150) is on the skin body, outside every button and outside the seek area.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 150));
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_TRUE(visible(kPauseMarker));
    EXPECT_FALSE(visible(kPlayMarker));
}

TEST_F(Ui, ReleaseOverAButtonDoesNotReachTheLoop) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->pause_action();
    // The stop button takes the click, so the window's own release handling does not run and the
    // paused flag survives.
    QTest::mouseClick(window->button(kStopButton), Qt::LeftButton);
    EXPECT_TRUE(visible(kStopMarker));
    EXPECT_EQ(ui->state().paused, 1);
}

TEST_F(Ui, PressInTheSeekAreaSeeksOnRelease) {
    ui->choose_module(file("a.zpm", long_song()));
    // The first tick sets the slider's maximum to the song's whole seconds: 100.
    ui->update_tick();
    EXPECT_EQ(window->slider(kPositionSlider)->maximum(), 100);
    ui->pause_action();
    render(64);

    // y 201 lies inside the seek area, so the press starts seeking.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(300, 201));
    EXPECT_EQ(ui->state().seeking, 1);
    window->slider(kPositionSlider)->setValue(42);
    // While not playing, the tick does not move the slider, so the dragged 42 survives until
    // release.
    ui->update_tick();   // not playing: the slider keeps its place
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(300, 201));
    EXPECT_EQ(ui->state().seeking, 0);
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(visible(kPauseMarker));
    // The release seeks to 42 s and resumes, but the only event before 42 s is at 0, so playback
    // restarts there.
    EXPECT_EQ(player_position_ms(*player), 0);   // the song's only event before 42 s is at 0

    // y 190 is above the seek area, so this press starts no seek.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(300, 190));
    EXPECT_EQ(ui->state().seeking, 0);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(300, 190));
}

TEST_F(Ui, SeekAreaBounds) {
    struct Case {
        QPoint at;
        int seeking;
    } cases[] = {{{105, 200}, 1}, {{665, 223}, 1}, {{104, 210}, 0}, {{666, 210}, 0}, {{300, 199}, 0}, {{300, 224}, 0}};
    for (const Case& c : cases) {
        // Reset before each press, so a miss is not hidden by the case before it.
        ui->state().seeking = 0;
        ui->left_press(c.at);
        EXPECT_EQ(ui->state().seeking, c.seeking) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(Ui, SliderHeldWhileSeekingButTimesMove) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->state().seeking = 1;
    window->slider(kPositionSlider)->setValue(30);
    // 3 s of audio at 44100 frames a second.
    render(44100 * 3);
    // While seeking, the slider stays where it is held but the time texts follow the player: 00:03
    // of (01:40).
    ui->update_tick();
    EXPECT_EQ(window->slider(kPositionSlider)->value(), 30);
    EXPECT_EQ(window->text(kPositionText)->text(), "00:03");
    EXPECT_EQ(window->text(kLengthText)->text(), "(01:40)");
    ui->state().seeking = 0;
    // With seeking over, the slider jumps to the played 3 s.
    ui->update_tick();
    EXPECT_EQ(window->slider(kPositionSlider)->value(), 3);
}

TEST_F(Ui, MetersFollowTheLevels) {
    ui->choose_module(file("a.zpm", long_song()));
    // 8820 frames are 0.2 s, enough for channel 0's level to rise above zero.
    render(8820);
    float l = 0, r = 0;
    player_get_channel_vu(*player, 0, &l, &r);
    ASSERT_GT(l + r, 0.0f);
    ui->update_tick();
    // Meter 10 shows channel 0 as meter_value of the left plus right level times 20. Meter 12
    // shows a channel that is not sounding.
    EXPECT_EQ(window->meter(10)->value(), meter_value((l + r) * 20.0f));
    EXPECT_EQ(window->meter(12)->value(), 0);
    const float left = ui->state().master_vu_left;
    EXPECT_GT(left, 0.0f);
    // Meters 4, 5 and 6 all show the master left level times 100.
    for (int id : {5, 4, 6}) EXPECT_EQ(window->meter(id)->value(), meter_value(left * 100.0f));
    ui->stop_action();
    ui->update_tick();
    // After a stop, every listed meter reads 0 on the next tick, while the stored master level is
    // kept.
    for (int id : {4, 5, 6, 7, 8, 9, 10, 12, 26}) EXPECT_EQ(window->meter(id)->value(), 0) << id;
    EXPECT_EQ(ui->state().master_vu_left, left);   // kept from poll to poll
}

TEST_F(Ui, ReplayNoticeCountsTicks) {
    ui->replay_toggle_action();
    EXPECT_TRUE(window->replay_toggle()->is_on());
    EXPECT_TRUE(visible(kReplayNotice));
    EXPECT_TRUE(visible(kReplayMarker));
    EXPECT_FALSE(visible(kTitleText));
    // The notice stays for kReplayNoticeTicks ticks: it is still shown after one tick fewer and
    // gone on the last, when the title returns. The replay marker stays.
    for (int i = 0; i < kReplayNoticeTicks - 1; ++i) ui->update_tick();
    EXPECT_TRUE(visible(kReplayNotice));
    ui->update_tick();
    EXPECT_FALSE(visible(kReplayNotice));
    EXPECT_TRUE(visible(kTitleText));
    EXPECT_TRUE(visible(kReplayMarker));
    EXPECT_EQ(ui->state().replay_notice_visible, 0);
    EXPECT_EQ(ui->state().replay_notice_ticks, 0);

    // Switching replay off hides the marker and clears replay_enabled.
    ui->replay_toggle_action();
    EXPECT_FALSE(window->replay_toggle()->is_on());
    EXPECT_FALSE(visible(kReplayMarker));
    EXPECT_EQ(ui->state().replay_enabled, 0);
}

TEST_F(Ui, SecondReplayNoticeEndsWithTheFirstCount) {
    ui->replay_toggle_action();
    for (int i = 0; i < 100; ++i) ui->update_tick();
    // Off and on again shows the notice again. The test expects it gone within 50 more ticks, so
    // the count does not start over from zero.
    ui->replay_toggle_action();
    ui->replay_toggle_action();
    EXPECT_TRUE(visible(kReplayNotice));
    for (int i = 0; i < 50; ++i) ui->update_tick();
    EXPECT_FALSE(visible(kReplayNotice));
}

TEST_F(Ui, TimerDrivesTheUpdates) {
    // With the timer running, update ticks come on their own. The notice tick count reaching 3
    // within 10 s shows they arrive.
    EXPECT_EQ(ui->timer_interval(), kUpdateIntervalMs);
    ui->start_timer();
    EXPECT_TRUE(ui->timer_active());
    ui->replay_toggle_action();
    QElapsedTimer clock;
    clock.start();
    while (ui->state().replay_notice_ticks < 3 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(ui->state().replay_notice_ticks, 3);
}

TEST_F(Ui, ReplayRestartsASongThatReachedItsEnd) {
    ui->choose_module(file("short.zpm", test::one_note_song(240)));
    // A song under a second is at its end from the first tick on.
    ASSERT_LT(player_length_ms(*player), 1000);
    ui->replay_toggle_action();
    ui->update_tick();
    EXPECT_EQ(ui->state().at_end, 1);
    render_to_end();
    QElapsedTimer clock;
    clock.start();
    ui->update_tick();
    // When the end comes with replay on, the tick starts a wait of kReplayWaitMs instead of
    // restarting at once.
    EXPECT_TRUE(ui->replay_wait_pending());
    EXPECT_FALSE(player_is_playing(*player));
    // The window keeps working while the second passes.
    while (ui->replay_wait_pending() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The 20 ms slack allows for timer precision.
    EXPECT_GE(clock.elapsed(), kReplayWaitMs - 20);
    EXPECT_FALSE(ui->replay_wait_pending());
    EXPECT_TRUE(player_is_playing(*player));
}

TEST_F(Ui, NoReplayOneSecondShortOfTheEndOrWhenOverruled) {
    ui->choose_module(file("long.zpm", long_song()));
    ui->replay_toggle_action();
    ui->update_tick();
    EXPECT_EQ(ui->state().at_end, 0);
    // The long song is nowhere near its end, so an outside stop starts no replay wait.
    player_stop(*player, 0);
    ui->update_tick();
    EXPECT_FALSE(ui->replay_wait_pending());

    // A stop during the wait wins over the restart.
    ui->choose_module(file("short.zpm", test::one_note_song(240)));
    ui->update_tick();
    render_to_end();
    ui->update_tick();
    ASSERT_TRUE(ui->replay_wait_pending());
    // A stop during the wait cancels the pending restart, so nothing plays once the wait is over.
    ui->stop_action();
    wait_ms(kReplayWaitMs + 200);
    EXPECT_FALSE(player_is_playing(*player));
}

TEST_F(Ui, OpenActionUsesTheChosenFileOrNothing) {
    const QString song = file("chosen.zpm", long_song());
    // choose_file stands in for the file dialog. It receives the start folder and returns a path,
    // or an empty string on cancel.
    ui->choose_file = [&](const QString&) { return song; };
    ui->open_action();
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(title(), "chosen.zpm");
    ui->choose_file = [](const QString&) { return QString(); };
    // A cancelled dialog acts like choosing an empty path: the song is unloaded, the title is
    // blanked and the playing look is shown.
    ui->open_action();
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(visible(kPlayMarker));
}

TEST_F(Ui, CharacterKeysEndTheLoopTabDoesNot) {
    QSignalSpy ended(ui.get(), &PlayerUi::exit_requested);
    ui->choose_module(file("a.zpm", long_song()));
    // Tab and arrow keys are ignored. Space, Return, Escape and character keys each ask to end,
    // and the player is stopped.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(ended.count(), 0);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_A}) {
        QTest::keyClick(window.get(), key);
        EXPECT_EQ(ended.count(), 1) << key;
        ended.clear();
    }
    EXPECT_FALSE(player_is_playing(*player));
}

TEST_F(Ui, CloseTabEndsTheLoopMinimiseTabDoesNot) {
    QSignalSpy ended(ui.get(), &PlayerUi::exit_requested);
    ui->choose_module(file("a.zpm", long_song()));
    // Clicks go to the image areas of the skin's minimize and close tabs. Only close asks to end.
    QTest::mouseClick(window->image_area(kMinimizeButton), Qt::LeftButton);
    EXPECT_EQ(ended.count(), 0);
    QTest::mouseClick(window->image_area(kCloseButton), Qt::LeftButton);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(player_is_playing(*player));
}

TEST_F(Ui, FaultingModuleIsConvertedOnceAndTheCopyPlays) {
    converter_writes = long_song();
    const QString old = file("Track 1.zpm", old_song());
    ui->choose_module(old);
    ASSERT_EQ(converter_calls.size(), 1u);
    EXPECT_EQ(converter_calls[0].first, old);
    // The converter writes a file of the player's own, which then takes the name.
    EXPECT_FALSE(QFile::exists(converter_calls[0].second));
    EXPECT_EQ(read_all(dir.filePath("Track 1_new.zpm")), long_song());
    // The original plus its converted copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no file left over";
    // While the converter runs, the update notice replaces the title. Afterwards the title shows
    // the original file name.
    EXPECT_TRUE(notice_during_conversion);
    EXPECT_FALSE(title_during_conversion);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(title(), "Track 1.zpm");
    EXPECT_FALSE(visible(kUpdateNotice));
    EXPECT_EQ(ui->state().conversion_tried, 1);
}

TEST_F(Ui, FailedConversionIsShownAndRunsAgainOnTheNextChoice) {
    // A copy that cannot be loaded either counts as a failed conversion.
    converter_writes = old_song();   // the copy faults as well
    const QString old = file("old.zpm", old_song());
    ui->choose_module(old);
    EXPECT_EQ(converter_calls.size(), 1u);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "old.zpm: cannot convert");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("zpmplayer: " + old + ": the converted copy ")) << reports[0].toStdString();
    // A failed conversion is not remembered, so choosing the same file again runs the converter
    // again.
    ui->choose_module(old);
    EXPECT_EQ(converter_calls.size(), 2u);
}

TEST_F(Ui, RejectedModuleRunsNoConverterAndSaysWhy) {
    // A missing file is turned away before any conversion. It gets the error look: stop marker,
    // --:-- and a reason in the title.
    ui->choose_module(dir.filePath("missing.zpm"));
    EXPECT_TRUE(converter_calls.empty());
    EXPECT_EQ(title(), "missing.zpm: not loaded");
    EXPECT_TRUE(visible(kStopMarker));
    EXPECT_FALSE(visible(kPlayMarker));
    EXPECT_EQ(window->text(kPositionText)->text(), "--:--");
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(reports, QStringList{"zpmplayer: " + dir.filePath("missing.zpm") + ": No such file or directory"});
    // The tooltip carries the system error text after the file name. The report line carries the
    // full path instead.
    EXPECT_EQ(window->toolTip(), "missing.zpm: No such file or directory") << "the reason, in the window";
    // The next good song clears the error state.
    ui->choose_module(file("good.zpm", long_song()));
    EXPECT_EQ(title(), "good.zpm");
    EXPECT_TRUE(window->toolTip().isEmpty());
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(visible(kStopMarker));
    EXPECT_TRUE(ui->problem().isEmpty());
}

// What the desktop asks to open (MPRIS OpenUri) fails visibly too: in the
// display, with the reason in the window's tooltip.
TEST_F(Ui, OpenUriFailuresShowTheirReason) {
    const struct {
        QString uri, title, tooltip;
    } cases[] = {
        {"http://example.com/a.zpm", "a.zpm: not loaded", "a.zpm: not a local file"},
        {QUrl::fromLocalFile(dir.filePath("notes.txt")).toString(), "notes.txt: not loaded", "notes.txt: not a ZPM song (.zpm)"},
        {QUrl::fromLocalFile(dir.filePath("gone.zpm")).toString(), "gone.zpm: not loaded",
         "gone.zpm: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        ui->open_uri(c.uri);
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(window->toolTip(), c.tooltip);
        EXPECT_TRUE(visible(kStopMarker));
        EXPECT_FALSE(player_is_playing(*player));
    }
    // A good local file URL then plays and clears the tooltip.
    ui->open_uri(QUrl::fromLocalFile(file("good.zpm", long_song())).toString());
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_TRUE(window->toolTip().isEmpty());
}

TEST_F(Ui, DamagedModuleIsNotConvertedAndAnUnrelatedNewFileStays) {
    std::vector<uint8_t> damaged = long_song();
    // Cutting 7 bytes from the end makes the song damaged rather than old-format, so no conversion
    // is tried.
    damaged.resize(damaged.size() - 7);
    const QString song = file("song.zpm", damaged);
    const QString unrelated = file("song_new.zpm", long_song());
    ui->choose_module(song);
    EXPECT_TRUE(converter_calls.empty());
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "song.zpm: damaged");
    // A song_new.zpm that was already there is left untouched.
    EXPECT_EQ(read_all(unrelated), long_song());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("zpmplayer: " + song + ": ")) << reports[0].toStdString();
}

TEST_F(Ui, ConvertedCopyNeverReplacesAFileThePlayerDidNotWrite) {
    converter_writes = long_song();
    const QString old = file("song.zpm", old_song());
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    // A song_new.zpm the player did not write is already there.
    file("song_new.zpm", mine);
    ui->choose_module(old);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(read_all(dir.filePath("song_new.zpm")), mine);
    // The copy takes the next free name with a -2 suffix instead.
    EXPECT_EQ(read_all(dir.filePath("song_new-2.zpm")), long_song());
    // The same conversion again finds its own copy and takes no new name.
    ui->choose_module(old);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_FALSE(QFile::exists(dir.filePath("song_new-3.zpm")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(Ui, ConverterFailureLoadsNothing) {
    // The fake writes a copy but reports failure, so the copy is removed and the stale
    // Track_new.zpm beside it is not loaded.
    converter_writes = long_song();   // written, but the exit status says it failed
    converter_succeeds = false;
    const QString old = file("Track.zpm", old_song());
    file("Track_new.zpm", long_song());   // a stale copy beside it
    ui->choose_module(old);
    EXPECT_EQ(converter_calls.size(), 1u);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_FALSE(ui->song_open());
    EXPECT_EQ(title(), "Track.zpm: cannot convert");
    EXPECT_EQ(reports, QStringList{"zpmplayer: " + old + ": the converter failed"});
    // The original and the stale copy only.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no file left over";
}

TEST_F(Ui, NoSoundDeviceIsShownAndLeavesTheSongStopped) {
    // A non-empty sound_problem result means the sound device could not be opened. The song is
    // then left stopped, with the device's message appended to the report line.
    ui->sound_problem = [] { return QString("default: No such device"); };
    const QString song = file("a.zpm", long_song());
    ui->choose_module(song);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(ui->playback(), Playback::stopped);
    EXPECT_EQ(title(), "a.zpm: no sound device");
    EXPECT_TRUE(visible(kStopMarker));
    EXPECT_FALSE(visible(kPlayMarker));
    EXPECT_EQ(window->text(kPositionText)->text(), "--:--");
    EXPECT_EQ(reports, QStringList{"zpmplayer: " + song + ": no sound device: default: No such device"});
}

// With replay on, a song repeats when the player says it ended, however the
// update ticks fell: lengths just past a whole second never show a position
// equal to the length.
TEST_F(Ui, ReplayAtLengthsJustPastAWholeSecond) {
    ui->replay_toggle_action();
    // At 480000 microseconds per quarter, one tick is 1 ms, so the note-off at tick length_ms sets
    // the length in milliseconds.
    for (int length_ms : {1010, 2001, 5020, 10010}) {
        // One tick is one millisecond at 480000 microseconds per quarter.
        const std::vector<uint8_t> song = test::SongBuilder()
                                              .tempo(0, 480000)
                                              .patch(0, test::simple_patch())
                                              .note(0, 0, 60, 100)
                                              .note(0, length_ms, 60, 0)
                                              .build();
        ui->choose_module(file(QString("len%1.zpm").arg(length_ms), song));
        ASSERT_EQ(player_length_ms(*player), length_ms);
        // The last tick while playing comes just before the final whole
        // second begins, so it shows a second less than the length.
        render(44100 * (length_ms / 1000 * 1000 - 15) / 1000);
        ui->update_tick();
        EXPECT_EQ(ui->state().at_end, 0) << length_ms;
        // Replay then starts from the player's own end of song, so the restart does not depend on
        // where the ticks fell.
        render_to_end();
        ui->update_tick();
        EXPECT_TRUE(ui->replay_wait_pending()) << length_ms;
        wait_ms(kReplayWaitMs + 100);
        EXPECT_TRUE(player_is_playing(*player)) << length_ms;
        EXPECT_EQ(player_position_ms(*player), 0) << length_ms;
    }
}

TEST_F(Ui, PauseInTheLastSecondWithReplayOnStaysPaused) {
    ui->choose_module(file("short.zpm", test::one_note_song(240)));
    ui->replay_toggle_action();
    ui->update_tick();
    // A pause near the end, faded out, is not an end of song, so no replay wait starts.
    ui->pause_action();
    render(441);   // the fade runs out
    ui->update_tick();
    EXPECT_FALSE(ui->replay_wait_pending());
    wait_ms(kReplayWaitMs + 100);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(ui->playback(), Playback::paused);
    EXPECT_TRUE(visible(kPauseMarker));
}

TEST_F(Ui, ReplayNoticeAfterStopEndsOnTime) {
    ui->choose_module(file("short.zpm", test::one_note_song(240)));
    ui->replay_toggle_action();
    render_to_end();
    // This tick is the first counted since replay was switched on.
    ui->update_tick();
    ASSERT_TRUE(ui->replay_wait_pending());
    ui->stop_action();
    EXPECT_FALSE(ui->replay_wait_pending());
    // Together with the tick above, this makes one tick fewer than kReplayNoticeTicks, so the
    // notice is still up. The next tick hides it, even though the replay wait was cancelled.
    for (int i = 1; i < kReplayNoticeTicks - 1; ++i) ui->update_tick();
    EXPECT_TRUE(visible(kReplayNotice));
    ui->update_tick();
    EXPECT_FALSE(visible(kReplayNotice));
    wait_ms(kReplayWaitMs + 100);
    EXPECT_FALSE(player_is_playing(*player));
}

TEST_F(Ui, DroppedZpmFilePlays) {
    const QString song = file("dropped.zpm", long_song());
    QMimeData data;
    // A non-.zpm URL and a .zpm URL.
    data.setUrls({QUrl::fromLocalFile(dir.filePath("notes.txt")), QUrl::fromLocalFile(song)});
    // The drag is accepted because one URL is a .zpm file, and the drop plays that file.
    QDragEnterEvent enter(QPoint(400, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(title(), "dropped.zpm");

    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(dir.filePath("notes.txt"))});
    QDragEnterEvent refused(QPoint(400, 150), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    // QEvent starts out accepted, so it is cleared first; staying unaccepted then shows the window
    // turned down a drag with no .zpm file.
    refused.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(Ui, OpenDialogStartsInTheLastSongsFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("albums/one"));
    QString asked = "unset";
    ui->choose_file = [&](const QString& folder) {
        asked = folder;
        return QString();
    };
    ui->open_action();
    // Before any song, the dialog gets an empty start folder.
    EXPECT_EQ(asked, "");
    ui->choose_module(file("albums/one/a.zpm", long_song()));
    ui->open_action();
    EXPECT_EQ(asked, dir.filePath("albums/one"));
    // The folder comes from the last chosen song, so a cancelled dialog leaves it unchanged.
    ui->open_action();   // cancelled: the folder is remembered all the same
    EXPECT_EQ(asked, dir.filePath("albums/one"));
}

TEST_F(Ui, ClickOnThePositionBarJumpsThere) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->update_tick();
    QSignalSpy seeked(ui.get(), &PlayerUi::seeked);
    QSlider* bar = window->slider(kPositionSlider);
    ASSERT_EQ(bar->maximum(), 100);
    // A click three quarters along jumps straight there instead of paging. The tolerance of 3
    // allows for the style's handle and margins. The click makes exactly one seek, and seeking is
    // not left on.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    EXPECT_NEAR(bar->value(), 75, 3);
    EXPECT_EQ(seeked.count(), 1);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(ui->state().seeking, 0);
}

TEST_F(Ui, ContextMenuOffersOpenAboutQuit) {
    QMenu menu;
    ui->fill_context_menu(menu);
    QStringList texts;
    // Separators are skipped, so only the three commands are compared.
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Open\u2026", "About", "Quit"}));
    QSignalSpy ended(ui.get(), &PlayerUi::exit_requested);
    // The last action is Quit, which asks to end.
    menu.actions().constLast()->trigger();
    EXPECT_EQ(ended.count(), 1);
}

#ifdef ZPM_CONZPM_EXE
// The real converter, found on PATH, with a name it would not have chosen itself.
TEST_F(Ui, RealConverterWritesWhereThePlayerLooks) {
    const QString conzpm_dir = QFileInfo(ZPM_CONZPM_EXE).absolutePath();
    const QByteArray saved_path = qgetenv("PATH");
    // The converter directory is put first on PATH before a new UI is built, so the new UI finds
    // the real converter. That UI has none of the fixture's fake converter or report hooks.
    qputenv("PATH", conzpm_dir.toLocal8Bit() + ":" + saved_path);
    ui = std::make_unique<PlayerUi>(*player, *window);   // with the real converter
    ASSERT_TRUE(QDir().mkpath(dir.filePath("my songs")));
    // A name that looks like an option reaches the converter as a file name.
    const QString saved_dir = QDir::currentPath();
    // A relative name starting with a dash, run from the song's directory, must reach the
    // converter as a file name and not as an option.
    QDir::setCurrent(dir.path());
    file("-x.zpm", old_song());
    ui->choose_module("-x.zpm");
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_TRUE(QFile::exists(dir.filePath("-x_new.zpm")));
    // The working directory and PATH are restored at the end of the test, since both are
    // process-wide.
    QDir::setCurrent(saved_dir);
    for (const char* name : {"my songs/demo.zpm.zpm", "my songs/song.bin"}) {
        const QString old = file(name, old_song());
        ui->choose_module(old);
        EXPECT_TRUE(player_is_playing(*player)) << name;
        // The copy lands where converted_file_name says, for a directory with a space and for
        // names with a doubled or foreign extension.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(converted_file_name(old.toStdString())))) << name;
        EXPECT_EQ(title(), QFileInfo(old).fileName());
    }
    qputenv("PATH", saved_path);
}
#endif

// A file that failed to load is read again by Play only once it changed: a
// storm of Play requests (media keys, MPRIS PlayPause) over a FIFO gives one
// attempt and one line, and the song that takes its place then plays.
TEST_F(Ui, PlayTriesAFileThatFailedOnlyOnceItChanged) {
    const QString fifo = dir.filePath("song.zpm");
    // The FIFO fails to load as a song. The test expects exactly one report line for it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ui->choose_module(fifo);
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    // 300 plays of an unchanged file neither retry the load nor add a line.
    for (int k = 0; k < 300; ++k) ui->play();
    EXPECT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_FALSE(ui->song_open());
    // Replacing the FIFO with a regular file changes it, so the next play loads it without a new
    // line.
    ASSERT_EQ(::unlink(QFile::encodeName(fifo).constData()), 0);
    write_file(fifo, long_song());
    ui->play();
    EXPECT_TRUE(ui->song_open());
    EXPECT_EQ(reports.size(), 1);
}

// MPRIS OpenUri plays local song files; everything else gets one line, as
// a file that does not load does.
TEST_F(Ui, OpenUriGivesEveryFailureOneLine) {
    Mpris mpris(*ui);
    // Three bytes, too short to be a song.
    const QString bad = file("bad.zpm", {1, 2, 3});
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.zpm"));
    const struct {
        QString uri;
        const char* says;
    } cases[] = {
        {QUrl::fromLocalFile(dir.path()).toString(), "a folder"},
        {QUrl::fromLocalFile(dir.filePath("folder.zpm")).toString(), "a folder"},
        {"http://example.org/song.zpm", "not a local file"},
        {"file://%zz/song.zpm", "not a valid URI"},
        {"::no scheme", "not a valid URI"},
        {"", "an empty URI"},
        {QUrl::fromLocalFile(dir.filePath("notes.txt")).toString(), "not a ZPM song"},
        {"http://x/\nzpmplayer: forged", "not a valid URI"},
        {QUrl::fromLocalFile(bad).toString(), "bad.zpm: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        reports.clear();
        mpris.open_uri(c.uri);
        ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
        EXPECT_TRUE(reports[0].startsWith("zpmplayer: ")) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(c.says)) << reports[0].toStdString();
        EXPECT_FALSE(reports[0].contains('\n')) << reports[0].toStdString();
    }
    reports.clear();
    mpris.open_uri(QUrl::fromLocalFile(file("good.zpm", long_song())).toString());
    // A good local song gives no line and is open afterwards.
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_TRUE(ui->song_open());
}

// MPRIS Seek offsets at the ends of their range: no overflow (UBSan would
// say), past the end stops, before the start goes to the start.
TEST_F(Ui, MprisSeekTakesOffsetsAtTheEndsOfTheRange) {
    Mpris mpris(*ui);
    ui->choose_module(file("long.zpm", long_song()));
    ASSERT_TRUE(ui->song_open());
    ui->seek_to(10000);
    // The most negative offset lands on the start.
    mpris.seek(std::numeric_limits<qlonglong>::min());
    EXPECT_EQ(ui->position_ms(), 0);
    ui->seek_to(10000);
    // The largest offset runs past the end and leaves the song not playing.
    mpris.seek(std::numeric_limits<qlonglong>::max());
    EXPECT_NE(ui->playback(), Playback::playing);
}

TEST(UiConverter, FoundNextToThePlayerThenInTheBuildTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("app") && QDir(dir.path()).mkpath("converter") && QDir(dir.path()).mkpath("bin"));
    // Writes an owner-executable shell script to stand in for the converter.
    auto make_program = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    make_program(dir.filePath("converter/conzpm"));
    make_program(dir.filePath("bin/conzpm"));
    // The app directory has no conzpm of its own, so the one in the sibling converter directory is
    // found. The bin directory's own conzpm wins over that sibling.
    EXPECT_EQ(find_converter(dir.filePath("app")), dir.filePath("converter/conzpm"));
    EXPECT_EQ(find_converter(dir.filePath("bin")), dir.filePath("bin/conzpm"));
}

}  // namespace
}  // namespace zpm::app
