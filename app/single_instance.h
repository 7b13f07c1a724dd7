// Only the newest player runs. A starting player connects to the local
// socket "zpmPlayer" in the user's runtime directory; when an older player
// answers, it sends the activate message and waits (bounded) until that one
// has ended. Then it takes the name over and listens itself: a later player
// ends this one the same way. A socket left behind by a crashed player does
// not answer and is simply replaced.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zpm::app {

inline constexpr const char* kInstanceName = "zpmPlayer";
inline constexpr const char* kActivateMessage = "WM_ACTIVATEOLDINST_KT";
inline constexpr int kOlderInstanceWaitMs = 2000;

// $XDG_RUNTIME_DIR/zpmPlayer, or a per-user name in the temporary folder.
QString instance_socket_path();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& socket_path, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Ends an older player, if one answers, then listens. True when an older
    // player was found (whether or not it ended within the wait).
    bool claim();
    bool listening() const { return server_.isListening(); }
    // Stops listening and removes the socket, so a newer player can listen at once.
    void release();

signals:
    // A newer player asked this one to end.
    void activate_received();

private:
    void on_connection();

    QString path_;
    QLocalServer server_;
};

}  // namespace zpm::app
