// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The media-player interface on a private session bus (the test_app_mpris
// run starts one with dbus-run-session): playerctl drives the player as the
// desktop's media keys and sound menu would, and the signals arrive.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "app/mpris.h"
#include "app/player_ui.h"
#include "app/player_window.h"
#include "player/player.h"
#include "support/song_builder.h"

namespace zpm::app {
namespace {

// Accepts every open and ignores volume, so the player can be created and driven on a machine with
// no sound device. The render callback given to open is dropped, so this output never renders.
class SilentOutput : public PlayerOutput {
public:
    bool open(RenderCallback, void*) override { return true; }
    void close() override {}
    void set_volume(float) override {}
};

// Receives the bus signals the player sends.
class BusListener : public QObject {
    Q_OBJECT
public:
    // PlaybackStatus values in the order the PropertiesChanged signals arrived.
    QStringList statuses;
    // Positions carried by Seeked signals, in microseconds, as the test compares them with the
    // player's milliseconds times 1000.
    QList<qlonglong> seeks;
public slots:
    // Keeps a value only when the change is on the player interface and includes PlaybackStatus.
    // Changes to other interfaces, or to other properties alone, leave the list as it was.
    void properties_changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == kMprisPlayerInterface && changed.contains("PlaybackStatus"))
            statuses << changed.value("PlaybackStatus").toString();
    }
    void seeked(qlonglong position) { seeks << position; }
};

// Spins the event loop rather than sleeping, so queued bus messages and signals are delivered
// while the time passes.
void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class MprisBus : public testing::Test {
protected:
    // Skips unless ZPM_PRIVATE_BUS is 1, so the test never registers a service on a person's own
    // session bus. Each object is built on the one before it: player, then window, then the UI
    // over both, then the bus adaptor over the UI. The song file name has a space in it, which
    // then shows up in the URL check.
    void SetUp() override {
        if (qEnvironmentVariable("ZPM_PRIVATE_BUS") != "1")
            GTEST_SKIP() << "needs the private session bus of the test_app_mpris run";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(dir.isValid());
        player = player_create_seeded(0);
        player_set_output(*player, &output);
        window = std::make_unique<PlayerWindow>(load_skin_pictures());
        ui = std::make_unique<PlayerUi>(*player, *window);
        ui->report = [](const QString&) {};
        mpris = std::make_unique<Mpris>(*ui);
        ASSERT_TRUE(mpris->register_on_session_bus());
        EXPECT_EQ(mpris->service_name(), kMprisService);
        song = dir.filePath("a song.zpm");
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 100 seconds: one note held from the start to the end.
        const std::vector<uint8_t> bytes =
            test::SongBuilder().patch(0, test::simple_patch()).note(0, 0, 60, 100).note(0, 96000, 60, 0).build();
        // The QFile closes when it leaves scope at the end of SetUp, so the bytes are on disk
        // before any test opens the song.
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    // Tears down in reverse order of creation: the adaptor refers to the UI, and the UI refers to
    // the window and player. The player is null when SetUp skipped before creating it, hence the
    // check.
    void TearDown() override {
        mpris.reset();
        ui.reset();
        window.reset();
        if (player) player_close(*player);
    }

    // Runs playerctl on this player while the event loop keeps answering.
    QString playerctl(const QStringList& args) {
        // waitForFinished alone would block this thread. playerctl's calls are answered by this
        // same process's event loop, so the loop is pumped while waiting, with a 10 s cap.
        QProcess p;
        // playerctl picks a player by the part of its bus name after the MPRIS prefix, so this
        // must match kMprisService.
        p.start("playerctl", QStringList{"--player=zpmplayer"} + args);
        EXPECT_TRUE(p.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        while (p.state() != QProcess::NotRunning && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            p.waitForFinished(10);
        }
        // Gives the state changes and signals caused by the command time to arrive before the
        // caller checks them.
        pump(50);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // findExecutable searches PATH and returns an empty string when nothing is found.
    bool have_playerctl() const { return !QStandardPaths::findExecutable("playerctl").isEmpty(); }

    QTemporaryDir dir;
    SilentOutput output;
    PlayerPtr player;
    std::unique_ptr<PlayerWindow> window;
    std::unique_ptr<PlayerUi> ui;
    std::unique_ptr<Mpris> mpris;
    QString song;
};

TEST_F(MprisBus, RootPropertiesNameThePlayer) {
    QDBusInterface root(kMprisService, kMprisPath, kMprisRootInterface);
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.property("Identity").toString(), "zpmPlayer");
    EXPECT_EQ(root.property("DesktopEntry").toString(), "zpmplayer");
    EXPECT_EQ(root.property("SupportedMimeTypes").toStringList(), QStringList{"audio/x-zpm"});
    QDBusInterface transport(kMprisService, kMprisPath, kMprisPlayerInterface);
    EXPECT_TRUE(transport.property("CanControl").toBool());
    // CanPlay is false until a song has been chosen, while CanControl is already true.
    EXPECT_FALSE(transport.property("CanPlay").toBool());   // nothing chosen yet
}

TEST_F(MprisBus, PlayerctlControlsPlayback) {
    if (!have_playerctl()) GTEST_SKIP() << "playerctl is not installed";
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    ui->choose_module(song);
    EXPECT_EQ(playerctl({"status"}), "Playing");
    // mpris:length is in microseconds: the 100 s song gives 100000000. xesam:url is the file URL
    // as QUrl writes it, so the space in the name is percent-encoded.
    EXPECT_EQ(playerctl({"metadata", "--format", "{{mpris:length}}|{{xesam:title}}|{{xesam:url}}"}),
              "100000000|a song.zpm|" + QUrl::fromLocalFile(song).toString());

    playerctl({"pause"});
    EXPECT_EQ(ui->playback(), Playback::paused);
    EXPECT_EQ(playerctl({"status"}), "Paused");
    playerctl({"play"});
    EXPECT_EQ(ui->playback(), Playback::playing);
    playerctl({"play-pause"});
    EXPECT_EQ(ui->playback(), Playback::paused);
    playerctl({"play-pause"});
    EXPECT_EQ(ui->playback(), Playback::playing);

    // Bus volume 0.0 to 1.0 maps onto the 0 to 100 slider: 0.4 gives 40.
    playerctl({"volume", "0.4"});
    EXPECT_EQ(window->slider(kVolumeSlider)->value(), 40);

    // playerctl takes seconds here. The seek lands on the last event at or before 30 s, which is
    // the note at 0, so the position stays in its first second.
    playerctl({"position", "30"});
    EXPECT_EQ(player_position_ms(*player) / 1000, 0);   // the song's only event before 30 s is at 0
    EXPECT_EQ(ui->playback(), Playback::playing);

    // Loop status Track is the player's replay switch.
    playerctl({"loop", "Track"});
    EXPECT_EQ(ui->state().replay_enabled, 1);
    EXPECT_EQ(playerctl({"loop"}), "Track");

    playerctl({"stop"});
    EXPECT_EQ(ui->playback(), Playback::stopped);
    EXPECT_EQ(playerctl({"status"}), "Stopped");

    // After a stop, OpenUri with the same file URL starts it playing again.
    playerctl({"open", QUrl::fromLocalFile(song).toString()});
    EXPECT_EQ(ui->playback(), Playback::playing);
}

TEST_F(MprisBus, SignalsFollowTheWindowsActions) {
    BusListener listener;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The old-style SLOT strings must match the slot signatures of the Q_OBJECT listener exactly,
    // or connect returns false.
    ASSERT_TRUE(bus.connect(kMprisService, kMprisPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                            &listener, SLOT(properties_changed(QString, QVariantMap, QStringList))));
    ASSERT_TRUE(bus.connect(kMprisService, kMprisPath, kMprisPlayerInterface, "Seeked", &listener,
                            SLOT(seeked(qlonglong))));
    ui->choose_module(song);
    pump(400);
    ui->pause_action();
    pump(400);
    // Seeking while paused resumes playback, so a second Playing follows Paused.
    ui->seek_to(20000);
    pump(400);
    EXPECT_EQ(listener.statuses, (QStringList{"Playing", "Paused", "Playing"}));
    ASSERT_EQ(listener.seeks.size(), 1);
    // Exactly one Seeked signal, from seek_to, carrying the player's position in microseconds.
    EXPECT_EQ(listener.seeks[0], static_cast<qlonglong>(player_position_ms(*player)) * 1000);

    // Seek and SetPosition from the bus.
    QDBusInterface transport(kMprisService, kMprisPath, kMprisPlayerInterface);
    const QDBusObjectPath track = mpris->track_id();
    // SetPosition with the current track id moves to 50 s and adds a second Seeked.
    transport.call("SetPosition", QVariant::fromValue(track), qlonglong(50'000'000));
    // A track id that is not the current one is ignored, so no Seeked is added.
    transport.call("SetPosition", QVariant::fromValue(QDBusObjectPath("/other")), qlonglong(10'000'000));
    // 500 s is past the 100 s song, so it stops playback and sends no Seeked. That leaves two
    // seeks in all.
    transport.call("Seek", qlonglong(500'000'000));   // past the end: stops
    pump(300);
    EXPECT_EQ(listener.seeks.size(), 2);
    EXPECT_EQ(ui->playback(), Playback::stopped);
}

}  // namespace
}  // namespace zpm::app

#include "mpris_test.moc"
