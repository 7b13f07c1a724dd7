// The per-user file association: escaping, the files written, and what is kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/association.h"

namespace zpm::app {
namespace {

QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What the desktop-entry rules say a launcher reads back from an Exec value:
// string escapes first, then the quoting rules.
QString unescape_exec_argument(const QString& value) {
    QString string;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            string += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next == 'r' ? QChar('\r') : next;
        } else {
            string += value[i];
        }
    }
    EXPECT_TRUE(string.startsWith('"') && string.endsWith('"')) << string.toStdString();
    QString arg;
    for (int i = 1; i + 1 < string.size(); ++i) {
        if (string[i] == '\\') ++i;
        arg += string[i];
    }
    return arg.replace("%%", "%");
}

TEST(Association, ExecArgumentEscaping) {
    struct Case {
        const char* path;
        const char* value;
    } cases[] = {
        {"/usr/bin/zpmplayer", "\"/usr/bin/zpmplayer\""},
        {"/opt/my apps/zpmplayer", "\"/opt/my apps/zpmplayer\""},
        {"/o/a\"b", "\"/o/a\\\\\"b\""},
        {"/o/$HOME`x`", "\"/o/\\\\$HOME\\\\`x\\\\`\""},
        {"/o/back\\slash", "\"/o/back\\\\\\\\slash\""},
        {"/o/100%", "\"/o/100%%\""},
        {"/o/line\nbreak", "\"/o/line\\nbreak\""},
    };
    for (const Case& c : cases) {
        const QString value = desktop_exec_argument(c.path);
        EXPECT_EQ(value, c.value) << c.path;
        EXPECT_EQ(unescape_exec_argument(value), c.path) << c.path;
    }
}

TEST(Association, FilesWrittenIntoTheUsersFolders) {
    QTemporaryDir dir;
    const XdgDirs dirs{dir.filePath("data"), dir.filePath("config")};
    const QString program = "/opt/my apps/zpm$player";
    app_register_association(dirs, program, CacheUpdate::wait);

    const QString mime = read(dirs.data_home + "/mime/packages/zpmplayer.xml");
    EXPECT_TRUE(mime.contains("<mime-type type=\"audio/x-zpm\">"));
    EXPECT_TRUE(mime.contains("<comment>zpmPlayer</comment>"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.zpm\"/>"));

    const QString entry = read(dirs.data_home + "/applications/zpmplayer.desktop");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/my apps/zpm\\\\$player\" %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=audio/x-zpm;\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));

    EXPECT_EQ(read(dirs.config_home + "/mimeapps.list"), "[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n");

    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        // The desktop's own cache now maps *.zpm to the type.
        EXPECT_TRUE(read(dirs.data_home + "/mime/globs2").contains("audio/x-zpm:*.zpm"));
    }
    if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
        EXPECT_TRUE(read(dirs.data_home + "/applications/mimeinfo.cache").contains("audio/x-zpm=zpmplayer.desktop"));
    }
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", {dirs.data_home + "/applications/zpmplayer.desktop"});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST(Association, MimeappsKeepsEverythingElse) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n"},
        {"[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n"},
        {"[Default Applications]\naudio/x-zpm=other.desktop\nimage/png=eog.desktop\n",
         "[Default Applications]\naudio/x-zpm=zpmplayer.desktop\nimage/png=eog.desktop\n"},
        {"[Default Applications]\nimage/png=eog.desktop\n\n[Removed Associations]\naudio/x-zpm=x.desktop\n",
         "[Default Applications]\nimage/png=eog.desktop\naudio/x-zpm=zpmplayer.desktop\n\n[Removed Associations]\naudio/x-zpm=x.desktop\n"},
        {"# mine\n[Default Applications]\naudio/x-zpm=a.desktop\naudio/x-zpm=b.desktop\n",
         "# mine\n[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mimeapps_with_default(c.before, kMimeType, kDesktopId), c.after) << c.before;
}

// Bytes that are not UTF-8, CR LF line ends, a missing final line end: all
// of it stays exactly as it was; only our type's line changes.
TEST(Association, MimeappsChangesOnlyItsOwnLineByteForByte) {
    struct Case {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"[Default Applications]\ntext/x-caf\xe9=caf\xe9.desktop\naudio/x-zpm=old.desktop\n",
         "[Default Applications]\ntext/x-caf\xe9=caf\xe9.desktop\naudio/x-zpm=zpmplayer.desktop\n"},
        {"# \xff\xfe Latin-1 \xe4\xf6\xfc\r\n[Default Applications]\r\naudio/x-zpm=old.desktop\r\nimage/png=eog.desktop\r\n",
         "# \xff\xfe Latin-1 \xe4\xf6\xfc\r\n[Default Applications]\r\naudio/x-zpm=zpmplayer.desktop\r\nimage/png=eog.desktop\r\n"},
        {"[Default Applications]\nimage/png=eog.desktop",
         "[Default Applications]\nimage/png=eog.desktop\naudio/x-zpm=zpmplayer.desktop\n"},
        {"[Added Associations]\nx/\x80=\x81", "[Added Associations]\nx/\x80=\x81\n\n[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n"},
        {"[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n[Other]\nk=\xc3\x28\n",
         "[Default Applications]\naudio/x-zpm=zpmplayer.desktop\n[Other]\nk=\xc3\x28\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mimeapps_with_default(c.before, kMimeType, kDesktopId), c.after) << c.before.toStdString();

    // Through the whole start-up step, on the file itself.
    QTemporaryDir dir;
    const XdgDirs dirs{dir.filePath("data"), dir.filePath("config")};
    ASSERT_TRUE(QDir().mkpath(dirs.config_home));
    QFile list(dirs.config_home + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(cases[1].before);
    list.close();
    app_register_association(dirs, "/usr/bin/zpmplayer", CacheUpdate::none);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), cases[1].after);
}

// The files installed with the player say what the player writes at start.
TEST(Association, InstalledFilesAgreeWithTheWrittenOnes) {
    QFile mime(ZPM_APP_SOURCE_DIR "/zpmplayer-mime.xml");
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(mime.readAll()), mime_package_xml("zpmPlayer"));

    // A player in <prefix>/bin beside <prefix>/share/applications/zpmplayer.desktop
    // is the installed one: its entry is shown in the menus.
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin") && QDir(prefix.path()).mkpath("share/applications"));
    const QString program = prefix.filePath("bin/zpmplayer");
    EXPECT_FALSE(installed_program(program));
    QFile entry(prefix.filePath("share/applications/zpmplayer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_TRUE(installed_program(program));
    const QString shown = desktop_entry(program, true);
    EXPECT_FALSE(shown.contains("NoDisplay"));
    EXPECT_TRUE(shown.contains("\nCategories=AudioVideo;Audio;Player;\n"));
    EXPECT_TRUE(shown.contains("\nIcon=zpmplayer\n"));
    EXPECT_TRUE(shown.contains("\nExec=\"" + program + "\" %f\n"));
    EXPECT_TRUE(desktop_entry(program, false).contains("\nNoDisplay=true\n"));

    // The entry installed for the menus is a valid one.
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", {ZPM_APP_BINARY_DIR "/zpmplayer.desktop"});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST(Association, EachFailureIsSkippedOnItsOwn) {
    QTemporaryDir dir;
    // The data folder cannot be made (a file stands in its place); the
    // configuration is still written.
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const XdgDirs dirs{dir.filePath("data"), dir.filePath("config")};
    app_register_association(dirs, "/usr/bin/zpmplayer", CacheUpdate::none);
    EXPECT_TRUE(QFile::exists(dirs.config_home + "/mimeapps.list"));
}

TEST(Association, EnvironmentChoosesTheFolders) {
    const QByteArray data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", "/x/data");
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    const XdgDirs dirs = xdg_dirs_from_environment();
    EXPECT_EQ(dirs.data_home, "/x/data");
    EXPECT_EQ(dirs.config_home, QDir::homePath() + "/.config");
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_CONFIG_HOME", config);
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
    if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zpm::app
