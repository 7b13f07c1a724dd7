#include "app/player_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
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

constexpr const char* kVerticalSliderStyle = R"(
QSlider { background: transparent; }
QSlider::groove:vertical { background: transparent; border: none; width: 25px; }
QSlider::handle:vertical {
    height: 10px; margin: 0px 3px; border-radius: 3px; border: 1px solid #3b3f46;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfe, stop:0.5 #d5d8dd, stop:1 #9fa4ac);
}
QSlider::handle:vertical:hover { border: 1px solid #2b5fb0; }
)";

}  // namespace

PlayerWindow::PlayerWindow(const SkinPictures& pictures) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle("zpmPlayer");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSkinWidth, kSkinHeight);
    create_controls(pictures);
}

bool PlayerWindow::set_skin(const QImage& premultiplied, int constant_alpha) {
    skin_ = premultiplied;
    skin_opacity_ = constant_alpha / 255.0;
    update();
    return true;
}

QWidget* PlayerWindow::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void PlayerWindow::place_centred(const QRect& screen) {
    const int w = std::min(kSkinWidth, screen.width());
    const int h = std::min(kSkinHeight, screen.height());
    setFixedSize(w, h);
    move(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2);
}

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
            if (place.id == kLengthText) set_control_colors(text, rgb(247, 247, 247), rgb(41, 46, 49));
            else if (place.id == kPositionText) set_control_colors(text, rgb(245, 245, 245), rgb(41, 46, 49));
            else set_control_colors(text, rgb(245, 245, 245), kTransparentBack);
            widget = text;
            break;
        }
        case ControlKind::vertical_slider:
        case ControlKind::horizontal_slider: {
            const bool vertical = place.kind == ControlKind::vertical_slider;
            auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
            slider->setRange(0, 100);
            slider->setTickPosition(QSlider::NoTicks);
            slider->setFocusPolicy(Qt::TabFocus);
            slider->setStyleSheet(vertical ? kVerticalSliderStyle : kHorizontalSliderStyle);
            widget = slider;
            break;
        }
        }
        widget->setObjectName(place.name);
        widget->setProperty("control_id", place.id);
        widget->setGeometry(place.x, place.y, place.w, place.h);
        widget->setVisible(place.visible);
        controls_[place.id] = widget;
    }
}

void PlayerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (skin_.isNull()) return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(skin_opacity_);
    painter.drawImage(0, 0, skin_);
}

// A press on the skin (or on a see-through part of the controls, which let
// presses pass) moves the player with the pointer until the release.
void PlayerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - drag_offset_);
}

void PlayerWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

// The window manager's close request (Alt+F4 and the like) does not end the
// player: the close tab and a character key do.
void PlayerWindow::closeEvent(QCloseEvent* event) {
    if (event->spontaneous()) event->ignore();
    else event->accept();
}

}  // namespace zpm::app
