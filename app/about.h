// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Who the player is: its version, its icon, the desktop entry it belongs to,
// and the About box with the licences of what is built into it.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace zpm::app {

inline constexpr const char* kPlayerVersion = ZPM_VERSION;
inline constexpr const char* kPlayerCopyright = ZPM_COPYRIGHT;
inline constexpr const char* kPlayerLicence = ZPM_LICENSE;   // SPDX identifier
// The desktop entry's id without ".desktop": names the player to the
// desktop (task bar grouping, the media-player interface's DesktopEntry).
inline constexpr const char* kDesktopFileName = "zpmplayer";
inline constexpr const char* kIconName = "zpmplayer";

// The icon from the desktop's theme when it is installed there, else the
// copy built into the program.
QIcon player_icon();
// The embedded copy alone, at every size it comes in.
QIcon embedded_player_icon();

// The About box's text (rich text): name, version, what the player is, its
// copyright and licence, and the licences of the parts built into it.
QString about_text();
// The licences in full: the player's own, then the display font's.
QString licence_texts();
void show_about_box(QWidget* parent);

}  // namespace zpm::app
