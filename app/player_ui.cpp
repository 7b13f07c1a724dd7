// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/player_ui.h"

#include <QApplication>
#include <QDropEvent>
#include <algorithm>
#include <string_view>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/about.h"
#include "app/app_text.h"
#include "app/player_window.h"
#include "io/file_io.h"

namespace zpm::app {

namespace {

constexpr ColorValue kTitleColor = rgb(247, 247, 247);


QString from_std(const std::string& s) { return QString::fromStdString(s); }

QString errno_text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool same_bytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd())
        if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
    return true;
}

// What a file is now (which file, its kind, size and time of change), to
// tell whether it changed since it failed; "missing" with the reason when
// there is none.
QString file_stamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "missing " + QString::number(errno);
    return QString("%1 %2 %3 %4 %5.%6")
        .arg(st.st_dev).arg(st.st_ino).arg(st.st_mode).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

bool is_zpm_url(const QUrl& url) {
    return url.isLocalFile() && url.toLocalFile().endsWith(".zpm", Qt::CaseInsensitive);
}

// The texts the display shows instead of a time while something is wrong.
constexpr const char* kNoTime = "--:--";
constexpr const char* kNoLength = "(--:--)";
// How many names NAME_new.zpm, NAME_new-2.zpm ... are tried for a converted copy.
constexpr int kConvertedNameTries = 100;

}  // namespace

bool read_song_file(const QString& path, std::vector<uint8_t>& bytes, QString& why) {
    std::string reason;
    const io::ReadStatus r = io::read_regular_file(QFile::encodeName(path).toStdString(), io::kMaxSongFileSize, bytes,
                                                   reason);
    if (r == io::ReadStatus::ok) return true;
    // The player's lines name the system's reason alone ("No such file or
    // directory") and a folder as one.
    constexpr std::string_view kCannotOpen = "cannot open the file: ";
    if (r == io::ReadStatus::cannot_open && reason.starts_with(kCannotOpen)) reason.erase(0, kCannotOpen.size());
    if (r == io::ReadStatus::not_a_file && reason.starts_with("is a folder")) reason = "is a folder";
    why = from_std(reason);
    return false;
}

QString find_converter(const QString& program_dir) {
    for (const QString& candidate : {program_dir + "/conzpm", program_dir + "/../converter/conzpm"}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return QStandardPaths::findExecutable("conzpm");
}

PlayerUi::PlayerUi(SongPlayer& player, PlayerWindow& window) : player_(player), window_(window) {
    choose_file = [this](const QString& folder) { return default_choose_file(folder); };
    run_converter = [this](const QString& module, const QString& output) {
        return default_run_converter(module, output);
    };
    report = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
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
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&window_, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { show_context_menu(window_.mapToGlobal(at)); });
    window_.setAcceptDrops(true);
    qApp->installEventFilter(this);
}

PlayerUi::~PlayerUi() { qApp->removeEventFilter(this); }

void PlayerUi::start_timer() { timer_.start(); }

void PlayerUi::show(int id, bool visible) { window_.control(id)->setVisible(visible); }

void PlayerUi::choose_module(const QString& path) {
    clear_end_state();
    problem_.clear();
    problem_detail_.clear();
    state_.current_file = path;
    player_stop(player_, 0);
    player_close(player_);
    show(kTitleText, false);
    state_.conversion_tried = 0;
    sound_failed_ = false;
    failed_stamp_.clear();
    if (!state_.current_file.isEmpty()) {
        last_folder_ = QFileInfo(state_.current_file).absolutePath();
        app_open_module(state_.current_file);
        if (!song_open() && !problem_.isEmpty() && !sound_failed_) failed_stamp_ = file_stamp(state_.current_file);
    }
    app_show_module_state();
    show_problem_state();
}

PlayerUi::Attempt PlayerUi::load_and_start(const QString& path, std::vector<uint8_t>* fault_bytes) {
    std::vector<uint8_t> bytes;
    QString why;
    LoadResult r = LoadResult::not_loaded;
    if (read_song_file(path, bytes, why)) {
        if (fault_bytes) *fault_bytes = bytes;
        r = player_load_image(player_, std::move(bytes));
        if (r == LoadResult::load_fault) {
            fault_reason_ = from_std(player_load_reason(player_));
            return Attempt::load_fault;
        }
        why = from_std(player_load_reason(player_));
    } else {
        // Closing the current song is part of every load, even a failed one.
        player_close(player_);
    }
    player_play(player_, 0);
    player_set_volume(player_, static_cast<float>(window_.slider(kVolumeSlider)->value() / 100.0));
    state_.pause_position_ms = 0;
    if (r != LoadResult::loaded) {
        set_problem(path, why, "not loaded");
        return Attempt::not_loaded;
    }
    const QString no_sound = sound_problem ? sound_problem() : QString();
    if (!no_sound.isEmpty()) {
        // Playing into no device would show a frozen 00:00 as if it played.
        player_stop(player_, 0);
        player_close(player_);
        sound_failed_ = true;   // the device may come back: Play tries again
        set_problem(path, "no sound device: " + no_sound, "no sound device");
    }
    return Attempt::started;
}

void PlayerUi::app_open_module(const QString& path) {
    std::vector<uint8_t> bytes;
    if (load_and_start(path, &bytes) != Attempt::load_fault) return;
    // Only a module of an older synthesizer version is converted; any other
    // fault is a damaged file, which a conversion would not mend.
    if (state_.conversion_tried == 1 || player_older_module_version(bytes.data(), bytes.size()) < 0) {
        set_problem(path, fault_reason_, "damaged");
        return;
    }
    state_.conversion_tried = 1;
    show(kTitleText, false);
    show(kUpdateNotice, true);
    // The notice must be on the screen before the wait for the converter.
    window_.repaint();
    const bool ticking = timer_.isActive();
    timer_.stop();
    QString converted;
    const bool ok = convert(path, converted);
    if (ticking) timer_.start();
    if (!ok) return;
    if (load_and_start(converted) == Attempt::load_fault)
        set_problem(path, "the converted copy " + converted + " does not load either: " + fault_reason_,
                    "cannot convert");
}

bool PlayerUi::convert(const QString& path, QString& converted) {
    // The converter writes into a new file of the player's own; that file
    // then takes the first free name, so no file the player did not write is
    // ever replaced. A name that already holds the very same bytes (an
    // earlier conversion of the same module) is simply used again.
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".converting-XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        set_problem(path, "cannot write the converted copy beside it: " + errno_text(errno), "cannot convert");
        return false;
    }
    ::close(fd);
    const QString temp_path = QFile::decodeName(temp);
    converter_message_.clear();
    if (!run_converter(path, temp_path)) {
        ::unlink(temp.constData());
        set_problem(path,
                    "the converter failed" + (converter_message_.isEmpty() ? QString() : ": " + converter_message_),
                    "cannot convert");
        return false;
    }
    for (int k = 0; k < kConvertedNameTries; ++k) {
        const QString candidate = from_std(converted_file_candidate(path.toStdString(), k));
        const QByteArray target = QFile::encodeName(candidate);
        if (::link(temp.constData(), target.constData()) == 0) {
            ::unlink(temp.constData());
            converted = candidate;
            return true;
        }
        if (errno == EEXIST) {
            if (same_bytes(temp_path, candidate)) {
                ::unlink(temp.constData());
                converted = candidate;
                return true;
            }
            continue;
        }
        // A file system without hard links: a rename that finds nothing there.
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0 && errno == ENOENT &&
            ::rename(temp.constData(), target.constData()) == 0) {
            converted = candidate;
            return true;
        }
        if (::lstat(target.constData(), &st) == 0) continue;
        break;
    }
    ::unlink(temp.constData());
    set_problem(path, "no free name for the converted copy beside it", "cannot convert");
    return false;
}

bool PlayerUi::default_run_converter(const QString& module, const QString& output) {
    const QString program = find_converter(QCoreApplication::applicationDirPath());
    if (program.isEmpty()) {
        converter_message_ = "conzpm not found";
        return false;
    }
    QProcess process;
    process.setProgram(program);
    // After --, a module whose name starts with '-' is still a file name.
    process.setArguments({"--", module, output});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop wait;
    connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(-1)) {
        converter_message_ = program + ": " + process.errorString();
        return false;
    }
    // Input waits until the converter is done; the window still repaints,
    // and a newer player's request to end is still heard.
    if (process.state() != QProcess::NotRunning) wait.exec(QEventLoop::ExcludeUserInputEvents);
    process.waitForFinished(-1);
    // Its one-line reason, for the report.
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().split('\n');
    converter_message_ = lines.isEmpty() ? QString() : lines.constLast().trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void PlayerUi::set_problem(const QString& path, const QString& reason, const QString& short_text) {
    problem_ = short_text;
    problem_detail_ = from_std(file_part(path.toStdString())) + ": " + reason;
    report("zpmplayer: " + path + ": " + reason);
}

void PlayerUi::show_problem_state() {
    // The display's line has room for the short state only; the whole
    // reason is the window's tooltip while the problem lasts.
    window_.setToolTip(problem_detail_);
    if (problem_.isEmpty()) return;
    // Stopped, with the reason in short where the title goes.
    show(kPlayMarker, false);
    show(kStopMarker, true);
    window_.text(kTitleText)->set_text(from_std(file_part(state_.current_file.toStdString())) + ": " + problem_);
    window_.text(kPositionText)->set_text(kNoTime);
    window_.text(kLengthText)->set_text(kNoLength);
    window_.slider(kPositionSlider)->setValue(0);
}

void PlayerUi::clear_end_state() {
    ++action_generation_;
    holding_pause_ = false;
    state_.at_end = 0;
    replay_pending_ = false;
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

QString PlayerUi::dialog_folder() const { return last_folder_; }

QString PlayerUi::default_choose_file(const QString& folder) {
    QFileDialog dialog(&window_, "Choose a .zpm file", folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("ZPM files (*.zpm)");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void PlayerUi::open_action() {
    clear_end_state();
    problem_.clear();
    player_stop(player_, 0);
    player_close(player_);
    show(kTitleText, false);
    state_.conversion_tried = 0;
    state_.current_file = choose_file(dialog_folder());
    if (!state_.current_file.isEmpty()) {
        last_folder_ = QFileInfo(state_.current_file).absolutePath();
        app_open_module(state_.current_file);
    }
    app_show_module_state();
    show_problem_state();
}

void PlayerUi::stop_action() {
    clear_end_state();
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
    clear_end_state();
    if (state_.paused == 0) {
        state_.pause_position_ms = player_position_ms(player_);
        show(kPlayMarker, false);
        show(kPauseMarker, true);
        title_refresh();
        player_stop(player_, 1);
        state_.paused = 1;
        holding_pause_ = true;
    } else {
        holding_pause_ = false;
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
    clear_end_state();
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
        clear_end_state();
        const int ms = window_.slider(kPositionSlider)->value() * 1000;
        player_stop(player_, 1);
        player_play(player_, ms);
        show(kPlayMarker, true);
        show(kPauseMarker, false);
        state_.seeking = 0;
        if (song_open()) emit seeked(player_position_ms(player_));
    }
    state_.paused = 0;
}

void PlayerUi::update_tick() {
    // The notice counts every tick, the wait before a replay included, so it
    // is up for its 150 ticks and no longer.
    if (state_.replay_notice_visible == 1 && ++state_.replay_notice_ticks == kReplayNoticeTicks) {
        state_.replay_notice_visible = 0;
        state_.replay_notice_ticks = 0;
        show(kReplayNotice, false);
        show(kTitleText, true);
    }
    // The one-second wait before a replay: nothing else happens meanwhile.
    if (replay_pending_) return;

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

    // A replay follows the player's own report that the song ended: the
    // shown whole seconds miss the end of a song whose last second is short
    // (10010 ms ends at 00:10 of (00:10) only if a tick lands in those 10 ms).
    // A paused song has not ended, so it is not restarted under the pause marker.
    if (song_ended() && state_.paused == 0 && window_.replay_toggle()->is_on()) {
        // Waited for without holding up the window; an action in between
        // (stop, pause, open, seek) overtakes the restart.
        replay_pending_ = true;
        const uint64_t generation = action_generation_;
        QTimer::singleShot(kReplayWaitMs, this, [this, generation] {
            if (generation != action_generation_) return;
            replay_pending_ = false;
            state_.at_end = 0;
            player_play(player_, 0);
        });
    }
    for (const ControlPlace& place : control_table())
        if (place.kind == ControlKind::bar_meter) window_.meter(place.id)->set_value(0);
}

bool PlayerUi::song_open() const { return player_is_open(player_); }

bool PlayerUi::song_ended() const { return player_is_open(player_) && player_has_ended(player_); }

Playback PlayerUi::playback() const {
    if (!song_open()) return Playback::stopped;
    // Paused from the moment of the key, while the short fade still plays.
    if (holding_pause_ && state_.paused == 1) return Playback::paused;
    return player_is_playing(player_) ? Playback::playing : Playback::stopped;
}

void PlayerUi::play() {
    const Playback now = playback();
    if (now == Playback::playing) return;
    if (now == Playback::paused || (state_.paused == 1 && song_open())) {
        pause_action();   // resumes where it paused
        return;
    }
    if (song_open()) {
        seek_to(0);
        return;
    }
    // A file that failed is read again only once it changed: a storm of
    // Play requests (media keys, MPRIS) would otherwise open a FIFO or a
    // damaged file, and report it, hundreds of times.
    if (!state_.current_file.isEmpty() && (failed_stamp_.isEmpty() || file_stamp(state_.current_file) != failed_stamp_))
        choose_module(state_.current_file);
}

void PlayerUi::pause() {
    if (playback() != Playback::playing) return;
    // A song chosen while paused plays with the paused flag still up.
    state_.paused = 0;
    pause_action();
}

void PlayerUi::seek_to(int64_t ms) {
    if (!song_open()) return;
    ms = std::clamp<int64_t>(ms, 0, player_length_ms(player_));
    clear_end_state();
    player_stop(player_, 1);
    player_play(player_, static_cast<int32_t>(ms));
    show(kPlayMarker, true);
    show(kPauseMarker, false);
    state_.paused = 0;
    emit seeked(player_position_ms(player_));
}

int PlayerUi::volume_percent() const { return window_.slider(kVolumeSlider)->value(); }

void PlayerUi::raise_window() {
    if (window_.isMinimized()) window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void PlayerUi::set_volume_percent(int percent) {
    window_.slider(kVolumeSlider)->setValue(std::clamp(percent, 0, 100));
}

void PlayerUi::open_uri(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    QString why;
    if (uri.trimmed().isEmpty()) why = "an empty URI";
    else if (!url.isValid() || url.scheme().isEmpty()) why = "not a valid URI";
    else if (!url.isLocalFile()) why = "not a local file";
    else if (QFileInfo(url.toLocalFile()).isDir()) why = "a folder, not a song";
    else if (!is_zpm_url(url)) why = "not a ZPM song (.zpm)";
    if (why.isEmpty() && open_urls({url})) return;
    // Nothing the player can open: said in one line and in the window, as a
    // failed load is. Any program on the bus may send the URI: no line
    // breaks or escapes of it reach the terminal.
    QString shown = uri.isEmpty() ? QString("\"\"") : uri;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QChar('?');
    clear_end_state();
    player_stop(player_, 0);
    player_close(player_);
    state_.current_file = url.isLocalFile() ? url.toLocalFile() : shown;
    set_problem(state_.current_file, why.isEmpty() ? QString("cannot be opened") : why, "not loaded");
    // Play does not try it again until it changed (it will not).
    sound_failed_ = false;
    failed_stamp_ = file_stamp(state_.current_file);
    app_show_module_state();
    show_problem_state();
}

bool PlayerUi::open_urls(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!is_zpm_url(url)) continue;
        choose_module(url.toLocalFile());
        return true;
    }
    return false;
}

void PlayerUi::fill_context_menu(QMenu& menu) {
    menu.addAction("Open\u2026", this, &PlayerUi::open_action);
    menu.addAction("About", this, [this] { show_about_box(&window_); });
    menu.addSeparator();
    menu.addAction("Quit", this, &PlayerUi::end_loop);
}

void PlayerUi::show_context_menu(QPoint global_pos) {
    QMenu menu(&window_);
    fill_context_menu(menu);
    menu.exec(global_pos);
}

bool PlayerUi::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &window_) return false;
    const QEvent::Type type = event->type();
    if (widget == &window_ && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QMimeData* data = drag->mimeData();
        const QList<QUrl> urls = data && data->hasUrls() ? data->urls() : QList<QUrl>();
        if (std::any_of(urls.begin(), urls.end(), is_zpm_url)) drag->acceptProposedAction();
        return false;
    }
    if (widget == &window_ && type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() && open_urls(drop->mimeData()->urls())) drop->acceptProposedAction();
        return true;
    }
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
