// What the controls do, the update on the timer tick, and the loading of a
// chosen module with its one-time conversion.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "app/app_text.h"
#include "app/player_ui.h"
#include "app/player_window.h"
#include "old_module.h"
#include "player/player.h"
#include "support/song_builder.h"

namespace zpm::app {
namespace {

class FakeOutput : public PlayerOutput {
public:
    bool open(RenderCallback, void*) override { return true; }
    void close() override {}
    void set_volume(float v) override { volume = v; }
    float volume = -1.0f;
};

void write_file(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A song of 100 seconds: one note held from the start to the end.
std::vector<uint8_t> long_song() {
    return test::SongBuilder().patch(0, test::simple_patch()).note(0, 0, 60, 100).note(0, 96000, 60, 0).build();
}

std::vector<uint8_t> old_song() {
    test::FullPatch p{test::simple_patch().params, {}};
    return test::old_module(test::OldModuleSpec(3, {p, p}).programs({0, 1}));
}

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
        ui->run_converter = [this](const QString& module, const QString& converted) {
            converter_calls.push_back({module, converted});
            notice_during_conversion = window->control(kUpdateNotice)->isVisible();
            title_during_conversion = window->control(kTitleText)->isVisible();
            if (converter_writes) write_file(converted, *converter_writes);
        };
    }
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
        std::vector<float> buffer(2 * static_cast<size_t>(frames));
        player_render(player.get(), buffer.data(), frames);
    }

    QTemporaryDir dir;
    FakeOutput output;
    PlayerPtr player;
    std::unique_ptr<PlayerWindow> window;
    std::unique_ptr<PlayerUi> ui;
    std::vector<std::pair<QString, QString>> converter_calls;
    std::optional<std::vector<uint8_t>> converter_writes;
    bool notice_during_conversion = false, title_during_conversion = true;
};

TEST_F(Ui, StartLook) {
    EXPECT_TRUE(visible(kTitleText));
    EXPECT_EQ(title(), "zpm non official mediaplayer");
    for (int id : {kPlayMarker, kPauseMarker, kStopMarker, kReplayMarker, kReplayNotice, kUpdateNotice, kPositionText})
        EXPECT_FALSE(visible(id)) << id;
    EXPECT_EQ(window->slider(kVolumeSlider)->value(), 100);
}

TEST_F(Ui, EmptyArgumentLoadsNothingAndShowsTheModuleLook) {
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
    render(64);   // the 1 ms fade runs out
    EXPECT_FALSE(player_is_playing(*player));

    ui->stop_action();
    EXPECT_TRUE(visible(kPauseMarker));
    EXPECT_TRUE(visible(kStopMarker));
    EXPECT_EQ(ui->state().paused, 1);
    EXPECT_EQ(window->text(kPositionText)->text(), "00:00");

    // The next press plays the closed song, which does nothing.
    ui->pause_action();
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(visible(kPauseMarker));
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "a.zpm");
}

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
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 150));
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_TRUE(visible(kPauseMarker));
    EXPECT_FALSE(visible(kPlayMarker));
}

TEST_F(Ui, ReleaseOverAButtonDoesNotReachTheLoop) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->pause_action();
    QTest::mouseClick(window->button(kStopButton), Qt::LeftButton);
    EXPECT_TRUE(visible(kStopMarker));
    EXPECT_EQ(ui->state().paused, 1);
}

TEST_F(Ui, PressInTheSeekAreaSeeksOnRelease) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->update_tick();
    EXPECT_EQ(window->slider(kPositionSlider)->maximum(), 100);
    ui->pause_action();
    render(64);

    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(300, 201));
    EXPECT_EQ(ui->state().seeking, 1);
    window->slider(kPositionSlider)->setValue(42);
    ui->update_tick();   // not playing: the slider keeps its place
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(300, 201));
    EXPECT_EQ(ui->state().seeking, 0);
    EXPECT_EQ(ui->state().paused, 0);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(visible(kPauseMarker));
    EXPECT_EQ(player_position_ms(*player), 0);   // the song's only event before 42 s is at 0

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
        ui->state().seeking = 0;
        ui->left_press(c.at);
        EXPECT_EQ(ui->state().seeking, c.seeking) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(Ui, SliderHeldWhileSeekingButTimesMove) {
    ui->choose_module(file("a.zpm", long_song()));
    ui->state().seeking = 1;
    window->slider(kPositionSlider)->setValue(30);
    render(44100 * 3);
    ui->update_tick();
    EXPECT_EQ(window->slider(kPositionSlider)->value(), 30);
    EXPECT_EQ(window->text(kPositionText)->text(), "00:03");
    EXPECT_EQ(window->text(kLengthText)->text(), "(01:40)");
    ui->state().seeking = 0;
    ui->update_tick();
    EXPECT_EQ(window->slider(kPositionSlider)->value(), 3);
}

TEST_F(Ui, MetersFollowTheLevels) {
    ui->choose_module(file("a.zpm", long_song()));
    render(8820);
    float l = 0, r = 0;
    player_get_channel_vu(*player, 0, &l, &r);
    ASSERT_GT(l + r, 0.0f);
    ui->update_tick();
    EXPECT_EQ(window->meter(10)->value(), meter_value((l + r) * 20.0f));
    EXPECT_EQ(window->meter(12)->value(), 0);
    const float left = ui->state().master_vu_left;
    EXPECT_GT(left, 0.0f);
    for (int id : {5, 4, 6}) EXPECT_EQ(window->meter(id)->value(), meter_value(left * 100.0f));
    ui->stop_action();
    ui->update_tick();
    for (int id : {4, 5, 6, 7, 8, 9, 10, 12, 26}) EXPECT_EQ(window->meter(id)->value(), 0) << id;
    EXPECT_EQ(ui->state().master_vu_left, left);   // kept from poll to poll
}

TEST_F(Ui, ReplayNoticeCountsTicks) {
    ui->replay_toggle_action();
    EXPECT_TRUE(window->replay_toggle()->is_on());
    EXPECT_TRUE(visible(kReplayNotice));
    EXPECT_TRUE(visible(kReplayMarker));
    EXPECT_FALSE(visible(kTitleText));
    for (int i = 0; i < kReplayNoticeTicks - 1; ++i) ui->update_tick();
    EXPECT_TRUE(visible(kReplayNotice));
    ui->update_tick();
    EXPECT_FALSE(visible(kReplayNotice));
    EXPECT_TRUE(visible(kTitleText));
    EXPECT_TRUE(visible(kReplayMarker));
    EXPECT_EQ(ui->state().replay_notice_visible, 0);
    EXPECT_EQ(ui->state().replay_notice_ticks, 0);

    ui->replay_toggle_action();
    EXPECT_FALSE(window->replay_toggle()->is_on());
    EXPECT_FALSE(visible(kReplayMarker));
    EXPECT_EQ(ui->state().replay_enabled, 0);
}

TEST_F(Ui, SecondReplayNoticeEndsWithTheFirstCount) {
    ui->replay_toggle_action();
    for (int i = 0; i < 100; ++i) ui->update_tick();
    ui->replay_toggle_action();
    ui->replay_toggle_action();
    EXPECT_TRUE(visible(kReplayNotice));
    for (int i = 0; i < 50; ++i) ui->update_tick();
    EXPECT_FALSE(visible(kReplayNotice));
}

TEST_F(Ui, TimerDrivesTheUpdates) {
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
    // Under a second long: position 0 and length show the same whole seconds.
    ui->choose_module(file("short.zpm", test::one_note_song(240)));
    ASSERT_LT(player_length_ms(*player), 1000);
    ui->replay_toggle_action();
    ui->update_tick();
    EXPECT_EQ(ui->state().at_end, 1);
    player_stop(*player, 0);   // the song ran out
    QElapsedTimer clock;
    clock.start();
    ui->update_tick();
    EXPECT_TRUE(ui->replay_wait_pending());
    EXPECT_FALSE(player_is_playing(*player));
    // The window keeps working while the second passes.
    while (ui->replay_wait_pending() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(clock.elapsed(), kReplayWaitMs - 20);
    EXPECT_FALSE(ui->replay_wait_pending());
    EXPECT_TRUE(player_is_playing(*player));
}

TEST_F(Ui, NoReplayOneSecondShortOfTheEndOrWhenOverruled) {
    ui->choose_module(file("long.zpm", long_song()));
    ui->replay_toggle_action();
    ui->update_tick();
    EXPECT_EQ(ui->state().at_end, 0);
    player_stop(*player, 0);
    ui->update_tick();
    EXPECT_FALSE(ui->replay_wait_pending());

    // A stop during the wait wins over the restart.
    ui->choose_module(file("short.zpm", test::one_note_song(240)));
    ui->update_tick();
    player_stop(*player, 0);
    ui->update_tick();
    ASSERT_TRUE(ui->replay_wait_pending());
    ui->stop_action();
    wait_ms(kReplayWaitMs + 200);
    EXPECT_FALSE(player_is_playing(*player));
}

TEST_F(Ui, OpenActionUsesTheChosenFileOrNothing) {
    const QString song = file("chosen.zpm", long_song());
    ui->choose_file = [&] { return song; };
    ui->open_action();
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(title(), "chosen.zpm");
    ui->choose_file = [] { return QString(); };
    ui->open_action();
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(visible(kPlayMarker));
}

TEST_F(Ui, CharacterKeysEndTheLoopTabDoesNot) {
    QSignalSpy ended(ui.get(), &PlayerUi::exit_requested);
    ui->choose_module(file("a.zpm", long_song()));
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
    EXPECT_EQ(converter_calls[0].second, dir.filePath("Track 1_new.zpm"));
    EXPECT_TRUE(notice_during_conversion);
    EXPECT_FALSE(title_during_conversion);
    EXPECT_TRUE(player_is_playing(*player));
    EXPECT_EQ(title(), "Track 1.zpm");
    EXPECT_FALSE(visible(kUpdateNotice));
    EXPECT_EQ(ui->state().conversion_tried, 1);
}

TEST_F(Ui, FailedConversionGivesUpQuietlyAndRunsAgainOnTheNextChoice) {
    converter_writes = old_song();   // the copy faults as well
    const QString old = file("old.zpm", old_song());
    ui->choose_module(old);
    EXPECT_EQ(converter_calls.size(), 1u);
    EXPECT_FALSE(player_is_playing(*player));
    EXPECT_EQ(title(), "old.zpm");
    ui->choose_module(old);
    EXPECT_EQ(converter_calls.size(), 2u);
}

TEST_F(Ui, RejectedModuleRunsNoConverter) {
    ui->choose_module(dir.filePath("missing.zpm"));
    EXPECT_TRUE(converter_calls.empty());
    EXPECT_EQ(title(), "missing.zpm");
    EXPECT_TRUE(visible(kPlayMarker));
    EXPECT_FALSE(player_is_playing(*player));
}

#ifdef ZPM_CONZPM_EXE
// The real converter, found on PATH, with a name it would not have chosen itself.
TEST_F(Ui, RealConverterWritesWhereThePlayerLooks) {
    const QString conzpm_dir = QFileInfo(ZPM_CONZPM_EXE).absolutePath();
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", conzpm_dir.toLocal8Bit() + ":" + saved_path);
    ui = std::make_unique<PlayerUi>(*player, *window);   // with the real converter
    ASSERT_TRUE(QDir().mkpath(dir.filePath("my songs")));
    for (const char* name : {"my songs/demo.zpm.zpm", "my songs/song.bin"}) {
        const QString old = file(name, old_song());
        ui->choose_module(old);
        EXPECT_TRUE(player_is_playing(*player)) << name;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(converted_file_name(old.toStdString())))) << name;
        EXPECT_EQ(title(), QFileInfo(old).fileName());
    }
    qputenv("PATH", saved_path);
}
#endif

TEST(UiConverter, FoundNextToThePlayerThenInTheBuildTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("app") && QDir(dir.path()).mkpath("converter") && QDir(dir.path()).mkpath("bin"));
    auto make_program = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    make_program(dir.filePath("converter/conzpm"));
    make_program(dir.filePath("bin/conzpm"));
    EXPECT_EQ(find_converter(dir.filePath("app")), dir.filePath("converter/conzpm"));
    EXPECT_EQ(find_converter(dir.filePath("bin")), dir.filePath("bin/conzpm"));
}

}  // namespace
}  // namespace zpm::app
