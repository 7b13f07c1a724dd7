// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The player's controls: their ids, places and sizes, the way they are
// coloured, and the widgets that draw them over the skin. Pure black is the
// see-through colour of the control layer: a control paints nothing where it
// would paint black, so the skin shows there.
#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <span>
#include <vector>

namespace zpm::app {

enum ControlId : int {
    kOpenButton = 0,
    kStopButton = 1,
    kPauseButton = 2,
    kLengthText = 30,
    kPositionText = 31,
    kVolumeSlider = 32,
    kPositionSlider = 33,
    kTitleText = 34,
    kCloseButton = 36,
    kMinimizeButton = 38,
    kPlayMarker = 41,
    kPauseMarker = 43,
    kStopMarker = 45,
    kReplayToggle = 57,
    kReplayMarker = 59,
    kReplayNotice = 61,
    kUpdateNotice = 62,
};

enum class ControlKind { image_area, image, toggle, push_button, bar_meter, text, vertical_slider, horizontal_slider };

struct ControlPlace {
    int id;
    const char* name;
    ControlKind kind;
    int x, y, w, h;
    bool visible;
};

// Every control in creation order (which is also the painting order).
std::span<const ControlPlace> control_table();
const ControlPlace* find_control(int id);

// Master meter ids: the left fan (5, 6, 4) and the right fan (7, 8, 9).
inline constexpr int kLeftMasterBars[3] = {5, 4, 6};
inline constexpr int kRightMasterBars[3] = {7, 8, 9};
// The meter of channel c: 10 for channel 0, 11 + c for the others.
constexpr int channel_bar_id(int channel) { return channel == 0 ? 10 : 11 + channel; }

// Colours as 0x00BBGGRR values; the top byte carries the two markers below.
using ColorValue = uint32_t;
constexpr ColorValue rgb(int r, int g, int b) {
    return static_cast<ColorValue>(r) | static_cast<ColorValue>(g) << 8 | static_cast<ColorValue>(b) << 16;
}
// As a background: paint none, so the skin shows through.
inline constexpr ColorValue kTransparentBack = 0xFF000000u;
// Either argument: leave that colour as it was.
inline constexpr ColorValue kKeepColor = 0xFF000001u;
inline constexpr ColorValue kBlack = rgb(0, 0, 0);
// The master meters' background as handed over: (39, 0, 0) with a stray top byte.
inline constexpr ColorValue kMasterMeterBack = 0xBA000027u;

// Colours a text control (text, background) or a bar meter (bar, background).
// Other controls ignore it.
void set_control_colors(QWidget* control, ColorValue fore, ColorValue back);

// The picture with every pure black pixel made transparent: how the control
// layer shows it.
QImage color_keyed(const QImage& picture);

// A colour that the control layer actually paints: false for black and for
// "no background".
bool paints(ColorValue c);
QColor to_qcolor(ColorValue c);

// Image area (close and minimise tabs): a picture that swaps to its hover
// picture under the pointer and reports a left-button press.
class ImageArea : public QWidget {
    Q_OBJECT
public:
    ImageArea(const QImage& normal, const QImage& hover, QWidget* parent);
    bool hovered() const { return hovered_; }
    void set_hovered(bool on);
signals:
    void pressed();
protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
private:
    QImage normal_, hover_;
    bool hovered_ = false;
};

// A still picture (markers).
class ImageControl : public QWidget {
    Q_OBJECT
public:
    ImageControl(const QImage& picture, QWidget* parent);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    QImage picture_;
};

// A push button whose face is a picture; it sinks by a pixel while held.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QImage& picture, QWidget* parent);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    QImage picture_;
};

// The replay toggle: a radio-style button whose state only the program sets;
// lit while on, see-through while off (the skin draws the button itself).
class ReplayToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit ReplayToggle(QWidget* parent);
    bool is_on() const { return on_; }
    void set_on(bool on);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    bool on_ = false;
};

// A vertical, smooth bar meter, 0..100, filling from the bottom.
class BarMeter : public QWidget {
    Q_OBJECT
public:
    explicit BarMeter(QWidget* parent);
    int value() const { return value_; }
    void set_value(int value);   // clipped to 0..100
    ColorValue bar_color() const { return bar_; }
    ColorValue back_color() const { return back_; }
    void set_colors(ColorValue fore, ColorValue back);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    int value_ = 0;
    ColorValue bar_ = rgb(0, 0, 0);
    ColorValue back_ = kTransparentBack;
};

// How the display font draws one character: its glyphs struck on top of
// each other (each extra_strike more times, a pixel to the right) in a cell
// as wide as the advance character's.
struct DisplayCell {
    QString glyphs;
    QChar advance;
    int extra_strike = 0;
    bool centred = false;   // the glyph's ink centred in the cell, wherever the font puts it
};
// The cells of a text: the font's own glyph for most characters; B, R and
// the dot drawn so that they read as written at the display's size.
std::vector<DisplayCell> display_cells(const QString& text);
int display_text_width(const QFontMetrics& metrics, const QString& text);

// A text centred both ways, in the display font.
class DisplayText : public QWidget {
    Q_OBJECT
public:
    DisplayText(const QString& text, QWidget* parent);
    QString text() const { return text_; }
    void set_text(const QString& text);
    ColorValue text_color() const { return fore_; }
    ColorValue back_color() const { return back_; }
    void set_colors(ColorValue fore, ColorValue back);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    QString text_;
    ColorValue fore_ = rgb(0, 0, 0);
    ColorValue back_ = kTransparentBack;
};

}  // namespace zpm::app
