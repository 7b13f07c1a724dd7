// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Newest wins: the real program in several processes, a private runtime
// folder; and the listener against peers that do not play by the rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/single_instance.h"
#include "support/song_builder.h"

namespace zpm::app {
namespace {

class Instance : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        if (env.value("QT_QPA_PLATFORM").isEmpty()) env.insert("QT_QPA_PLATFORM", "offscreen");
        // The players under test stay off the desktop's session bus.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        // No sound card needed: the output opens its null device or fails quietly.
        env.insert("ALSA_CONFIG_PATH", dir.filePath("asound.conf"));
        QFile conf(dir.filePath("asound.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("pcm.!default { type null }\n");
    }
    void TearDown() override {
        for (QProcess* p : players) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess* start_player(const QStringList& args = {}, bool keep_stderr = false) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        if (!keep_stderr) p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!keep_stderr) p->setStandardOutputFile(QProcess::nullDevice());
        p->start(ZPM_PLAYER_EXE, args);
        players.push_back(p);
        return p;
    }
    int running() const {
        int n = 0;
        for (QProcess* p : players) n += p->state() != QProcess::NotRunning;
        return n;
    }
    // Pumps the processes' events until only `count` run or ms passed.
    bool settles_to(int count, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            for (QProcess* p : players) p->waitForFinished(20);
            if (running() == count) return true;
        }
        return running() == count;
    }
    // True once a player answers on the socket.
    bool answers(int within_ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < within_ms) {
            QLocalSocket probe;
            probe.connectToServer(socket_path());
            if (probe.waitForConnected(100)) return true;
            QThread::msleep(50);
        }
        return false;
    }
    QString socket_path() const { return dir.filePath("zpmPlayer"); }

    QTemporaryDir dir;
    QProcessEnvironment env;
    std::vector<QProcess*> players;
};

TEST_F(Instance, SecondPlayerEndsTheFirst) {
    QProcess* first = start_player();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(answers(20000));
    QProcess* second = start_player();
    ASSERT_TRUE(second->waitForStarted(10000));
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    // The newer one carries on and now answers itself.
    EXPECT_TRUE(answers(20000));
    EXPECT_EQ(second->state(), QProcess::Running);
}

TEST_F(Instance, StaleSocketIsTakenOver) {
    // A socket file that nobody listens on, as a crashed player leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket_path());
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socket_path()));

    QProcess* player = start_player();
    ASSERT_TRUE(player->waitForStarted(10000));
    EXPECT_TRUE(answers(20000));
    EXPECT_EQ(player->state(), QProcess::Running);
}

TEST_F(Instance, ActivateMessageReachesTheListener) {
    SingleInstance older(socket_path());
    EXPECT_EQ(older.claim(), ClaimResult::no_older);
    ASSERT_TRUE(older.listening());
    bool activated = false;
    QObject::connect(&older, &SingleInstance::activate_received, [&] {
        activated = true;
        older.release();
    });
    QLocalSocket newer;
    newer.connectToServer(socket_path());
    ASSERT_TRUE(newer.waitForConnected(2000));
    newer.write(QByteArray(kActivateMessage) + '\n');
    newer.flush();
    QElapsedTimer clock;
    clock.start();
    while (!activated && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(activated);
    EXPECT_FALSE(QFile::exists(socket_path()));
}

TEST_F(Instance, SocketPathFollowsTheRuntimeFolder) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR"), saved_tmp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(instance_socket_path(), dir.path() + "/zpmPlayer");
    // Without a runtime folder: a private folder of this user's own in the
    // temporary folder, made when missing.
    ASSERT_TRUE(QDir(dir.path()).mkpath("tmp"));
    qputenv("TMPDIR", dir.filePath("tmp").toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = dir.filePath("tmp/zpmPlayer-" + QString::number(getuid()));
    EXPECT_EQ(instance_socket_path(), own + "/zpmPlayer");
    EXPECT_TRUE(private_folder(own));
    // A runtime folder others may enter is not used either.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::WriteOther);
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(instance_socket_path(), own + "/zpmPlayer");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", saved);
    qputenv("TMPDIR", saved_tmp);
    if (saved.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
    if (saved_tmp.isEmpty()) qunsetenv("TMPDIR");
}

// In a shared temporary folder another user can make the player's folder
// first: such a folder is refused, whatever it is.
TEST_F(Instance, FoldersOthersCouldReachAreRefused) {
    const QString base = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(base));
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool root_only;
    } cases[] = {
        {"open to all", [](const QString& p) { ::mkdir(QFile::encodeName(p).constData(), 0777); ::chmod(QFile::encodeName(p).constData(), 0777); }, false},
        {"group may enter", [](const QString& p) { ::mkdir(QFile::encodeName(p).constData(), 0750); }, false},
        {"a link to a private folder", [&](const QString& p) {
             QDir().mkpath(dir.filePath("target"));
             QFile::setPermissions(dir.filePath("target"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(dir.filePath("target"), p);
         }, false},
        {"a plain file", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); }, false},
        {"another user's", [](const QString& p) { ::mkdir(QFile::encodeName(p).constData(), 0700); (void)::chown(QFile::encodeName(p).constData(), 65534, 65534); }, true},
    };
    for (const Case& c : cases) {
        if (c.root_only && ::getuid() != 0) continue;
        const QString folder = base + "/" + c.name;
        c.make(folder);
        QString why;
        EXPECT_FALSE(private_folder(folder, &why)) << c.name;
        EXPECT_TRUE(why.startsWith(folder + ": ")) << why.toStdString();
    }
    ::mkdir(QFile::encodeName(base + "/mine").constData(), 0700);
    EXPECT_TRUE(private_folder(base + "/mine"));
}

// A file manager opening three selected files starts three players at once.
TEST_F(Instance, SimultaneousStartsLeaveExactlyOne) {
    for (int i = 0; i < 3; ++i) start_player();
    for (QProcess* p : players) ASSERT_TRUE(p->waitForStarted(10000));
    EXPECT_TRUE(settles_to(1, 60000)) << running() << " players run";
    EXPECT_TRUE(answers(20000));
    // And it stays at one.
    QThread::msleep(500);
    EXPECT_EQ(running(), 1);
    for (QProcess* p : players) {
        if (p->state() != QProcess::NotRunning) continue;
        EXPECT_EQ(p->exitCode(), 0);
    }
}

// A player that no longer reacts (here: stopped by a signal) is still ended
// by a newer one.
TEST_F(Instance, HangingOlderPlayerIsEndedAnyway) {
    QProcess* first = start_player();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(answers(20000));
    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGSTOP), 0);
    QProcess* second = start_player();
    ASSERT_TRUE(second->waitForStarted(10000));
    EXPECT_TRUE(first->waitForFinished(30000));
    EXPECT_TRUE(answers(20000));
    EXPECT_EQ(second->state(), QProcess::Running);
}

// A FIFO given as the song: refused at once with a line naming it, and the
// player stays responsive, so a newer start ends it the normal way.
TEST_F(Instance, FifoAsSongIsRefusedWithoutBlocking) {
    const QString fifo = dir.filePath("song.zpm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess* first = start_player({fifo}, true);
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(answers(20000));
    QElapsedTimer clock;
    clock.start();
    QByteArray err;
    while (!err.contains('\n') && clock.elapsed() < 20000) {
        first->waitForReadyRead(100);
        err += first->readAllStandardError();
    }
    EXPECT_TRUE(err.contains(QFile::encodeName(fifo) + ": not a regular file")) << err.toStdString();
    QProcess* second = start_player();
    ASSERT_TRUE(second->waitForStarted(10000));
    EXPECT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

// Without a sound device the player says so in one line naming the song
// (ALSA's own messages stay out of it) and keeps running, stopped.
TEST_F(Instance, MissingSoundDeviceIsOneLineOnStderr) {
    QFile conf(dir.filePath("asound.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("pcm.!default { type hw card 77 }\n");
    conf.close();
    const QString song = dir.filePath("song.zpm");
    const std::vector<uint8_t> bytes = test::one_note_song();
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    f.close();
    QProcess* player = start_player({song}, true);
    ASSERT_TRUE(player->waitForStarted(10000));
    ASSERT_TRUE(answers(20000));
    QElapsedTimer clock;
    clock.start();
    QByteArray err;
    while (!err.contains('\n') && clock.elapsed() < 20000) {
        player->waitForReadyRead(100);
        err += player->readAllStandardError();
    }
    QThread::msleep(300);
    err += player->readAllStandardError();
    QList<QByteArray> ours;
    for (const QByteArray& line : err.trimmed().split('\n')) {
        EXPECT_FALSE(line.startsWith("ALSA")) << err.toStdString();
        if (line.startsWith("zpmplayer: ")) ours << line;
    }
    ASSERT_EQ(ours.size(), 1) << err.toStdString();
    EXPECT_TRUE(ours[0].startsWith("zpmplayer: " + QFile::encodeName(song) + ": no sound device: ")) << err.toStdString();
    EXPECT_EQ(player->state(), QProcess::Running);
}

TEST_F(Instance, HelpAndVersionLeaveARunningPlayerAlone) {
    QProcess* first = start_player();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(answers(20000));
    for (const char* option : {"--help", "--version"}) {
        QProcess* asked = start_player({option}, true);
        ASSERT_TRUE(asked->waitForFinished(20000)) << option;
        EXPECT_EQ(asked->exitCode(), 0) << option;
        const QString out = QString::fromUtf8(asked->readAllStandardOutput());
        EXPECT_TRUE(out.contains(QString(option) == "--help" ? "Usage" : "zpmplayer " ZPM_VERSION)) << out.toStdString();
    }
    QThread::msleep(300);
    EXPECT_EQ(first->state(), QProcess::Running);
}

// --help and --version whose text cannot be written fail, as every
// program's standard output does.
TEST_F(Instance, HelpAndVersionToAFullDeviceFail) {
    for (const char* option : {"--help", "--version"}) {
        auto* p = new QProcess;
        players.push_back(p);
        p->setProcessEnvironment(env);
        p->setStandardOutputFile("/dev/full");
        p->start(ZPM_PLAYER_EXE, {option});
        ASSERT_TRUE(p->waitForFinished(20000)) << option;
        EXPECT_EQ(p->exitCode(), 4) << option;
        EXPECT_TRUE(p->readAllStandardError().contains("standard output: write error")) << option;
    }
}

// The running player against hostile peers on its socket: garbage, a 10 MB
// message, and more peers that connect and never send than it keeps. It
// stays responsive: a newer player still ends it, and exactly one runs.
TEST_F(Instance, RunningPlayerOutlastsHostilePeers) {
    QProcess* first = start_player();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(answers(20000));
    const QByteArray native = QFile::encodeName(socket_path());
    auto peer = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    // Sends up to `total` bytes until the player hangs up; the bytes it took.
    auto send_all = [](int fd, const QByteArray& block, qint64 total) {
        qint64 sent = 0;
        QElapsedTimer clock;
        clock.start();
        while (sent < total && clock.elapsed() < 10000) {
            const ssize_t n = ::send(fd, block.constData(), static_cast<size_t>(block.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += n;
            else if (errno == EAGAIN || errno == EWOULDBLOCK) QThread::msleep(5);
            else break;
        }
        return sent;
    };
    QByteArray garbage(65536, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) >> 3);
    const int noise = peer();
    send_all(noise, garbage, garbage.size());
    const int flood = peer();
    EXPECT_LT(send_all(flood, QByteArray(1 << 16, 'x'), 10 << 20), 10 << 20) << "a 10 MB message was read whole";
    std::vector<int> silent;
    for (int i = 0; i < kMaxConnections + 2; ++i) silent.push_back(peer());
    QThread::msleep(300);
    EXPECT_EQ(first->state(), QProcess::Running);

    QProcess* second = start_player();
    ASSERT_TRUE(second->waitForStarted(10000));
    EXPECT_TRUE(first->waitForFinished(20000)) << "the older player did not hear the newer one";
    EXPECT_TRUE(settles_to(1, 5000));
    EXPECT_EQ(second->state(), QProcess::Running);
    for (int fd : silent) ::close(fd);
    ::close(noise);
    ::close(flood);
}

// Peers that connect but do not send the one short line.
TEST_F(Instance, HostilePeersDoNotEndTheListener) {
    SingleInstance listener(socket_path());
    ASSERT_EQ(listener.claim(), ClaimResult::no_older);
    bool activated = false;
    QObject::connect(&listener, &SingleInstance::activate_received, [&] { activated = true; });
    auto pump = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    auto dropped = [&](QLocalSocket& s) {
        QElapsedTimer clock;
        clock.start();
        while (s.state() != QLocalSocket::UnconnectedState && clock.elapsed() < 3000) {
            pump(10);
            s.waitForReadyRead(10);
            s.readAll();
        }
        return s.state() == QLocalSocket::UnconnectedState;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool stays_connected;
    } cases[] = {
        {"a line without end", QByteArray(kMaxMessageBytes + 100, 'x'), false},
        {"a long line that ends", QByteArray(kMaxMessageBytes + 100, 'x') + '\n', false},
        {"the message after an overlong line", QByteArray(kMaxMessageBytes + 1, 'x') + '\n' + kActivateMessage + '\n', false},
        {"other lines", "hello\nWM_ACTIVATE\n\n", true},
        {"the message cut short", "WM_ACTIVATEOLDINST", true},
    };
    for (const Case& c : cases) {
        QLocalSocket peer;
        peer.connectToServer(socket_path());
        ASSERT_TRUE(peer.waitForConnected(2000)) << c.name;
        peer.write(c.bytes);
        peer.flush();
        pump(200);
        if (c.stays_connected) {
            EXPECT_EQ(peer.state(), QLocalSocket::ConnectedState) << c.name;
        } else {
            EXPECT_TRUE(dropped(peer)) << c.name;
        }
        EXPECT_FALSE(activated) << c.name;
        peer.abort();
        pump(50);
    }
    // Many idle peers at once: the listener keeps a bounded number.
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    for (int i = 0; i < 2 * kMaxConnections; ++i) {
        crowd.push_back(std::make_unique<QLocalSocket>());
        crowd.back()->connectToServer(socket_path());
        crowd.back()->waitForConnected(50);
    }
    pump(300);
    EXPECT_LE(listener.connection_count(), kMaxConnections);
    crowd.clear();
    pump(300);
    // Still listening, and the real message still works.
    QLocalSocket newer;
    newer.connectToServer(socket_path());
    ASSERT_TRUE(newer.waitForConnected(2000));
    newer.write(QByteArray(kActivateMessage) + '\n');
    newer.flush();
    QElapsedTimer clock;
    clock.start();
    while (!activated && clock.elapsed() < 5000) pump(20);
    EXPECT_TRUE(activated);
}

}  // namespace
}  // namespace zpm::app
