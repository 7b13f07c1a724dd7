// Registers the player as the desktop's handler for .zpm files, per user and
// the freedesktop way: a shared-mime-info package declaring the type, a
// desktop entry that opens a file with this program, and the entry as the
// type's default application. Written at every start; every step that fails
// is skipped on its own, and nothing else of the user's setup is changed.
#pragma once

#include <QString>

namespace zpm::app {

inline constexpr const char* kMimeType = "audio/x-zpm";
inline constexpr const char* kDesktopId = "zpmplayer.desktop";

struct XdgDirs {
    QString data_home;     // $XDG_DATA_HOME, else ~/.local/share
    QString config_home;   // $XDG_CONFIG_HOME, else ~/.config
};

// The directories from the environment (relative values are ignored, as the
// base-directory rules ask).
XdgDirs xdg_dirs_from_environment();

// The program path as one argument of a desktop entry's Exec key: quoted,
// with the characters that are special inside quotes escaped, '%' doubled,
// and then escaped once more as a string value of the file.
QString desktop_exec_argument(const QString& program_path);

QString mime_package_xml(const QString& description);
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

// How to run the desktop's cache tools afterwards.
enum class CacheUpdate { detached, wait, none };

// Writes the three files and refreshes the caches with update-mime-database
// and update-desktop-database, when those programs are present.
void app_register_association(const XdgDirs& dirs, const QString& program_path, CacheUpdate update);

}  // namespace zpm::app
