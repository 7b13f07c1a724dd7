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
QString desktop_entry(const QString& program_path);
// mimeapps.list with the type's default set to our entry, all else kept.
QString mimeapps_with_default(const QString& existing, const QString& mime_type, const QString& desktop_id);

// How to run the desktop's cache tools afterwards.
enum class CacheUpdate { detached, wait, none };

// Writes the three files and refreshes the caches with update-mime-database
// and update-desktop-database, when those programs are present.
void app_register_association(const XdgDirs& dirs, const QString& program_path, CacheUpdate update);

}  // namespace zpm::app
