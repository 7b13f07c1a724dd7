// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The skin, the pictures and the window with its controls.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>

#include <QFontDatabase>
#include <QPixmap>
#include <QSlider>

#include "app/about.h"
#include "app/controls.h"
#include "app/image_decode.h"
#include "app/player_window.h"
#include "app/skin.h"

namespace zpm::app {
namespace {

// Records the last image and constant alpha handed to set_skin, so the skin tests can inspect
// exactly what paint_layered_background would have given a real window.
class RecordingSurface : public SkinSurface {
public:
    // Always reports success, so the caller's return value depends only on its own checks of the
    // image.
    bool set_skin(const QImage& premultiplied, int constant_alpha) override {
        image = premultiplied;
        alpha = constant_alpha;
        return true;
    }
    QImage image;
    // -1 marks "set_skin never called"; ImageWithoutAlphaIsNotPainted relies on it staying there.
    int alpha = -1;
};

// Each embedded picture must keep fixed pixel dimensions, because the control table places
// controls by these sizes; the skin must be 32-bit ARGB, and the close tab has no alpha channel.
TEST(WindowPictures, EmbeddedPicturesHaveTheirSizesAndFormats) {
    const SkinPictures p = load_skin_pictures();
    // Case holds references into p, so p has to outlive the table, which it does as a local of the
    // whole test.
    struct Case {
        const QImage& image;
        int w, h;
    } cases[] = {
        {p.skin, 849, 290},         {p.close_normal, 55, 32},   {p.close_hover, 55, 32},
        {p.minimize_normal, 40, 28}, {p.minimize_hover, 40, 28}, {p.key_open, 57, 57},
        {p.key_pause, 55, 57},       {p.key_stop, 57, 57},       {p.marker_play, 6, 11},
        {p.marker_pause, 6, 7},      {p.marker_stop, 6, 7},      {p.marker_replay, 31, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.image.width(), c.w);
        EXPECT_EQ(c.image.height(), c.h);
    }
    EXPECT_EQ(p.skin.format(), QImage::Format_ARGB32);
    EXPECT_EQ(p.skin.depth(), 32);
    EXPECT_FALSE(p.close_normal.hasAlphaChannel());
}

// The skin's four corner pixels are fully clear and its body is solid, so the window takes its
// shape from the picture's alpha.
TEST(WindowPictures, SkinHasTransparentMarginsAndAnOpaqueBody) {
    const QImage skin = load_skin_pictures().skin;
    for (QPoint corner : {QPoint(0, 0), QPoint(848, 0), QPoint(0, 289), QPoint(848, 289)})
        EXPECT_EQ(qAlpha(skin.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(skin.pixel(400, 200)), 255);
    EXPECT_EQ(qAlpha(skin.pixel(130, 40)), 255);   // a key
    // The soft edge: some pixels are neither clear nor solid.
    int partial = 0;
    // Column 424 is the middle of the 849-pixel width; counting pixels with alpha strictly between
    // 0 and 255 down it detects the soft outline where it crosses that column.
    for (int y = 0; y < skin.height(); ++y) partial += qAlpha(skin.pixel(424, y)) > 0 && qAlpha(skin.pixel(424, y)) < 255;
    EXPECT_GT(partial, 5);
}

// Both decoders must return a null image on bad input, including an empty buffer, instead of a
// half-filled one.
TEST(WindowPictures, BrokenDataDecodesToNothing) {
    EXPECT_TRUE(decode_png(QByteArray("not a png")).isNull());
    static const char broken_jpeg[] = "\xFF\xD8\xFF\xE0 broken";
    // sizeof minus 1 drops the terminating NUL, so the buffer holds only the bytes written in the
    // literal.
    EXPECT_TRUE(decode_jpeg(QByteArray(broken_jpeg, sizeof broken_jpeg - 1)).isNull());
    EXPECT_TRUE(decode_jpeg(QByteArray()).isNull());
}

// Premultiplication rounds to nearest: pixel 0 at alpha 128 gives 200*128/255 = 100.4 -> 100, 100
// -> 50.2 -> 50, 50 -> 25.1 -> 25; pixel 3 at alpha 1 gives 255 -> 1, 1 -> 0, 254 -> 0.996 -> 1;
// alpha 0 clears all channels; the opaque pixel is left unchanged.
TEST(WindowSkin, PremultipliesOnlyTranslucentPixels) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 128));
    image.setPixel(1, 0, qRgba(200, 100, 50, 255));
    image.setPixel(2, 0, qRgba(255, 255, 255, 0));
    image.setPixel(3, 0, qRgba(255, 1, 254, 1));
    RecordingSurface surface;
    // A return of 1 means the skin was painted; the constant alpha must reach the surface
    // unchanged.
    EXPECT_EQ(paint_layered_background(surface, image, 255), 1);
    EXPECT_EQ(surface.alpha, 255);
    ASSERT_EQ(surface.image.format(), QImage::Format_ARGB32_Premultiplied);
    // Reads the stored 32-bit words straight from the scan line, so the checks see the
    // premultiplied values as they were written.
    auto raw = [&](int x) { return reinterpret_cast<const QRgb*>(surface.image.constScanLine(0))[x]; };
    EXPECT_EQ(raw(0), qRgba(100, 50, 25, 128));
    EXPECT_EQ(raw(1), qRgba(200, 100, 50, 255));
    EXPECT_EQ(raw(2), qRgba(0, 0, 0, 0));
    EXPECT_EQ(raw(3), qRgba(1, 0, 1, 1));
}

// An image without an alpha channel, or a null one, returns 0 and never reaches set_skin, which is
// why alpha is still -1.
TEST(WindowSkin, ImageWithoutAlphaIsNotPainted) {
    RecordingSurface surface;
    QImage opaque(8, 8, QImage::Format_RGB32);
    QImage none;
    EXPECT_EQ(paint_layered_background(surface, opaque, 255), 0);
    EXPECT_EQ(paint_layered_background(surface, none, 255), 0);
    EXPECT_EQ(surface.alpha, -1);
}

// Only exact black becomes transparent; a value one step away, (1,0,0), stays opaque.
TEST(WindowSkin, ColorKeyClearsExactBlackOnly) {
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(1, 0, 0));
    image.setPixel(2, 0, qRgb(200, 10, 10));
    const QImage keyed = color_keyed(image);
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(keyed.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(keyed.pixel(2, 0)), 255);
}

TEST(WindowFont, DisplayFontIsAvailableUnderItsName) {
    EXPECT_TRUE(QFontDatabase::families().contains(kDisplayFontFamily));
}

// PAPER-BOATS.ZPM reads as written on the display: B is not the font's
// centre-stroked B (a 3 at that size), R's leg is struck twice, and the dot
// has a cell of its own instead of hiding in the corner of the S.
TEST(WindowFont, SegmentTextReadsAsWritten) {
    // One cell per input character: the 15 characters of "paper-boats.zpm" give 15 cells, so index
    // 4 is the r, index 6 the b and index 11 the dot.
    const std::vector<DisplayCell> cells = display_cells("paper-boats.zpm");
    ASSERT_EQ(cells.size(), 15u);
    EXPECT_EQ(cells[6].glyphs, "3L");
    EXPECT_EQ(cells[4].glyphs, "R");
    EXPECT_EQ(cells[4].extra_strike, 1);
    EXPECT_EQ(cells[11].glyphs, ".");
    EXPECT_TRUE(cells[11].centred);
    EXPECT_EQ(cells[0].glyphs, "p") << "other characters are the font's own";
    QFont font(kDisplayFontFamily);
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    // Because the font's dot has zero advance, display_text_width has to reserve room for it,
    // which makes "S.Z" wider than "SZ".
    EXPECT_EQ(metrics.horizontalAdvance('.'), 0) << "the font's dot has no width of its own";
    EXPECT_GT(display_text_width(metrics, "S.Z"), display_text_width(metrics, "SZ"));

    // Drawn: ink in the dot's own cell, between the S and the Z.
    DisplayText text("S.Z", nullptr);
    text.setFont(font);
    text.set_colors(rgb(255, 255, 255), rgb(0, 0, 1));
    // Eight extra pixels give a margin around the text; the check below takes the text to start at
    // x = 4.
    text.resize(display_text_width(metrics, "S.Z") + 8, 14);
    const QImage image = text.grab().toImage();
    // The dot's cell is taken to start after the S and to be as wide as a colon; ink is counted
    // only between those columns.
    const int left = 4 + metrics.horizontalAdvance('S'), right = left + metrics.horizontalAdvance(':');
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x < right; ++x) ink += qGray(image.pixel(x, y)) > 64;
    EXPECT_GT(ink, 0) << "the dot shows in its cell " << left << ".." << right << " of " << image.width();
}

// The control table as the player's look defines it.
TEST(WindowControls, EveryControlAtItsPlace) {
    // Geometry is id, x, y, width, height; visible is the state after show(), with markers, the
    // replay notice and the alternates sharing the rectangle of control 34 hidden at start.
    struct Case {
        int id, x, y, w, h;
        bool visible;
    } cases[] = {
        {36, 754, 29, 55, 32, true},  {38, 715, 29, 40, 28, true},   {41, 115, 164, 6, 11, false},
        {59, 710, 161, 31, 14, false}, {57, 686, 162, 12, 12, true},  {43, 114, 166, 6, 7, false},
        {45, 114, 166, 6, 7, false},  {0, 105, 12, 57, 57, true},    {2, 201, 12, 55, 57, true},
        {1, 295, 12, 57, 57, true},   {5, 731, 100, 4, 30, true},    {6, 741, 80, 4, 70, true},
        {4, 736, 90, 4, 50, true},    {7, 771, 80, 4, 70, true},     {8, 776, 90, 4, 50, true},
        {9, 781, 100, 4, 30, true},   {10, 406, 66, 11, 70, true},   {12, 421, 66, 11, 70, true},
        {20, 541, 66, 11, 70, true},  {26, 631, 66, 11, 70, true},   {30, 600, 164, 55, 10, true},
        {31, 123, 164, 50, 10, false}, {32, 745, 60, 25, 100, true},  {33, 105, 203, 560, 20, true},
        {61, 190, 161, 390, 16, false}, {34, 190, 161, 390, 16, true}, {62, 190, 161, 390, 16, false},
    };
    PlayerWindow window(load_skin_pictures());
    // Showing the window is required: isVisible() is false for every child of a hidden window, so
    // the visible column could not be checked otherwise.
    window.show();
    for (const Case& c : cases) {
        QWidget* control = window.control(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->geometry(), QRect(c.x, c.y, c.w, c.h)) << c.id;
        EXPECT_EQ(control->isVisible(), c.visible) << c.id;
        EXPECT_EQ(control->property("control_id").toInt(), c.id);
    }
    // Id 11 has no control, so control() must return nullptr for it; the table holds 39 entries,
    // more than the cases listed here.
    EXPECT_EQ(window.control(11), nullptr);
    EXPECT_EQ(control_table().size(), 39u);
    for (int c = 0; c < 16; ++c) {
        ASSERT_NE(window.meter(channel_bar_id(c)), nullptr);
        // Channel bars are 15 pixels apart: c = 0 gives 406 (id 10), c = 1 gives 421 (id 12), c =
        // 9 gives 541 (id 20) and c = 15 gives 631 (id 26), matching the table above.
        EXPECT_EQ(window.meter(channel_bar_id(c))->x(), 406 + 15 * c);
    }
    EXPECT_EQ(window.size(), QSize(849, 290));
    EXPECT_EQ(window.windowTitle(), "zpmPlayer");
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(WindowControls, TextsColoursAndRanges) {
    PlayerWindow window(load_skin_pictures());
    EXPECT_EQ(window.text(kTitleText)->text(), "zpm non official mediaplayer");
    EXPECT_EQ(window.text(kReplayNotice)->text(), "replay Song");
    EXPECT_EQ(window.text(kUpdateNotice)->text(), "Updating module: 1.0 --> 1.5");
    EXPECT_EQ(window.text(kLengthText)->text(), "");
    EXPECT_EQ(window.text(kLengthText)->text_color(), rgb(247, 247, 247));
    EXPECT_EQ(window.text(kLengthText)->back_color(), rgb(41, 46, 49));
    EXPECT_EQ(window.text(kPositionText)->text_color(), rgb(245, 245, 245));
    EXPECT_EQ(window.text(kTitleText)->back_color(), kTransparentBack);
    EXPECT_EQ(window.text(kTitleText)->font().family(), kDisplayFontFamily);
    EXPECT_EQ(window.meter(5)->bar_color(), rgb(50, 88, 218));
    EXPECT_EQ(to_qcolor(window.meter(9)->back_color()), QColor(39, 0, 0));
    EXPECT_EQ(window.meter(10)->bar_color(), rgb(220, 219, 219));
    // The meter behind id 26 has a background colour that paints nothing.
    EXPECT_FALSE(paints(window.meter(26)->back_color()));
    QSlider* volume = window.slider(kVolumeSlider);
    EXPECT_EQ(volume->orientation(), Qt::Vertical);
    EXPECT_EQ(volume->minimum(), 0);
    EXPECT_EQ(volume->maximum(), 100);
    EXPECT_EQ(window.slider(kPositionSlider)->orientation(), Qt::Horizontal);
    EXPECT_EQ(window.slider(kPositionSlider)->maximum(), 100);
}

TEST(WindowControls, KeepColorLeavesAColourAlone) {
    PlayerWindow window(load_skin_pictures());
    DisplayText* title = window.text(kTitleText);
    // Setting both colours to black first means the second call can show which colour kKeepColor
    // left untouched.
    set_control_colors(title, kBlack, kBlack);
    set_control_colors(title, rgb(247, 247, 247), kKeepColor);
    EXPECT_EQ(title->text_color(), rgb(247, 247, 247));
    EXPECT_EQ(title->back_color(), kBlack);
    BarMeter* meter = window.meter(10);
    // set_value clamps to 0..100: 140 reads back as 100 and -5 as 0.
    meter->set_value(140);
    EXPECT_EQ(meter->value(), 100);
    meter->set_value(-5);
    EXPECT_EQ(meter->value(), 0);
}

TEST(WindowControls, TabsSwapToTheirHoverPicture) {
    PlayerWindow window(load_skin_pictures());
    window.show();
    ImageArea* close = window.image_area(kCloseButton);
    const QImage normal = close->grab().toImage();
    close->set_hovered(true);
    const QImage hover = close->grab().toImage();
    EXPECT_NE(normal, hover);
    // The close tab turns red under the pointer.
    const QColor centre_left = hover.pixelColor(6, 16);
    EXPECT_GT(centre_left.red(), centre_left.green() + 60);
}

TEST(WindowControls, SmallScreenClipsAndCentres) {
    PlayerWindow window(load_skin_pictures());
    // A large screen centres the window with integer division: (1280 - 849) / 2 = 215 and (800 -
    // 290) / 2 = 255.
    window.place_centred(QRect(0, 0, 1280, 800));
    EXPECT_EQ(window.geometry(), QRect((1280 - 849) / 2, (800 - 290) / 2, 849, 290));
    // A screen smaller than the skin clips the window to the screen's rectangle at its origin
    // instead of centring it off screen.
    window.place_centred(QRect(0, 0, 640, 200));
    EXPECT_EQ(window.geometry(), QRect(0, 0, 640, 200));
}

// Clicks on fully transparent skin pixels reach what lies behind the player;
// every control keeps its whole rectangle, black glyph pixels included.
TEST(WindowFeatures, InputMaskFollowsTheSkinsAlpha) {
    SkinPictures pictures = load_skin_pictures();
    // Keeps the straight-alpha skin to compare with, since the window itself is handed the picture
    // to paint.
    const QImage straight = pictures.skin;
    PlayerWindow window(pictures);
    window.show();
    // The window is itself a SkinSurface; painting the skin on it is what builds the input region
    // checked below.
    ASSERT_EQ(paint_layered_background(window, pictures.skin, 255), 1);
    const QRegion region = window.input_region();
    int checked = 0;
    // Sampling every 5th column and 7th row gives 170 x 42 = 7140 points, enough to pass the 5000
    // check below.
    for (int y = 0; y < straight.height(); y += 7)
        for (int x = 0; x < straight.width(); x += 5) {
            const bool clear = qAlpha(straight.pixel(x, y)) == 0;
            const bool on_control = std::any_of(control_table().begin(), control_table().end(),
                                                [&](const ControlPlace& c) { return QRect(c.x, c.y, c.w, c.h).contains(x, y); });
            EXPECT_EQ(region.contains(QPoint(x, y)), !clear || on_control) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 5000);
    for (const ControlPlace& c : control_table())
        EXPECT_EQ(region.intersected(QRect(c.x, c.y, c.w, c.h)), QRegion(c.x, c.y, c.w, c.h)) << c.name;
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    // On a real display the same region shapes the window.
    if (QGuiApplication::platformName() == "xcb") {
        EXPECT_EQ(window.mask(), region);
    }
}

TEST(WindowFeatures, EveryControlHasATooltip) {
    PlayerWindow window(load_skin_pictures());
    for (const ControlPlace& c : control_table())
        EXPECT_FALSE(window.control(c.id)->toolTip().isEmpty()) << c.name << " " << c.id;
}

TEST(WindowFeatures, IconAboutAndDesktopName) {
    const QIcon icon = embedded_player_icon();
    // The embedded icon must supply each listed size exactly, not a scaled neighbour.
    for (int size : {16, 32, 48, 256}) EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    EXPECT_FALSE(player_icon().isNull());
    const QString about = about_text();
    // The about text must name the version and both licences, and licence_texts must hold their
    // full wording.
    EXPECT_TRUE(about.contains(kPlayerVersion));
    EXPECT_TRUE(about.contains("SIL Open Font License"));
    EXPECT_TRUE(licence_texts().contains("SIL Open Font License, Version 1.1"));
    EXPECT_TRUE(about.contains("BSD 3-Clause"));
    EXPECT_TRUE(about.contains("The ZPM player authors"));
    EXPECT_TRUE(licence_texts().contains("Redistribution and use in source and binary forms"));
    EXPECT_STREQ(kDesktopFileName, "zpmplayer");
}

}  // namespace
}  // namespace zpm::app
