// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zpm::app {

struct SingleInstance::Connection {
    int fd = -1;
    uint64_t serial = 0;     // order of arrival
    qint64 received = 0;     // bytes read so far
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> idle;
    QByteArray buffer;
};

namespace {

// The process name an older player has; only such a process is ended by signal.
constexpr const char* kPlayerProcessName = "zpmplayer";

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool socket_address(const QString& path, sockaddr_un& addr) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<size_t>(native.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
    return true;
}

bool peer_credentials(int fd, ucred& cred) {
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
}

// True once the peer has closed its end (it ended), false when ms passed first.
bool wait_for_end(int fd, int ms) {
    QElapsedTimer clock;
    clock.start();
    char scratch[256];
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r < 0;
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
    }
}

bool take_lock(int fd, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (clock.elapsed() >= ms) return false;
        QThread::msleep(10);
    }
    return true;
}

bool is_player_process(pid_t pid) {
    QFile comm(QString("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return false;
    return comm.readAll().trimmed() == kPlayerProcessName;
}

}  // namespace

bool private_folder(const QString& path, QString* why) {
    auto fail = [&](const QString& reason) {
        if (why) *why = path + ": " + reason;
        return false;
    };
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return fail("not a folder");
    if (st.st_uid != ::getuid()) return fail("owned by another user");
    if ((st.st_mode & 077) != 0) return fail("open to other users");
    return true;
}

QString instance_folder(QString* why) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && private_folder(runtime)) return runtime;
    // The temporary folder is shared by every user: the socket goes into a
    // folder of this user's own, and one that someone else made is refused.
    const QString folder = QDir::tempPath() + "/" + kInstanceName + "-" + QString::number(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!private_folder(folder, why)) return {};
    return folder;
}

QString instance_socket_path(QString* why) {
    const QString folder = instance_folder(why);
    return folder.isEmpty() ? QString() : folder + "/" + kInstanceName;
}

SingleInstance::SingleInstance(const QString& socket_path, QObject* parent) : QObject(parent), path_(socket_path) {}

SingleInstance::~SingleInstance() { release(); }

ClaimResult SingleInstance::claim() {
    sockaddr_un addr{};
    if (!socket_address(path_, addr)) return ClaimResult::failed;
    const QByteArray lock_path = QFile::encodeName(path_ + ".lock");
    UniqueFd lock(::open(lock_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) return ClaimResult::failed;
    // Without the lock within the wait a claimer before this one hangs;
    // carrying on still ends it below.
    take_lock(lock.get(), kClaimLockWaitMs);

    ClaimResult result = ClaimResult::no_older;
    {
        UniqueFd older(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ucred cred{};
        if (older.get() >= 0 && ::connect(older.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            peer_credentials(older.get(), cred) && cred.uid == ::getuid()) {
            const QByteArray message = QByteArray(kActivateMessage) + '\n';
            ::send(older.get(), message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL);
            // The older player keeps its end open until its process is gone.
            if (wait_for_end(older.get(), kOlderInstanceWaitMs)) {
                result = ClaimResult::older_ended;
            } else if (cred.pid > 0 && is_player_process(cred.pid)) {
                // It hangs (a song that blocks, a stopped process): the newer
                // player still wins.
                ::kill(cred.pid, SIGTERM);
                if (!wait_for_end(older.get(), kOlderInstanceKillWaitMs)) {
                    ::kill(cred.pid, SIGKILL);
                    wait_for_end(older.get(), kOlderInstanceKillWaitMs);
                }
                result = ClaimResult::older_killed;
            }
        }
    }
    ::unlink(addr.sun_path);
    if (!listen_now()) result = ClaimResult::failed;
    ::flock(lock.get(), LOCK_UN);
    return result;
}

bool SingleInstance::listen_now() {
    sockaddr_un addr{};
    if (!socket_address(path_, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    struct stat st {};
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kMaxConnections) != 0 ||
        ::stat(addr.sun_path, &st) != 0) {
        ::close(fd);
        return false;
    }
    listen_fd_ = fd;
    socket_dev_ = st.st_dev;
    socket_ino_ = st.st_ino;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::on_connection);
    return true;
}

void SingleInstance::release() {
    while (!connections_.empty()) drop(connections_.begin()->first);
    if (listen_fd_ < 0) return;
    notifier_.reset();
    // A newer player may already listen under the name: only this player's
    // own socket is removed.
    const QByteArray native = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && st.st_dev == socket_dev_ && st.st_ino == socket_ino_)
        ::unlink(native.constData());
    ::close(listen_fd_);
    listen_fd_ = -1;
}

void SingleInstance::on_connection() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        ucred cred{};
        if (!peer_credentials(fd, cred) || cred.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        // When all places are taken, the peer that came first goes: it had
        // its time to speak. Refusing the newcomer instead would let a few
        // silent peers turn a newer player away, and it would take the
        // closed connection for this player's end and run beside it.
        if (static_cast<int>(connections_.size()) >= kMaxConnections) {
            auto oldest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
                return a.second->serial < b.second->serial;
            });
            drop(oldest->first);
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->serial = ++connections_accepted_;
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { on_readable(fd); });
        c->idle = std::make_unique<QTimer>();
        c->idle->setSingleShot(true);
        connect(c->idle.get(), &QTimer::timeout, this, [this, fd] { drop(fd); });
        c->idle->start(kConnectionIdleMs);
        connections_[fd] = std::move(c);
    }
}

void SingleInstance::on_readable(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char chunk[1024];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            drop(fd);
            return;
        }
        c.buffer.append(chunk, static_cast<int>(n));
        c.received += n;
        for (int newline = c.buffer.indexOf('\n'); newline >= 0 && newline <= kMaxMessageBytes;
             newline = c.buffer.indexOf('\n')) {
            const QByteArray line = c.buffer.left(newline).trimmed();
            c.buffer.remove(0, newline + 1);
            if (line == kActivateMessage) {
                // The handler may end the process or release this listener.
                emit activate_received();
                return;
            }
        }
        // One short line is all a peer has to say: whoever sends more, in
        // one line or many, is cut off before it can keep the player busy.
        if (c.buffer.size() > kMaxMessageBytes || c.received > kMaxMessageBytes) {
            drop(fd);
            return;
        }
    }
}

void SingleInstance::drop(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    std::unique_ptr<Connection> c = std::move(it->second);
    connections_.erase(it);
    c->notifier->setEnabled(false);
    ::close(fd);
    // Deleting now could be inside one of its own signals.
    c->notifier.release()->deleteLater();
    c->idle.release()->deleteLater();
}

}  // namespace zpm::app
