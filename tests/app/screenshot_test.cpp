// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The player as a person sees it, rendered to a picture: transparent margins,
// an opaque body, the controls drawn over it. With ZPM_SCREENSHOT_OUT set the
// picture is also saved there.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QSlider>

#include "app/player_window.h"
#include "app/skin.h"

namespace zpm::app {
namespace {

TEST(WindowScreenshot, MarginsTransparentBodyOpaque) {
    SkinPictures pictures = load_skin_pictures();
    PlayerWindow window(pictures);
    ASSERT_EQ(paint_layered_background(window, pictures.skin, 255), 1);
    ASSERT_TRUE(window.has_skin());

    // A song in the middle of playing.
    window.text(kTitleText)->set_text("demo song.zpm");
    window.text(kPositionText)->set_text("01:05");
    window.text(kLengthText)->set_text("(03:24)");
    window.control(kPositionText)->show();
    window.control(kPlayMarker)->show();
    window.slider(kPositionSlider)->setMaximum(204);
    window.slider(kPositionSlider)->setValue(65);
    window.slider(kVolumeSlider)->setValue(80);
    const int channel_levels[16] = {72, 55, 88, 40, 63, 30, 0, 47, 81, 22, 58, 35, 0, 12, 66, 50};
    for (int c = 0; c < 16; ++c) window.meter(channel_bar_id(c))->set_value(channel_levels[c]);
    for (int id : kLeftMasterBars) window.meter(id)->set_value(78);
    for (int id : kRightMasterBars) window.meter(id)->set_value(71);
    window.show();

    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), QSize(849, 290));
    for (QPoint corner : {QPoint(0, 0), QPoint(848, 0), QPoint(0, 289), QPoint(848, 289), QPoint(424, 2)})
        EXPECT_EQ(qAlpha(shot.pixel(corner)), 0) << corner.x() << "," << corner.y();
    for (QPoint body : {QPoint(424, 200), QPoint(100, 120), QPoint(800, 200), QPoint(410, 130)})
        EXPECT_EQ(qAlpha(shot.pixel(body)), 255) << body.x() << "," << body.y();
    // A channel meter's bar is drawn in its colour over the panel.
    EXPECT_EQ(QColor(shot.pixel(411, 134)), QColor(220, 219, 219));
    // The time field is lit on its own background.
    int lit = 0;
    for (int x = 123; x < 173; ++x)
        for (int y = 164; y < 174; ++y) lit += qRed(shot.pixel(x, y)) > 150;
    EXPECT_GT(lit, 20);

    const QString out = qEnvironmentVariable("ZPM_SCREENSHOT_OUT");
    if (!out.isEmpty()) {
        EXPECT_TRUE(shot.save(out, "PNG"));
    }
}

}  // namespace
}  // namespace zpm::app
