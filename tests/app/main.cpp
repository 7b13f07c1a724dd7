// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// GoogleTest with a QApplication around it; the offscreen platform unless the
// environment asks for another (the Xvfb run asks for xcb).
#include <gtest/gtest.h>

#include <QApplication>

#include "app/skin.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    zpm::app::add_display_font();
    return RUN_ALL_TESTS();
}
