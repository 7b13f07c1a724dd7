// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/controls.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zpm::app {

namespace {

using K = ControlKind;

// Places and sizes of the controls over the 849 x 290 skin, in creation order.
constexpr ControlPlace kControlTable[] = {
    {kCloseButton, "close_button", K::image_area, 754, 29, 55, 32, true},
    {kMinimizeButton, "minimize_button", K::image_area, 715, 29, 40, 28, true},
    {kPlayMarker, "play_marker", K::image, 115, 164, 6, 11, false},
    {kReplayMarker, "replay_marker", K::image, 710, 161, 31, 14, false},
    {kReplayToggle, "replay_toggle", K::toggle, 686, 162, 12, 12, true},
    {kPauseMarker, "pause_marker", K::image, 114, 166, 6, 7, false},
    {kStopMarker, "stop_marker", K::image, 114, 166, 6, 7, false},
    {kOpenButton, "open_button", K::push_button, 105, 12, 57, 57, true},
    {kPauseButton, "pause_button", K::push_button, 201, 12, 55, 57, true},
    {kStopButton, "stop_button", K::push_button, 295, 12, 57, 57, true},
    // Master meters: two fans of three around the volume slider, centred on y = 115.
    {5, "master_vu_bar", K::bar_meter, 731, 100, 4, 30, true},
    {6, "master_vu_bar", K::bar_meter, 741, 80, 4, 70, true},
    {4, "master_vu_bar", K::bar_meter, 736, 90, 4, 50, true},
    {7, "master_vu_bar", K::bar_meter, 771, 80, 4, 70, true},
    {8, "master_vu_bar", K::bar_meter, 776, 90, 4, 50, true},
    {9, "master_vu_bar", K::bar_meter, 781, 100, 4, 30, true},
    // Channel meters, 15 pixels apart in the display panel.
    {10, "channel_vu_bar", K::bar_meter, 406, 66, 11, 70, true},
    {12, "channel_vu_bar", K::bar_meter, 421, 66, 11, 70, true},
    {13, "channel_vu_bar", K::bar_meter, 436, 66, 11, 70, true},
    {14, "channel_vu_bar", K::bar_meter, 451, 66, 11, 70, true},
    {15, "channel_vu_bar", K::bar_meter, 466, 66, 11, 70, true},
    {16, "channel_vu_bar", K::bar_meter, 481, 66, 11, 70, true},
    {17, "channel_vu_bar", K::bar_meter, 496, 66, 11, 70, true},
    {18, "channel_vu_bar", K::bar_meter, 511, 66, 11, 70, true},
    {19, "channel_vu_bar", K::bar_meter, 526, 66, 11, 70, true},
    {20, "channel_vu_bar", K::bar_meter, 541, 66, 11, 70, true},
    {21, "channel_vu_bar", K::bar_meter, 556, 66, 11, 70, true},
    {22, "channel_vu_bar", K::bar_meter, 571, 66, 11, 70, true},
    {23, "channel_vu_bar", K::bar_meter, 586, 66, 11, 70, true},
    {24, "channel_vu_bar", K::bar_meter, 601, 66, 11, 70, true},
    {25, "channel_vu_bar", K::bar_meter, 616, 66, 11, 70, true},
    {26, "channel_vu_bar", K::bar_meter, 631, 66, 11, 70, true},
    {kLengthText, "length_text", K::text, 600, 164, 55, 10, true},
    {kPositionText, "position_text", K::text, 123, 164, 50, 10, false},
    {kVolumeSlider, "volume_slider", K::vertical_slider, 745, 60, 25, 100, true},
    {kPositionSlider, "position_slider", K::horizontal_slider, 105, 203, 560, 20, true},
    {kReplayNotice, "replay_notice", K::text, 190, 161, 390, 16, false},
    {kTitleText, "title_text", K::text, 190, 161, 390, 16, true},
    {kUpdateNotice, "update_notice", K::text, 190, 161, 390, 16, false},
};

}  // namespace

std::span<const ControlPlace> control_table() { return kControlTable; }

const ControlPlace* find_control(int id) {
    for (const ControlPlace& c : kControlTable)
        if (c.id == id) return &c;
    return nullptr;
}

bool paints(ColorValue c) { return c != kTransparentBack && c != kKeepColor && (c & 0xFFFFFFu) != 0; }

QColor to_qcolor(ColorValue c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QImage color_keyed(const QImage& picture) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0xFFFFFFu) == 0) row[x] = 0;
    }
    return out;
}

void set_control_colors(QWidget* control, ColorValue fore, ColorValue back) {
    if (auto* text = qobject_cast<DisplayText*>(control)) text->set_colors(fore, back);
    else if (auto* meter = qobject_cast<BarMeter*>(control)) meter->set_colors(fore, back);
}

ImageArea::ImageArea(const QImage& normal, const QImage& hover, QWidget* parent)
    : QWidget(parent), normal_(color_keyed(normal)), hover_(color_keyed(hover)) {}

void ImageArea::set_hovered(bool on) {
    if (hovered_ == on) return;
    hovered_ = on;
    update();
}

void ImageArea::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, hovered_ ? hover_ : normal_);
}

void ImageArea::enterEvent(QEnterEvent*) { set_hovered(true); }

void ImageArea::leaveEvent(QEvent*) { set_hovered(false); }

void ImageArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed();
}

ImageControl::ImageControl(const QImage& picture, QWidget* parent)
    : QWidget(parent), picture_(color_keyed(picture)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageControl::paintEvent(QPaintEvent*) { QPainter(this).drawImage(0, 0, picture_); }

PictureButton::PictureButton(const QImage& picture, QWidget* parent)
    : QAbstractButton(parent), picture_(color_keyed(picture)) {
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isDown()) {
        painter.drawImage(0, 0, picture_);
        return;
    }
    // Held: the face sinks a pixel and darkens a little.
    painter.drawImage(1, 1, picture_);
    painter.fillRect(QRect(1, 1, width() - 1, height() - 1), QColor(20, 24, 30, 46));
}

ReplayToggle::ReplayToggle(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void ReplayToggle::set_on(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

void ReplayToggle::paintEvent(QPaintEvent*) {
    if (!on_ && !isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (on_) {
        QRadialGradient glow(centre, 5.5);
        glow.setColorAt(0.0, QColor(210, 240, 255));
        glow.setColorAt(0.45, QColor(90, 180, 255));
        glow.setColorAt(1.0, QColor(40, 110, 220, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, 5.5, 5.5);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 24, 30, 60));
        painter.drawEllipse(centre, 5.0, 5.0);
    }
}

BarMeter::BarMeter(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarMeter::set_value(int value) {
    value = value < 0 ? 0 : value > 100 ? 100 : value;
    if (value == value_) return;
    value_ = value;
    update();
}

void BarMeter::set_colors(ColorValue fore, ColorValue back) {
    if (fore != kKeepColor) bar_ = fore;
    if (back != kKeepColor) back_ = back;
    update();
}

void BarMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (paints(back_)) painter.fillRect(rect(), to_qcolor(back_));
    const int filled = (height() * value_ + 50) / 100;
    if (filled > 0 && paints(bar_)) painter.fillRect(0, height() - filled, width(), filled, to_qcolor(bar_));
}

DisplayText::DisplayText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DisplayText::set_text(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void DisplayText::set_colors(ColorValue fore, ColorValue back) {
    if (fore != kKeepColor) fore_ = fore;
    if (back != kKeepColor) back_ = back;
    update();
}

std::vector<DisplayCell> display_cells(const QString& text) {
    std::vector<DisplayCell> cells;
    for (const QChar c : text) {
        switch (c.toUpper().unicode()) {
        // The segment font's B has the centre strokes of a 14-segment B,
        // which at the display's size run together into a 3; the left
        // strokes of an L beside a 3 (top, right, bottom and the right
        // half of the middle) make the B of a segment display.
        case 'B': cells.push_back({QStringLiteral("3L"), QChar('B')}); break;
        // Its R's one diagonal stroke fades at the display's size: struck
        // twice, a pixel apart, the leg shows and R does not read as P.
        case 'R': cells.push_back({QStringLiteral("R"), QChar('R'), 1}); break;
        // The dot is the font's decimal point: it has no width and lies in
        // the corner of the cell before, where it vanishes into an S. It
        // gets a narrow cell of its own, as written.
        case '.': cells.push_back({QStringLiteral("."), QChar(':'), 0, true}); break;
        default: cells.push_back({QString(c), c}); break;
        }
    }
    return cells;
}

int display_text_width(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const DisplayCell& cell : display_cells(text)) width += metrics.horizontalAdvance(cell.advance);
    return width;
}

void DisplayText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (paints(back_)) painter.fillRect(rect(), to_qcolor(back_));
    if (text_.isEmpty() || !paints(fore_)) return;
    painter.setFont(font());
    painter.setPen(to_qcolor(fore_));
    // Centred on the glyphs' cap height rather than the line box, so that a
    // line taller than the control keeps its digits inside it.
    const QFontMetrics metrics(font());
    const int cap = metrics.capHeight();
    const int baseline = (height() + cap) / 2;
    int x = (width() - display_text_width(metrics, text_)) / 2;
    for (const DisplayCell& cell : display_cells(text_)) {
        const int advance = metrics.horizontalAdvance(cell.advance);
        for (const QChar glyph : cell.glyphs) {
            int at = x;
            if (cell.centred) {
                const QRect ink = metrics.boundingRect(glyph);
                at = x + (advance - ink.width()) / 2 - ink.left();
            }
            for (int strike = 0; strike <= cell.extra_strike; ++strike) painter.drawText(at + strike, baseline, QString(glyph));
        }
        x += advance;
    }
}

}  // namespace zpm::app
