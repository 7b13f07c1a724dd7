// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/player_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWindow>

namespace zpm::app {

namespace {

// The sliders lie over tracks drawn on the skin: no groove of their own,
// a brushed-metal thumb.
constexpr const char* kHorizontalSliderStyle = R"(
QSlider { background: transparent; }
QSlider::groove:horizontal { background: transparent; border: none; height: 20px; }
QSlider::handle:horizontal {
    width: 14px; margin: 2px 0px; border-radius: 3px; border: 1px solid #3b3f46;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfe, stop:0.5 #d5d8dd, stop:1 #9fa4ac);
}
QSlider::handle:horizontal:hover { border: 1px solid #2b5fb0; }
)";

// The vertical counterpart of the horizontal style: a 25 px wide invisible groove and a 10 px high
// thumb inset 3 px on each side.
constexpr const char* kVerticalSliderStyle = R"(
QSlider { background: transparent; }
QSlider::groove:vertical { background: transparent; border: none; width: 25px; }
QSlider::handle:vertical {
    height: 10px; margin: 0px 3px; border-radius: 3px; border: 1px solid #3b3f46;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfe, stop:0.5 #d5d8dd, stop:1 #9fa4ac);
}
QSlider::handle:vertical:hover { border: 1px solid #2b5fb0; }
)";

// What every control is for, shown when the pointer rests on it.
const char* tooltip_for(int id) {
    // Each named control gets its own text; any id without a case falls through to the two meter
    // texts below.
    switch (id) {
    case kOpenButton: return "Open a song and play it";
    case kPauseButton: return "Pause, or go on playing";
    case kStopButton: return "Stop";
    case kCloseButton: return "Close the player";
    case kMinimizeButton: return "Minimise";
    case kReplayToggle: return "Replay: play the song again when it ends";
    case kVolumeSlider: return "Volume";
    case kPositionSlider: return "Position: click or drag to jump";
    case kLengthText: return "Length of the song";
    case kPositionText: return "Time played";
    case kTitleText: return "The song playing";
    case kReplayNotice: return "Replay is on";
    case kUpdateNotice: return "Converting a module of an older version";
    case kPlayMarker: return "Playing";
    case kPauseMarker: return "Paused";
    case kStopMarker: return "Stopped";
    case kReplayMarker: return "Replay is on";
    default: break;
    }
    // Ids 4 to 9 are the ones create_controls colours as master meters; every other unnamed id,
    // including one added without a case here, gets the channel text.
    if (id >= 4 && id <= 9) return "Output level";
    return "Level of one channel";
}

}  // namespace

// Builds the region one pixel row at a time. For example, a row whose alphas are 0, 255, 255, 0,
// 40 adds the rectangles x=1 w=2 and x=4 w=1, so any nonzero alpha counts as solid.
QRegion opaque_region(const QImage& image) {
    // Converting to ARGB32 lets each scanline be read directly as QRgb values, whatever format the
    // skin came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // One rectangle per run of pixels that are not fully transparent.
        for (int x = 0; x < argb.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) != 0) ++x;
            region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

// Maps a point to a slider value so that the pointer lands on the handle's centre. For example,
// with a groove at x=0 that is 114 px wide, a 14 px handle and range 0..100, the span is 100, and
// a press at x=57 gives 57-0-7=50, so the value is 50; positions outside the span are clamped to
// the range ends by QStyle.
int JumpSlider::value_at(QPoint pos) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (orientation() == Qt::Horizontal) {
        const int span = groove.width() - handle.width();
        return QStyle::sliderValueFromPosition(minimum(), maximum(), pos.x() - groove.x() - handle.width() / 2, span,
                                               opt.upsideDown);
    }
    const int span = groove.height() - handle.height();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pos.y() - groove.y() - handle.height() / 2, span,
                                           opt.upsideDown);
}

// A left press away from the handle jumps straight to the pressed value instead of paging by
// steps.
void JumpSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // The handle then lies under the pointer, so the press goes on as a drag.
        if (!handle.contains(event->position().toPoint())) setValue(value_at(event->position().toPoint()));
    }
    // Every press, of any button, still reaches QSlider, so dragging and the press/release signals
    // keep working.
    QSlider::mousePressEvent(event);
}

// A frameless top-level window with no parent, so nothing else owns or deletes it.
PlayerWindow::PlayerWindow(const SkinPictures& pictures) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle("zpmPlayer");
    // A translucent background lets the see-through pixels of the skin show the desktop behind the
    // window.
    setAttribute(Qt::WA_TranslucentBackground);
    // The window starts at the skin's full size; place_centred may shrink it later to fit a
    // smaller screen.
    setFixedSize(kSkinWidth, kSkinHeight);
    create_controls(pictures);
}

// Stores the skin and turns the 0..255 constant alpha into a painter opacity (128 gives about
// 0.5). It always returns true.
bool PlayerWindow::set_skin(const QImage& premultiplied, int constant_alpha) {
    skin_ = premultiplied;
    skin_opacity_ = constant_alpha / 255.0;
    input_region_ = opaque_region(skin_);
    // Each control's rectangle joins the region, so controls lying over transparent skin pixels
    // still get presses.
    for (const ControlPlace& place : control_table()) input_region_ += QRect(place.x, place.y, place.w, place.h);
    // Platforms without windows on a screen (offscreen rendering) have no
    // masks; the region is still kept.
    if (QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal")
        setMask(input_region_);
    update();
    return true;
}

// The table is walked backwards because widgets created later stack above earlier ones, so where
// controls overlap, the topmost visible one with a tooltip wins.
bool PlayerWindow::event(QEvent* event) {
    // Texts, meters and markers let the pointer through to the window; their
    // tooltips are shown from here.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto table = control_table();
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            QWidget* w = control(it->id);
            if (w && w->isVisible() && w->geometry().contains(help->pos()) && !w->toolTip().isEmpty()) {
                QToolTip::showText(help->globalPos(), w->toolTip(), this);
                return true;
            }
        }
        // When no control is under the pointer, any shown tip is hidden. The event is still
        // consumed so that QWidget shows no tooltip of the window's own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// Returns nullptr for an id that has no control.
QWidget* PlayerWindow::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Clamps the window to the screen and centres it there; a screen narrower than the skin gets a
// window exactly as wide as the screen, placed at the screen's left edge.
void PlayerWindow::place_centred(const QRect& screen) {
    const int w = std::min(kSkinWidth, screen.width());
    const int h = std::min(kSkinHeight, screen.height());
    setFixedSize(w, h);
    move(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2);
}

// Makes one child widget per table entry. The kind picks the class and the id picks the picture,
// with a default for any id not named: the replay marker, the stop key, or the minimise pictures.
void PlayerWindow::create_controls(const SkinPictures& pictures) {
    QFont display(kDisplayFontFamily);
    // 10 points at the screen's vertical resolution, as a character height.
    display.setPixelSize(qRound(10.0 * logicalDpiY() / 72.0));
    display.setWeight(QFont::Normal);
    display.setItalic(false);
    display.setUnderline(false);
    display.setStyleStrategy(QFont::PreferQuality);

    for (const ControlPlace& place : control_table()) {
        QWidget* widget = nullptr;
        switch (place.kind) {
        case ControlKind::image_area:
            widget = place.id == kCloseButton ? new ImageArea(pictures.close_normal, pictures.close_hover, this)
                                             : new ImageArea(pictures.minimize_normal, pictures.minimize_hover, this);
            break;
        case ControlKind::image: {
            const QImage& picture = place.id == kPlayMarker    ? pictures.marker_play
                                    : place.id == kPauseMarker ? pictures.marker_pause
                                    : place.id == kStopMarker  ? pictures.marker_stop
                                                              : pictures.marker_replay;
            widget = new ImageControl(picture, this);
            break;
        }
        case ControlKind::toggle:
            widget = new ReplayToggle(this);
            break;
        case ControlKind::push_button: {
            const QImage& picture = place.id == kOpenButton    ? pictures.key_open
                                    : place.id == kPauseButton ? pictures.key_pause
                                                              : pictures.key_stop;
            widget = new PictureButton(picture, this);
            break;
        }
        case ControlKind::bar_meter: {
            auto* meter = new BarMeter(this);
            set_control_colors(meter, kBlack, kTransparentBack);
            // These are the same ids 4 to 9 that tooltip_for calls output level; they get the blue
            // bar on the master meter background.
            if (place.id >= 4 && place.id <= 9) set_control_colors(meter, rgb(50, 88, 218), kMasterMeterBack);
            else set_control_colors(meter, rgb(220, 219, 219), kBlack);
            widget = meter;
            break;
        }
        case ControlKind::text: {
            QString initial;
            if (place.id == kReplayNotice) initial = "replay Song";
            else if (place.id == kTitleText) initial = "zpm non official mediaplayer";
            else if (place.id == kUpdateNotice) initial = "Updating module: 1.0 --> 1.5";
            auto* text = new DisplayText(initial, this);
            text->setFont(display);
            // Only the length and position texts have a solid background; the others are drawn
            // over the skin.
            if (place.id == kLengthText) set_control_colors(text, rgb(247, 247, 247), rgb(41, 46, 49));
            else if (place.id == kPositionText) set_control_colors(text, rgb(245, 245, 245), rgb(41, 46, 49));
            else set_control_colors(text, rgb(245, 245, 245), kTransparentBack);
            widget = text;
            break;
        }
        case ControlKind::vertical_slider:
        case ControlKind::horizontal_slider: {
            const bool vertical = place.kind == ControlKind::vertical_slider;
            auto* slider = new JumpSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
            slider->setRange(0, 100);
            slider->setTickPosition(QSlider::NoTicks);
            slider->setFocusPolicy(Qt::TabFocus);
            slider->setStyleSheet(vertical ? kVerticalSliderStyle : kHorizontalSliderStyle);
            widget = slider;
            break;
        }
        }
        // The control_id property lets handlers find the table id from the widget. A repeated id
        // in the table would replace the earlier widget in controls_, though that widget would
        // stay a child of the window.
        widget->setObjectName(place.name);
        widget->setToolTip(tooltip_for(place.id));
        widget->setProperty("control_id", place.id);
        widget->setGeometry(place.x, place.y, place.w, place.h);
        widget->setVisible(place.visible);
        controls_[place.id] = widget;
    }
}

// The Source mode fill clears the whole window to transparent first, so earlier frames do not pile
// up in the translucent background. A null skin leaves the window fully see-through.
void PlayerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (skin_.isNull()) return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The constant opacity from set_skin applies to the whole skin, on top of its per-pixel alpha.
    painter.setOpacity(skin_opacity_);
    painter.drawImage(0, 0, skin_);
}

// A press on the skin (or on a see-through part of the controls, which let
// presses pass) moves the player with the pointer until the release.
void PlayerWindow::mousePressEvent(QMouseEvent* event) {
    // A left press first asks the window system to move the window. Only when that is refused does
    // the window follow the pointer itself.
    if (event->button() != Qt::LeftButton) return;
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // The offset keeps the press point fixed under the pointer. A press at (500,300) with the
    // frame at (400,250) stores (100,50), so a pointer at (520,310) moves the frame to (420,260).
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    // The move happens only while the left button is still held, so a release lost outside the
    // window does not leave a drag running.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - drag_offset_);
}

void PlayerWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

// The window manager's close request (Alt+F4 and the like) does not end the
// player: the close tab and a character key do.
void PlayerWindow::closeEvent(QCloseEvent* event) {
    // Spontaneous close events come from the window system and are refused; a close() called by
    // the program itself is accepted.
    if (event->spontaneous()) event->ignore();
    else event->accept();
}

}  // namespace zpm::app
