// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Only the newest player runs. The players of one user meet at a local
// socket "zpmPlayer" in a folder only that user can enter: the runtime folder
// when it is private, else a private folder of its own in the temporary
// folder. A starting player takes the lock file beside the socket, so that
// claims happen one after the other; then it tells the player listening
// there, if any, to end, waits (bounded) until that one has ended, ends it
// by signal if it did not, and listens itself before letting go of the lock.
// Any number of players started at the same moment so end in one.
//
// A listener takes messages only from a peer of its own user, reads at most
// kMaxMessageBytes per connection and drops a connection that sends more or
// stays silent too long; of more than kMaxConnections at once, the oldest
// is dropped, so that silent peers never keep a newer player out.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace zpm::app {

inline constexpr const char* kInstanceName = "zpmPlayer";
inline constexpr const char* kActivateMessage = "WM_ACTIVATEOLDINST_KT";
// How long an older player gets to end by itself, then after the signal.
inline constexpr int kOlderInstanceWaitMs = 2000;
inline constexpr int kOlderInstanceKillWaitMs = 2000;
// How long a starting player waits for the players starting before it.
inline constexpr int kClaimLockWaitMs = 20000;
// The activate message is one short line: anything longer is not one.
inline constexpr int kMaxMessageBytes = 4096;
inline constexpr int kMaxConnections = 8;
inline constexpr int kConnectionIdleMs = 5000;

// Whether path is a folder (not a link to one) that the current user owns
// and nobody else may enter; why says what is wrong when it is not.
bool private_folder(const QString& path, QString* why = nullptr);

// The folder of the socket: $XDG_RUNTIME_DIR when it is private, else
// <temporary folder>/zpmPlayer-<uid>, created private. Empty (and why set)
// when there is no such folder, for instance when another user made it first.
QString instance_folder(QString* why = nullptr);
// instance_folder() + "/zpmPlayer", or empty.
QString instance_socket_path(QString* why = nullptr);

enum class ClaimResult {
    no_older,      // nobody was listening
    older_ended,   // the older player ended when asked
    older_killed,  // it did not, and was ended by signal
    failed,        // no lock or no socket: this player runs on its own
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& socket_path, QObject* parent = nullptr);
    ~SingleInstance() override;

    ClaimResult claim();
    bool listening() const { return listen_fd_ >= 0; }
    // Stops listening and removes the socket when it is still this player's,
    // so a newer player can listen at once.
    void release();
    int connection_count() const { return static_cast<int>(connections_.size()); }

signals:
    // A newer player asked this one to end.
    void activate_received();

private:
    struct Connection;
    bool listen_now();
    void on_connection();
    void on_readable(int fd);
    void drop(int fd);

    QString path_;
    int listen_fd_ = -1;
    dev_t socket_dev_ = 0;
    ino_t socket_ino_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    uint64_t connections_accepted_ = 0;
};

}  // namespace zpm::app
