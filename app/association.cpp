// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/association.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace zpm::app {

namespace {

QString absolute_env_dir(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

// Each file on its own: a failure leaves that file alone and goes on.
// True when the file changed: one that already holds the bytes is not
// written again, so a start that changes nothing runs no cache update.
bool write_bytes(const QString& path, const QByteArray& bytes) {
    if (QFile current(path); current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

bool write_file(const QString& path, const QString& text) { return write_bytes(path, text.toUtf8()); }

void run_tool(const QString& tool, const QStringList& args, CacheUpdate update) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty() || update == CacheUpdate::none) return;
    if (update == CacheUpdate::detached) {
        QProcess::startDetached(program, args);
        return;
    }
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args);
    process.waitForFinished(30000);
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The MIME package that versions before the per-user names wrote as
// mime/packages/zpmplayer.xml; the desktop entry they wrote as
// applications/zpmplayer.desktop is what desktop_entry still writes.
constexpr const char* kLegacyMimePackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"audio/x-zpm\">\n"
    "    <comment>zpmPlayer</comment>\n"
    "    <glob pattern=\"*.zpm\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

bool written_by_us(const QByteArray& entry) {
    const QString program = desktop_entry_program(entry);
    return !program.isEmpty() &&
           (entry == desktop_entry(program, true).toUtf8() || entry == desktop_entry(program, false).toUtf8());
}

bool same_program(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return ca.isEmpty() || cb.isEmpty() ? QDir::cleanPath(a) == QDir::cleanPath(b) : ca == cb;
}

// Removes the files earlier versions wrote under the installed names, and
// our own per-user files when they run program_path, which a system entry
// now serves (keep_own false). True when anything was removed.
bool remove_stale_files(const XdgDirs& dirs, const QString& program_path, bool keep_own) {
    const QString applications = dirs.data_home + "/applications/";
    const QString packages = dirs.data_home + "/mime/packages/";
    bool removed = false;
    if (written_by_us(read_bytes(applications + kDesktopId)))
        removed |= QFile::remove(applications + kDesktopId);
    if (read_bytes(packages + kMimePackageName) == kLegacyMimePackage)
        removed |= QFile::remove(packages + kMimePackageName);
    if (!keep_own) {
        const QByteArray own = read_bytes(applications + kUserDesktopId);
        if (written_by_us(own) && same_program(desktop_entry_program(own), program_path)) {
            removed |= QFile::remove(applications + kUserDesktopId);
            removed |= QFile::remove(packages + kUserMimePackageName);
        }
    }
    return removed;
}

bool system_has_file(const XdgDirs& dirs, const QString& relative) {
    for (const QString& dir : dirs.data_dirs)
        if (QFileInfo::exists(dir + "/" + relative)) return true;
    return false;
}

}  // namespace

XdgDirs xdg_dirs_from_environment() {
    const QString home = QDir::homePath();
    QStringList data_dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) data_dirs << dir;
    if (data_dirs.isEmpty()) data_dirs = {"/usr/local/share", "/usr/share"};
    return {absolute_env_dir("XDG_DATA_HOME", home + "/.local/share"),
            absolute_env_dir("XDG_CONFIG_HOME", home + "/.config"), data_dirs};
}

QString desktop_exec_argument(const QString& program_path) {
    // Inside a quoted argument ", `, $ and \ take a backslash; a literal %
    // is written %%.
    QString quoted = "\"";
    for (QChar c : program_path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // Then the general escapes of a string value, applied before the quoting
    // is read back: a backslash doubles (so a quoted literal one ends up as
    // four), and line breaks and tabs become escapes.
    QString value;
    for (QChar c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '\r') value += "\\r";
        else value += c;
    }
    return value;
}

QByteArray mime_package_xml() { return read_bytes(":/zpm/zpmplayer-mime.xml"); }

QString desktop_entry(const QString& program_path, bool installed) {
    const QString menus = installed ? "Icon=zpmplayer\n"
                                      "Categories=AudioVideo;Audio;Player;\n"
                                    : "Icon=zpmplayer\n"
                                      "NoDisplay=true\n";
    return QString(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=zpmPlayer\n"
               "Comment=Plays ZPM song modules\n"
               "Exec=%1 %f\n"
               "MimeType=%2;\n"
               "Terminal=false\n"
               "%3")
        .arg(desktop_exec_argument(program_path), kMimeType, menus);
}

bool installed_program(const QString& program_path) {
    const QString dir = QFileInfo(program_path).absolutePath();
    return QFileInfo::exists(dir + "/../share/applications/" + kDesktopId);
}

QString desktop_entry_program(const QByteArray& entry) {
    QString value;
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec=")) {
            value = QString::fromUtf8(line.mid(5)).trimmed();
            break;
        }
    // The general escapes of a string value first, then the quoting.
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == 's' ? QChar(' ') : next == 'n' ? QChar('\n') : next == 't' ? QChar('\t')
                       : next == 'r' ? QChar('\r') : next;
        } else {
            unescaped += value[i];
        }
    }
    QString program;
    if (unescaped.startsWith('"')) {
        for (int i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            if (unescaped[i] == '\\' && i + 1 < unescaped.size()) ++i;
            program += unescaped[i];
        }
    } else {
        program = unescaped.section(' ', 0, 0);
    }
    program.replace("%%", "%");
    if (!program.isEmpty() && !program.contains('/')) program = QStandardPaths::findExecutable(program);
    return program;
}

bool system_entry_for(const XdgDirs& dirs, const QString& program_path) {
    for (const QString& dir : dirs.data_dirs) {
        const QString program = desktop_entry_program(read_bytes(dir + "/applications/" + kDesktopId));
        if (!program.isEmpty() && same_program(program, program_path)) return true;
    }
    return false;
}

QByteArray mimeapps_with_default(const QByteArray& existing, const QByteArray& mime_type,
                                 const QByteArray& desktop_id) {
    const QByteArray group = "[Default Applications]";
    const QByteArray entry = mime_type + "=" + desktop_id;
    QList<QByteArray> lines = existing.split('\n');
    // split leaves an empty piece after a final line end; a file without one
    // keeps its last line as it is, unless a line goes after it.
    const bool final_newline = existing.isEmpty() || existing.endsWith('\n');
    if (final_newline) lines.removeLast();
    bool appended_at_end = false;

    int group_at = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == group) {
            group_at = i;
            break;
        }
    if (group_at < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QByteArray();
        lines << group << entry;
        appended_at_end = true;
    } else {
        int end = group_at + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith('[')) ++end;
        int insert_at = group_at + 1;
        bool replaced = false;
        for (int i = group_at + 1; i < end; ++i) {
            const QByteArray& line = lines[i];
            if (!line.trimmed().isEmpty()) insert_at = i + 1;
            const int eq = line.indexOf('=');
            if (eq < 0 || line.left(eq).trimmed() != mime_type) continue;
            if (replaced) {
                lines.removeAt(i--);
                --end;
                insert_at = std::min(insert_at, end);
                continue;
            }
            // Our line keeps the line end it had (a CR before the LF).
            lines[i] = line.endsWith('\r') ? entry + '\r' : entry;
            replaced = true;
        }
        if (!replaced) {
            lines.insert(insert_at, entry);
            appended_at_end = insert_at == lines.size() - 1;
        }
    }
    QByteArray out = lines.join('\n');
    if (final_newline || appended_at_end) out += '\n';
    return out;
}

void app_register_association(const XdgDirs& dirs, const QString& program_path, CacheUpdate update) {
    const QString mime_dir = dirs.data_home + "/mime";
    const QString applications_dir = dirs.data_home + "/applications";
    const bool served = system_entry_for(dirs, program_path);
    bool changed = remove_stale_files(dirs, program_path, !served);
    if (!served) {
        // The type needs declaring only where no installed package does.
        if (!system_has_file(dirs, QString("mime/packages/") + kMimePackageName))
            changed |= write_bytes(mime_dir + "/packages/" + kUserMimePackageName, mime_package_xml());
        changed |= write_file(applications_dir + "/" + kUserDesktopId,
                              desktop_entry(program_path, installed_program(program_path)));

        const QString mimeapps_path = dirs.config_home + "/mimeapps.list";
        QByteArray existing;
        QFile current(mimeapps_path);
        bool readable = true;
        if (current.exists()) {
            readable = current.open(QIODevice::ReadOnly);
            if (readable) existing = current.readAll();
        }
        // A list that exists but cannot be read is left alone rather than
        // replaced; one that already says what we would write is not touched.
        const QByteArray updated = mimeapps_with_default(existing, kMimeType, kUserDesktopId);
        if (readable) write_bytes(mimeapps_path, updated);
    }
    if (!changed) return;
    run_tool("update-mime-database", {mime_dir}, update);
    run_tool("update-desktop-database", {applications_dir}, update);
}

}  // namespace zpm::app
