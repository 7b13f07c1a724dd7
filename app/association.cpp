#include "app/association.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace zpm::app {

namespace {

QString absolute_env_dir(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

// Each file on its own: a failure leaves that file alone and goes on.
bool write_file(const QString& path, const QString& text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return file.commit();
}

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

QString xml_escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

XdgDirs xdg_dirs_from_environment() {
    const QString home = QDir::homePath();
    return {absolute_env_dir("XDG_DATA_HOME", home + "/.local/share"),
            absolute_env_dir("XDG_CONFIG_HOME", home + "/.config")};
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

QString mime_package_xml(const QString& description) {
    return QString(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>%2</comment>\n"
               "    <glob pattern=\"*.zpm\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(kMimeType, xml_escaped(description));
}

QString desktop_entry(const QString& program_path) {
    return QString(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=zpmPlayer\n"
               "Comment=Plays ZPM song modules\n"
               "Exec=%1 %f\n"
               "MimeType=%2;\n"
               "Terminal=false\n"
               "NoDisplay=true\n")
        .arg(desktop_exec_argument(program_path), kMimeType);
}

QString mimeapps_with_default(const QString& existing, const QString& mime_type, const QString& desktop_id) {
    const QString group = "[Default Applications]";
    const QString entry = mime_type + "=" + desktop_id;
    QStringList lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    int group_at = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == group) {
            group_at = i;
            break;
        }
    if (group_at < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << group << entry;
        return lines.join('\n') + '\n';
    }
    int end = group_at + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith('[')) ++end;
    int insert_at = group_at + 1;
    bool replaced = false;
    for (int i = group_at + 1; i < end; ++i) {
        const QString key = lines[i].section('=', 0, 0).trimmed();
        if (!lines[i].trimmed().isEmpty()) insert_at = i + 1;
        if (key == mime_type && lines[i].contains('=')) {
            if (replaced) {
                lines.removeAt(i--);
                --end;
                continue;
            }
            lines[i] = entry;
            replaced = true;
        }
    }
    if (!replaced) lines.insert(insert_at, entry);
    return lines.join('\n') + '\n';
}

void app_register_association(const XdgDirs& dirs, const QString& program_path, CacheUpdate update) {
    const QString mime_dir = dirs.data_home + "/mime";
    const QString applications_dir = dirs.data_home + "/applications";
    write_file(mime_dir + "/packages/zpmplayer.xml", mime_package_xml("zpmPlayer"));
    write_file(applications_dir + "/" + kDesktopId, desktop_entry(program_path));

    const QString mimeapps_path = dirs.config_home + "/mimeapps.list";
    QString existing;
    QFile current(mimeapps_path);
    bool readable = true;
    if (current.exists()) {
        readable = current.open(QIODevice::ReadOnly);
        if (readable) existing = QString::fromUtf8(current.readAll());
    }
    // A list that exists but cannot be read is left alone rather than replaced.
    if (readable) write_file(mimeapps_path, mimeapps_with_default(existing, kMimeType, kDesktopId));

    run_tool("update-mime-database", {mime_dir}, update);
    run_tool("update-desktop-database", {applications_dir}, update);
}

}  // namespace zpm::app
