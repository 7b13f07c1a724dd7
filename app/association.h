// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Registers the player as the desktop's handler for .zpm files, per user and
// the freedesktop way: a shared-mime-info package declaring the type, a
// desktop entry that opens a file with this program, and the entry as the
// type's default application. Checked at every start; every step that fails
// is skipped on its own, and nothing else of the user's setup is changed.
//
// An installed player has its desktop entry, MIME package and icon in a
// system data folder. Then there is nothing to write: the per-user files
// would only hide that entry (the user's folder comes first) and outlive the
// package. Only a player without such an entry (a build tree, a prefix the
// desktop does not search) writes its own, under names of its own, so that
// it never stands in for an installed entry.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zpm::app {

inline constexpr const char* kMimeType = "audio/x-zpm";
// The installed entry, and the MIME package installed with it.
inline constexpr const char* kDesktopId = "zpmplayer.desktop";
inline constexpr const char* kMimePackageName = "zpmplayer.xml";
// What a player without an installed entry writes into the user's folders.
inline constexpr const char* kUserDesktopId = "zpmplayer-user.desktop";
inline constexpr const char* kUserMimePackageName = "zpmplayer-user.xml";

struct XdgDirs {
    QString data_home;     // $XDG_DATA_HOME, else ~/.local/share
    QString config_home;   // $XDG_CONFIG_HOME, else ~/.config
    QStringList data_dirs; // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
};

// The directories from the environment (relative values are ignored, as the
// base-directory rules ask).
XdgDirs xdg_dirs_from_environment();

// The program path as one argument of a desktop entry's Exec key: quoted,
// with the characters that are special inside quotes escaped, '%' doubled,
// and then escaped once more as a string value of the file.
QString desktop_exec_argument(const QString& program_path);

// The MIME package, the same bytes as the one installed with the player
// (built into the program): the type, its name, glob, content rule and icon.
QByteArray mime_package_xml();
// The entry that opens a file with program_path. An installed player's entry
// shows in the menus with its icon; one run from elsewhere (a build folder)
// only takes files and stays out of the menus.
QString desktop_entry(const QString& program_path, bool installed = false);
// mimeapps.list with the type's default set to our entry. It is handled as
// bytes, not text: only the lines of our type in [Default Applications]
// change, and every other byte (in any encoding, with any line ends) stays.
QByteArray mimeapps_with_default(const QByteArray& existing, const QByteArray& mime_type,
                                 const QByteArray& desktop_id);

// Whether program_path runs from an installation: the desktop entry that
// was installed with it lies in ../share/applications.
bool installed_program(const QString& program_path);

// The program an entry's Exec key runs (its first argument, unquoted and
// unescaped; a bare name is looked up on PATH); empty when there is none.
QString desktop_entry_program(const QByteArray& entry);
// Whether a system data folder holds the installed entry and it runs the
// same program file as program_path.
bool system_entry_for(const XdgDirs& dirs, const QString& program_path);

// How to run the desktop's cache tools afterwards.
enum class CacheUpdate { detached, wait, none };

// Nothing, when a system entry runs this program; otherwise writes the
// MIME package and the entry under the user's names and makes that entry the
// type's default. Either way, files that earlier versions wrote under the
// installed names (recognised by their exact contents) are removed, since
// they would hide the installed entry. The caches are refreshed with
// update-mime-database and update-desktop-database, when those programs are
// present, after any change.
void app_register_association(const XdgDirs& dirs, const QString& program_path, CacheUpdate update);

}  // namespace zpm::app
