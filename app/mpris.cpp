// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>
#include <cmath>
#include <limits>
#include <unistd.h>

#include "app/about.h"
#include "app/app_text.h"
#include "app/association.h"
#include "app/player_ui.h"
#include "player/player.h"

namespace zpm::app {

namespace {

// MPRIS's reserved track path, reported while no file is chosen.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Each chosen file gets a track id made of this prefix plus a hex hash of its path.
constexpr const char* kTrackPathPrefix = "/org/zpm/zpmplayer/track/";

}  // namespace

// org.mpris.MediaPlayer2: who the player is.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ can_quit)
    Q_PROPERTY(bool CanRaise READ can_raise)
    Q_PROPERTY(bool HasTrackList READ has_track_list)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktop_entry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uri_schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mime_types)
public:
    // Parented to Mpris, so it is exported by ExportAdaptors when Mpris registers and is deleted
    // with it.
    explicit MprisRootAdaptor(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}
    bool can_quit() const { return true; }
    bool can_raise() const { return true; }
    // With HasTrackList false, clients do not expect a TrackList interface on the object.
    bool has_track_list() const { return false; }
    QString identity() const { return kInstanceDisplayName; }
    QString desktop_entry() const { return kDesktopFileName; }
    QStringList uri_schemes() const { return {"file"}; }
    QStringList mime_types() const { return {kMimeType}; }
public slots:
    void Raise() { mpris_->raise(); }
    void Quit() { mpris_->quit(); }
private:
    static constexpr const char* kInstanceDisplayName = "zpmPlayer";
    Mpris* mpris_;
};

// org.mpris.MediaPlayer2.Player: what plays, and the transport.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playback_status)
    Q_PROPERTY(QString LoopStatus READ loop_status WRITE set_loop_status)
    Q_PROPERTY(double Rate READ rate WRITE set_rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE set_volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ can_play)
    Q_PROPERTY(bool CanPause READ can_pause)
    Q_PROPERTY(bool CanSeek READ can_seek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}
    QString playback_status() const { return mpris_->playback_status(); }
    QString loop_status() const { return mpris_->loop_status(); }
    void set_loop_status(const QString& status) { mpris_->set_loop_status(status); }
    // MinimumRate and MaximumRate read this same 1.0, so normal speed is the only rate offered;
    // set_rate drops writes.
    double rate() const { return 1.0; }
    void set_rate(double) {}
    QVariantMap metadata() const { return mpris_->metadata(); }
    double volume() const { return mpris_->volume(); }
    void set_volume(double v) { mpris_->set_volume(v); }
    qlonglong position() const { return mpris_->position_us(); }
    // Back the fixed properties: CanGoNext and CanGoPrevious are false, matching the empty Next
    // and Previous slots, and CanControl is true.
    bool no() const { return false; }
    bool yes() const { return true; }
    bool can_play() const { return mpris_->can_play(); }
    bool can_pause() const { return mpris_->can_pause(); }
    bool can_seek() const { return mpris_->can_seek(); }
public slots:
    void Next() {}
    void Previous() {}
    void Pause() { mpris_->pause(); }
    void PlayPause() { mpris_->play_pause(); }
    void Stop() { mpris_->stop(); }
    void Play() { mpris_->play(); }
    void Seek(qlonglong offset) { mpris_->seek(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) { mpris_->set_position(track, position); }
    void OpenUri(const QString& uri) { mpris_->open_uri(uri); }
signals:
    // Emitted only by the lambda in the Mpris constructor; the adaptor relays it on the bus.
    void Seeked(qlonglong position);
private:
    Mpris* mpris_;
};

Mpris::Mpris(PlayerUi& ui, QObject* parent) : QObject(parent), ui_(ui) {
    new MprisRootAdaptor(this);
    auto* player = new MprisPlayerAdaptor(this);
    // The UI reports milliseconds and MPRIS wants microseconds: a seek to 1500 ms goes out as
    // 1500000.
    connect(&ui_, &PlayerUi::seeked, player, [player](int64_t ms) { emit player->Seeked(ms * 1000); });
    // Set up here but started only after a successful registration.
    poll_.setInterval(kMprisPollMs);
    connect(&poll_, &QTimer::timeout, this, &Mpris::publish_changes);
}

Mpris::~Mpris() {
    // An empty service_ means nothing was claimed, so there is nothing to undo.
    if (service_.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kMprisPath);
    bus.unregisterService(service_);
}

bool Mpris::register_on_session_bus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object is exported before any name is claimed, so it is already there when a client that
    // sees the name calls it.
    if (!bus.registerObject(kMprisPath, this, QDBusConnection::ExportAdaptors)) return false;
    // An older player that is just ending may still hold the name: this one
    // then takes the per-process name the desktop also looks for.
    for (const QString& name : {QString(kMprisService), QString(kMprisService) + ".instance" + QString::number(getpid())}) {
        // For example, with process id 4242 the fallback is
        // org.mpris.MediaPlayer2.zpmplayer.instance4242.
        if (bus.registerService(name)) {
            service_ = name;
            break;
        }
    }
    if (service_.isEmpty()) {
        // No name was claimed, so the export is withdrawn and the bus is left as it was.
        bus.unregisterObject(kMprisPath);
        return false;
    }
    // The baseline for publish_changes, so the first poll sends only what changed after
    // registration.
    last_ = player_properties();
    poll_.start();
    return true;
}

QString Mpris::playback_status() const {
    switch (ui_.playback()) {
    case Playback::playing: return "Playing";
    case Playback::paused: return "Paused";
    // Falls out of the switch to share the "Stopped" return.
    case Playback::stopped: break;
    }
    return "Stopped";
}

QString Mpris::loop_status() const { return ui_.state().replay_enabled == 1 ? "Track" : "None"; }

void Mpris::set_loop_status(const QString& status) {
    // With one song, Playlist looping means the same as Track; the toggle only flips, so it is
    // called only when the requested state differs.
    const bool on = status == "Track" || status == "Playlist";
    if (on != (ui_.state().replay_enabled == 1)) ui_.replay_toggle_action();
}

QDBusObjectPath Mpris::track_id() const {
    const QString& file = ui_.state().current_file;
    if (file.isEmpty()) return QDBusObjectPath(kNoTrack);
    // The same path gives the same id while the process runs, and set_position compares against
    // it.
    return QDBusObjectPath(kTrackPathPrefix + QString::number(qHash(file), 16));
}

QVariantMap Mpris::metadata() const {
    const QString& file = ui_.state().current_file;
    QVariantMap m;
    // The track id is always present, even for kNoTrack.
    m["mpris:trackid"] = QVariant::fromValue(track_id());
    if (file.isEmpty()) return m;
    // Length is given only while a song is open: 95000 ms becomes 95000000 µs.
    if (ui_.song_open()) m["mpris:length"] = static_cast<qlonglong>(ui_.length_ms()) * 1000;
    m["xesam:title"] = QString::fromStdString(file_part(file.toStdString()));
    m["xesam:url"] = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString();
    return m;
}

// 0 while no song is open, and ms scaled to µs otherwise.
qlonglong Mpris::position_us() const { return ui_.song_open() ? static_cast<qlonglong>(ui_.position_ms()) * 1000 : 0; }

double Mpris::volume() const { return ui_.volume_percent() / 100.0; }

void Mpris::set_volume(double volume) {
    // NaN is rejected first, because clamp would let it through and lround of NaN has no defined
    // result.
    if (std::isnan(volume)) return;
    // For example, 0.456 gives 46 percent and 1.7 clamps to 100.
    ui_.set_volume_percent(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

// True for a file that failed to load as well; play() then decides whether to read it again.
bool Mpris::can_play() const { return !ui_.state().current_file.isEmpty(); }
bool Mpris::can_pause() const { return can_play(); }
bool Mpris::can_seek() const { return ui_.song_open(); }

void Mpris::raise() { ui_.raise_window(); }
void Mpris::quit() { ui_.quit(); }
void Mpris::play() { ui_.play(); }
void Mpris::pause() { ui_.pause(); }

void Mpris::play_pause() {
    if (ui_.playback() == Playback::playing) ui_.pause();
    else ui_.play();
}

void Mpris::stop() { ui_.stop_action(); }

void Mpris::seek(qlonglong offset_us) {
    if (!can_seek()) return;
    // Any program on the bus may send any offset: the sum saturates instead
    // of overflowing (a position lies well inside the range either way).
    qlonglong target = 0;
    // A relative offset: at 10000000 µs, an offset of -15000000 gives -5000000, which the clamp
    // below raises to 0.
    if (__builtin_add_overflow(position_us(), offset_us, &target))
        target = offset_us > 0 ? std::numeric_limits<qlonglong>::max() : std::numeric_limits<qlonglong>::min();
    // Past the end acts like Next, and with no next song playing stops.
    if (target > static_cast<qlonglong>(ui_.length_ms()) * 1000) {
        ui_.stop_action();
        return;
    }
    // Negative targets go to 0, and the division truncates: 10500999 µs seeks to 10500 ms.
    ui_.seek_to(std::max<qlonglong>(target, 0) / 1000);
}

void Mpris::set_position(const QDBusObjectPath& track, qlonglong position) {
    // A request for a track that is no longer current is ignored.
    if (!can_seek() || track != track_id()) return;
    // Out-of-range positions are ignored, not clamped: with 60000 ms, 0..60000000 µs is accepted.
    if (position < 0 || position > static_cast<qlonglong>(ui_.length_ms()) * 1000) return;
    ui_.seek_to(position / 1000);
}

void Mpris::open_uri(const QString& uri) { ui_.open_uri(uri); }

// The properties the poll watches; Position is left out, so its steady advance sends no signal and
// clients learn of jumps through Seeked.
QVariantMap Mpris::player_properties() const {
    return {{"PlaybackStatus", playback_status()}, {"LoopStatus", loop_status()}, {"Metadata", metadata()},
            {"Volume", volume()},                  {"CanPlay", can_play()},       {"CanPause", can_pause()},
            {"CanSeek", can_seek()}};
}

void Mpris::publish_changes() {
    const QVariantMap now = player_properties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (last_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    // Updated even before a name is claimed, so the later comparison starts from the current
    // state.
    last_ = now;
    if (changed.isEmpty() || service_.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kMprisPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // PropertiesChanged carries the interface name, the changed values and an empty list of
    // invalidated names.
    signal << QString(kMprisPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace zpm::app

#include "mpris.moc"
