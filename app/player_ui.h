// The playback UI: what the controls do, the update on every timer tick, the
// open action with its file dialog, and the loading of a chosen module with
// the one-time conversion of an older module (app_open_module).
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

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

class PlayerUi : public QObject {
    Q_OBJECT
public:
    PlayerUi(SongPlayer& player, PlayerWindow& window);
    ~PlayerUi() override;

    AppState& state() { return state_; }
    const AppState& state() const { return state_; }

    // Replaceable for tests: the open dialog, and running the converter on
    // (module, converted name) until it ends.
    std::function<QString()> choose_file;
    std::function<void(const QString& module, const QString& converted)> run_converter;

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

signals:
    // The loop ends: the close tab or a character key (the song is closed).
    void exit_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool load_and_start(const QString& path);   // true on a load fault
    void title_refresh();
    void end_loop();
    void show(int id, bool visible);
    QString default_choose_file();
    void default_run_converter(const QString& module, const QString& converted);

    SongPlayer& player_;
    PlayerWindow& window_;
    AppState state_;
    QTimer timer_;
    bool replay_pending_ = false;
    // Bumped by every action that changes what plays, so that a replay wait
    // that was overtaken by the user does not restart the song.
    uint64_t action_generation_ = 0;
};

}  // namespace zpm::app
