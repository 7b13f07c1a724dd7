// Newest wins: the real program, two processes, a private runtime folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/single_instance.h"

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

    QProcess* start_player() {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(ZPM_PLAYER_EXE, {});
        players.push_back(p);
        return p;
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
    EXPECT_FALSE(older.claim());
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
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(instance_socket_path(), dir.path() + "/zpmPlayer");
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(instance_socket_path().endsWith("/zpmPlayer-" + QString::number(getuid())));
    if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
}  // namespace zpm::app
