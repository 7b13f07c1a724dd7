// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The playback UI: what the controls do, the update on every timer tick, the
// open action with its file dialog, and the loading of a chosen module with
// the one-time conversion of an older module (app_open_module).
//
// Problems are visible: a song that cannot be loaded or converted, and a
// missing sound device, print one line on stderr naming the file and the
// reason, and the display shows a short error state with the stop marker and
// the whole reason as the window's tooltip.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QList>
#include <QString>
#include <QUrl>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "player/player.h"

namespace zpm::app {

class PlayerWindow;

// The update timer's interval: the tick a 1 ms request gets on the desktop
// platforms the player grew up on. Everything counted in ticks (the replay
// notice's 150) follows from it.
inline constexpr int kUpdateIntervalMs = 15;
inline constexpr int kReplayNoticeTicks = 150;
inline constexpr int kReplayWaitMs = 1000;
// The area around the position slider where a press starts a seek.
inline constexpr int kSeekLeft = 105, kSeekRight = 665, kSeekTop = 200, kSeekBottom = 223;

// Application state, owned by the GUI thread, zero or empty at start.
struct AppState {
    QString current_file;
    int32_t paused = 0;
    int32_t pause_position_ms = 0;
    int32_t seeking = 0;
    int32_t at_end = 0;
    int32_t replay_enabled = 0;
    int32_t replay_notice_visible = 0;
    int32_t replay_notice_ticks = 0;
    int32_t conversion_tried = 0;
    float master_vu_left = 0.0f;
    float master_vu_right = 0.0f;
};

// The converter next to the player first (also ../converter/ as in a build
// tree), then on PATH; empty when there is none.
QString find_converter(const QString& program_dir);

// Reads a song file without ever blocking: only a regular file is read (a
// FIFO or a device is refused at once), and at most as much as any song
// holds. False with why set on failure.
bool read_song_file(const QString& path, std::vector<uint8_t>& bytes, QString& why);

// What the desktop sees of the player.
enum class Playback { stopped, playing, paused };

class PlayerUi : public QObject {
    Q_OBJECT
public:
    PlayerUi(SongPlayer& player, PlayerWindow& window);
    ~PlayerUi() override;

    AppState& state() { return state_; }
    const AppState& state() const { return state_; }

    // Replaceable for tests: the open dialog (given the folder to start in),
    // and running the converter on (module, output file) until it ends; true
    // when its exit status says it converted.
    std::function<QString(const QString& folder)> choose_file;
    std::function<bool(const QString& module, const QString& output)> run_converter;
    // Empty while the sound output is open, else why it is not (set by the
    // program; none means there is no device to ask).
    std::function<QString()> sound_problem;
    // Where the one-line problem reports go (stderr unless replaced).
    std::function<void(const QString& line)> report;

    // The short problem the display shows, empty when there is none.
    const QString& problem() const { return problem_; }
    // "song.zpm: the reason", the window's tooltip while the problem lasts.
    const QString& problem_detail() const { return problem_detail_; }
    // The folder the open dialog starts in: the last song's.
    QString dialog_folder() const;

    void start_timer();
    bool timer_active() const { return timer_.isActive(); }
    int timer_interval() const { return timer_.interval(); }

    // The steps for a module chosen on the command line.
    void choose_module(const QString& path);
    void app_open_module(const QString& path);
    void app_show_module_state();

    void open_action();
    void stop_action();
    void pause_action();
    void replay_toggle_action();
    void volume_changed(int state);
    void close_action();
    void minimize_action();
    // Left-button press at a position in window coordinates, and release.
    void left_press(QPoint pos);
    void left_release();
    void update_tick();
    bool replay_wait_pending() const { return replay_pending_; }

    // For the desktop's media-player interface and the context menu.
    Playback playback() const;
    void play();
    void pause();
    void seek_to(int64_t ms);
    void set_volume_percent(int percent);
    void quit() { end_loop(); }
    void raise_window();
    bool song_open() const;
    int32_t length_ms() const { return player_length_ms(player_); }
    int32_t position_ms() const { return player_position_ms(player_); }
    int volume_percent() const;
    // .zpm files among dropped or opened URLs: the first one plays.
    bool open_urls(const QList<QUrl>& urls);
    // One URI from the desktop (MPRIS OpenUri): a .zpm file plays; anything
    // else is shown as not loaded, with its reason, as a failed load is.
    void open_uri(const QString& uri);
    void show_context_menu(QPoint global_pos);
    // Open..., About, Quit.
    void fill_context_menu(QMenu& menu);

signals:
    // The loop ends: the close tab or a character key (the song is closed).
    void exit_requested();
    // The position jumped (a seek), in milliseconds.
    void seeked(int64_t ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Attempt { started, not_loaded, load_fault };
    Attempt load_and_start(const QString& path, std::vector<uint8_t>* fault_bytes = nullptr);
    bool convert(const QString& path, QString& converted);
    void set_problem(const QString& path, const QString& reason, const QString& short_text);
    void show_problem_state();
    void clear_end_state();
    bool song_ended() const;
    void title_refresh();
    void end_loop();
    void show(int id, bool visible);
    QString default_choose_file(const QString& folder);
    bool default_run_converter(const QString& module, const QString& output);

    SongPlayer& player_;
    PlayerWindow& window_;
    AppState state_;
    QTimer timer_;
    bool replay_pending_ = false;
    // The pause key paused what plays now (paused alone stays up across a
    // new song, which then plays).
    bool holding_pause_ = false;
    QString problem_;
    // The file that failed to load, as it stood then (file_stamp): play()
    // tries it again only once it changed. Empty when the last choice
    // loaded, or failed for want of a sound device.
    QString failed_stamp_;
    bool sound_failed_ = false;
    QString problem_detail_;
    QString fault_reason_;       // why the last load faulted
    QString converter_message_;  // the converter's own last line
    QString last_folder_;
    // Bumped by every action that changes what plays, so that a replay wait
    // that was overtaken by the user does not restart the song.
    uint64_t action_generation_ = 0;
};

}  // namespace zpm::app
