// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The player on the desktop's session bus as an MPRIS 2 media player
// (org.mpris.MediaPlayer2.zpmplayer): media keys, the desktop's sound menu
// and playerctl control it through this. It calls the same actions as the
// keys of the window, so both always agree; a poll of the UI's state sends
// PropertiesChanged for what changed, and every seek sends Seeked.
#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace zpm::app {

class PlayerUi;

inline constexpr const char* kMprisService = "org.mpris.MediaPlayer2.zpmplayer";
inline constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kMprisRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kMprisPlayerInterface = "org.mpris.MediaPlayer2.Player";
// How often the state is compared with what the bus was told last.
inline constexpr int kMprisPollMs = 100;

class Mpris : public QObject {
    Q_OBJECT
public:
    explicit Mpris(PlayerUi& ui, QObject* parent = nullptr);
    ~Mpris() override;

    // Claims the name on the session bus and exports the object; false (and
    // the player carries on without) when there is no session bus.
    bool register_on_session_bus();
    QString service_name() const { return service_; }

    // The state as the bus sees it.
    QString playback_status() const;
    QString loop_status() const;
    void set_loop_status(const QString& status);
    QVariantMap metadata() const;
    QDBusObjectPath track_id() const;
    qlonglong position_us() const;
    double volume() const;
    void set_volume(double volume);
    bool can_play() const;
    bool can_pause() const;
    bool can_seek() const;

    // The methods of both interfaces.
    void raise();
    void quit();
    void play();
    void pause();
    void play_pause();
    void stop();
    void seek(qlonglong offset_us);
    void set_position(const QDBusObjectPath& track, qlonglong position_us);
    // Plays a local .zpm file; for anything else (a folder, another scheme,
    // a malformed or empty URI) reports one line through the UI.
    void open_uri(const QString& uri);

    // Sends PropertiesChanged for what changed since the last call.
    void publish_changes();

private:
    QVariantMap player_properties() const;

    PlayerUi& ui_;
    QString service_;
    QTimer poll_;
    QVariantMap last_;
    int track_serial_ = 0;
    QString track_file_;
};

}  // namespace zpm::app
