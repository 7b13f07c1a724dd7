#include "app/player_ui.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>

#include "app/app_text.h"
#include "app/player_window.h"

namespace zpm::app {

namespace {

constexpr ColorValue kTitleColor = rgb(247, 247, 247);

std::string native_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString from_std(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString find_converter(const QString& program_dir) {
    for (const QString& candidate : {program_dir + "/conzpm", program_dir + "/../converter/conzpm"}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return QStandardPaths::findExecutable("conzpm");
}

PlayerUi::PlayerUi(SongPlayer& player, PlayerWindow& window) : player_(player), window_(window) {
    choose_file = [this] { return default_choose_file(); };
    run_converter = [this](const QString& module, const QString& converted) {
        default_run_converter(module, converted);
    };
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kUpdateIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PlayerUi::update_tick);

    connect(window_.button(kOpenButton), &QAbstractButton::clicked, this, &PlayerUi::open_action);
    connect(window_.button(kStopButton), &QAbstractButton::clicked, this, &PlayerUi::stop_action);
    connect(window_.button(kPauseButton), &QAbstractButton::clicked, this, &PlayerUi::pause_action);
    connect(window_.replay_toggle(), &QAbstractButton::clicked, this, &PlayerUi::replay_toggle_action);
    connect(window_.image_area(kCloseButton), &ImageArea::pressed, this, &PlayerUi::close_action);
    connect(window_.image_area(kMinimizeButton), &ImageArea::pressed, this, &PlayerUi::minimize_action);
    window_.slider(kVolumeSlider)->setValue(100);
    connect(window_.slider(kVolumeSlider), &QSlider::valueChanged, this, &PlayerUi::volume_changed);
    qApp->installEventFilter(this);
}

PlayerUi::~PlayerUi() { qApp->removeEventFilter(this); }

void PlayerUi::start_timer() { timer_.start(); }

void PlayerUi::show(int id, bool visible) { window_.control(id)->setVisible(visible); }

void PlayerUi::choose_module(const QString& path) {
    ++action_generation_;
    state_.current_file = path;
    player_stop(player_, 0);
    player_close(player_);
    show(kTitleText, false);
    state_.conversion_tried = 0;
    if (!state_.current_file.isEmpty()) app_open_module(state_.current_file);
    app_show_module_state();
}

bool PlayerUi::load_and_start(const QString& path) {
    if (player_load_file(player_, native_path(path)) == LoadResult::load_fault) return true;
    player_play(player_, 0);
    player_set_volume(player_, static_cast<float>(window_.slider(kVolumeSlider)->value() / 100.0));
    state_.pause_position_ms = 0;
    return false;
}

void PlayerUi::app_open_module(const QString& path) {
    if (!load_and_start(path)) return;
    if (state_.conversion_tried == 1) return;
    state_.conversion_tried = 1;
    show(kTitleText, false);
    show(kUpdateNotice, true);
    // The notice must be on the screen before the wait for the converter.
    window_.repaint();
    // The converter writes where the player will look: both sides agree on
    // the name whatever the module's file name looks like.
    const QString converted = from_std(converted_file_name(path.toStdString()));
    const bool ticking = timer_.isActive();
    timer_.stop();
    run_converter(path, converted);
    if (ticking) timer_.start();
    load_and_start(converted);
}

void PlayerUi::default_run_converter(const QString& module, const QString& converted) {
    const QString program = find_converter(QCoreApplication::applicationDirPath());
    if (program.isEmpty()) return;
    QProcess process;
    process.setProgram(program);
    process.setArguments({module, converted});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop wait;
    connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(-1)) return;
    // Input waits until the converter is done; the window still repaints,
    // and a newer player's request to end is still heard.
    if (process.state() != QProcess::NotRunning) wait.exec(QEventLoop::ExcludeUserInputEvents);
    process.waitForFinished(-1);
}

void PlayerUi::app_show_module_state() {
    show(kReplayNotice, false);
    show(kPositionText, true);
    show(kPauseMarker, false);
    show(kStopMarker, false);
    show(kPlayMarker, true);
    show(kUpdateNotice, false);
    show(kTitleText, true);
    window_.text(kTitleText)->set_text(from_std(file_part(state_.current_file.toStdString())));
    set_control_colors(window_.text(kTitleText), kTitleColor, kTransparentBack);
}

void PlayerUi::title_refresh() {
    DisplayText* title = window_.text(kTitleText);
    set_control_colors(title, kBlack, kBlack);
    title->set_text(from_std(file_part(state_.current_file.toStdString())));
    set_control_colors(title, kTitleColor, kKeepColor);
}

QString PlayerUi::default_choose_file() {
    QFileDialog dialog(&window_, "Choose a .zpm file");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("ZPM files (*.zpm)");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void PlayerUi::open_action() {
    ++action_generation_;
    player_stop(player_, 0);
    player_close(player_);
    show(kTitleText, false);
    state_.conversion_tried = 0;
    state_.current_file = choose_file();
    if (!state_.current_file.isEmpty()) app_open_module(state_.current_file);
    app_show_module_state();
}

void PlayerUi::stop_action() {
    ++action_generation_;
    show(kPlayMarker, false);
    show(kStopMarker, true);
    title_refresh();
    player_stop(player_, 0);
    player_close(player_);
    state_.pause_position_ms = 0;
    window_.slider(kPositionSlider)->setValue(0);
    window_.text(kPositionText)->set_text("00:00");
    set_control_colors(window_.text(kPositionText), kTitleColor, kKeepColor);
}

void PlayerUi::pause_action() {
    ++action_generation_;
    if (state_.paused == 0) {
        state_.pause_position_ms = player_position_ms(player_);
        show(kPlayMarker, false);
        show(kPauseMarker, true);
        title_refresh();
        player_stop(player_, 1);
        state_.paused = 1;
    } else {
        show(kPauseMarker, false);
        show(kPlayMarker, true);
        title_refresh();
        player_play(player_, state_.pause_position_ms);
        state_.paused = 0;
    }
}

void PlayerUi::replay_toggle_action() {
    if (state_.replay_enabled == 0) {
        window_.replay_toggle()->set_on(true);
        state_.replay_enabled = 1;
        show(kReplayNotice, true);
        show(kReplayMarker, true);
        state_.replay_notice_visible = 1;
        show(kTitleText, false);
    } else {
        window_.replay_toggle()->set_on(false);
        state_.replay_enabled = 0;
        show(kReplayMarker, false);
        show(kReplayNotice, false);
        show(kTitleText, true);
    }
}

void PlayerUi::volume_changed(int state) { player_set_volume(player_, static_cast<float>(state / 100.0)); }

void PlayerUi::end_loop() {
    ++action_generation_;
    player_stop(player_, 0);
    player_close(player_);
    timer_.stop();
    emit exit_requested();
}

void PlayerUi::close_action() { end_loop(); }

void PlayerUi::minimize_action() { window_.showMinimized(); }

void PlayerUi::left_press(QPoint pos) {
    if (pos.x() >= kSeekLeft && pos.x() <= kSeekRight && pos.y() >= kSeekTop && pos.y() <= kSeekBottom)
        state_.seeking = 1;
}

void PlayerUi::left_release() {
    if (state_.seeking == 1) {
        ++action_generation_;
        player_stop(player_, 1);
        player_play(player_, window_.slider(kPositionSlider)->value() * 1000);
        show(kPlayMarker, true);
        show(kPauseMarker, false);
        state_.seeking = 0;
    }
    state_.paused = 0;
}

void PlayerUi::update_tick() {
    // The one-second wait before a replay: the loop does nothing meanwhile.
    if (replay_pending_) return;

    if (state_.replay_notice_visible == 1 && ++state_.replay_notice_ticks == kReplayNoticeTicks) {
        state_.replay_notice_visible = 0;
        state_.replay_notice_ticks = 0;
        show(kReplayNotice, false);
        show(kTitleText, true);
    }

    if (player_is_playing(player_)) {
        const int64_t pos = player_position_ms(player_);
        const int64_t len = player_length_ms(player_);
        window_.text(kLengthText)->set_text(from_std(length_text(len)));
        window_.text(kPositionText)->set_text(from_std(position_text(pos)));
        QSlider* slider = window_.slider(kPositionSlider);
        slider->setMaximum(static_cast<int>(whole_seconds(len)));
        if (state_.seeking != 1) slider->setValue(static_cast<int>(whole_seconds(pos)));

        player_get_main_vu(player_, &state_.master_vu_left, &state_.master_vu_right);
        for (int id : kLeftMasterBars) window_.meter(id)->set_value(meter_value(state_.master_vu_left * 100.0f));
        for (int id : kRightMasterBars) window_.meter(id)->set_value(meter_value(state_.master_vu_right * 100.0f));
        for (int c = 0; c < 16; ++c) {
            float left = 0.0f, right = 0.0f;
            player_get_channel_vu(player_, c, &left, &right);
            window_.meter(channel_bar_id(c))->set_value(meter_value((left + right) * 20.0f));
        }
        state_.at_end = whole_seconds(pos) == whole_seconds(len) ? 1 : 0;
        return;
    }

    if (state_.at_end == 1 && window_.replay_toggle()->is_on()) {
        // Waited for without holding up the window; an action in between
        // (stop, pause, open, seek) overtakes the restart.
        replay_pending_ = true;
        const uint64_t generation = action_generation_;
        QTimer::singleShot(kReplayWaitMs, this, [this, generation] {
            replay_pending_ = false;
            if (generation == action_generation_) player_play(player_, 0);
        });
    }
    for (const ControlPlace& place : control_table())
        if (place.kind == ControlKind::bar_meter) window_.meter(place.id)->set_value(0);
}

bool PlayerUi::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &window_) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress)
        return false;
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Tab and Shift+Tab move the focus; any key that gives a character ends the player.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->text().isEmpty()) return false;
        end_loop();
        return true;
    }
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // Presses and releases reach the loop over the skin and the sliders; the
    // buttons, the toggle and the tabs keep theirs. (One that a slider
    // ignores comes again to the window; acting on it twice changes nothing.)
    if (widget != &window_ && !qobject_cast<QSlider*>(widget)) return false;
    if (type == QEvent::MouseButtonPress) left_press(window_.mapFromGlobal(mouse->globalPosition().toPoint()));
    else left_release();
    return false;
}

}  // namespace zpm::app
