// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The per-user file association: escaping, the files written, what is kept,
// when nothing is written, and the MIME package's content rule.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/association.h"
#include "format/song_walk.h"

namespace zpm::app {
namespace {

// Returns an empty string when the file cannot be opened, so a missing file makes the contains and
// startsWith checks fail instead of stopping the test; the bytes are decoded as UTF-8.
QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What the desktop-entry rules say a launcher reads back from an Exec value:
// string escapes first, then the quoting rules.
QString unescape_exec_argument(const QString& value) {
    // The first pass undoes the string escapes: a backslash before n, t or r becomes that control
    // character, and any other escaped character is kept as itself. For example, the value
    // "/o/a\\\"b" with its outer quotes becomes "/o/a\"b" here, and the second pass turns that
    // into /o/a"b.
    QString string;
    for (int i = 0; i < value.size(); ++i) {
        // The bounds check keeps a lone trailing backslash as a literal character instead of
        // reading past the end.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            string += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next == 'r' ? QChar('\r') : next;
        } else {
            string += value[i];
        }
    }
    // After the first pass the whole argument must be one double-quoted string. EXPECT is used
    // rather than ASSERT, so a malformed value still gets decoded and compared below.
    EXPECT_TRUE(string.startsWith('"') && string.endsWith('"')) << string.toStdString();
    QString arg;
    // The second pass walks only the characters between the outer quotes, and a backslash makes
    // the character after it literal.
    for (int i = 1; i + 1 < string.size(); ++i) {
        if (string[i] == '\\') ++i;
        arg += string[i];
    }
    // The field-code escape is undone last: in the /o/100% case, 100%% decodes back to 100%.
    return arg.replace("%%", "%");
}

// Each case pins the exact Exec value that desktop_exec_argument produces. It also requires that
// value to decode back to the original path, for spaces, a quote, shell characters, a backslash, a
// percent sign and a newline.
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

// No system data folders are given, so no system entry can serve the program and registration
// writes every per-user file.
TEST(Association, FilesWrittenIntoTheUsersFolders) {
    QTemporaryDir dir;
    const XdgDirs dirs{dir.filePath("data"), dir.filePath("config"), {}};
    // The space and the dollar sign make the Exec line checked below show both the quoting and the
    // escaping of $.
    const QString program = "/opt/my apps/zpm$player";
    app_register_association(dirs, program, CacheUpdate::wait);

    // Under names of their own, never the installed ones they would hide.
    EXPECT_FALSE(QFile::exists(dirs.data_home + "/mime/packages/zpmplayer.xml"));
    EXPECT_FALSE(QFile::exists(dirs.data_home + "/applications/zpmplayer.desktop"));
    const QString mime = read(dirs.data_home + "/mime/packages/zpmplayer-user.xml");
    EXPECT_TRUE(mime.contains("<mime-type type=\"audio/x-zpm\">"));
    EXPECT_TRUE(mime.contains("<comment>ZPM song module</comment>"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.zpm\"/>"));
    EXPECT_TRUE(mime.contains("<magic "));

    const QString entry = read(dirs.data_home + "/applications/zpmplayer-user.desktop");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    // In the file text, \\$ is two backslashes and then $: the Exec argument escapes $ with one
    // backslash, and desktop-entry string escaping doubles it.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/my apps/zpm\\\\$player\" %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=audio/x-zpm;\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    // desktop_entry_program reads the Exec value back out of the written entry, and it must give
    // the exact original path, with the space and $ included.
    EXPECT_EQ(desktop_entry_program(entry.toUtf8()), program);

    // The whole file is compared. With no mimeapps.list beforehand, the result is just the one
    // Default Applications section, naming the per-user entry.
    EXPECT_EQ(read(dirs.config_home + "/mimeapps.list"), "[Default Applications]\naudio/x-zpm=zpmplayer-user.desktop\n");

    // The cache checks run only where the shared-mime-info tool is installed; elsewhere the
    // written files are still checked above.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        // The desktop's own cache now maps *.zpm to the type.
        EXPECT_TRUE(read(dirs.data_home + "/mime/globs2").contains("audio/x-zpm:*.zpm"));
        // A start that changes nothing writes nothing and runs no update:
        // the cache, taken away, stays away.
        ASSERT_TRUE(QFile::remove(dirs.data_home + "/mime/globs2"));
        app_register_association(dirs, program, CacheUpdate::wait);
        EXPECT_FALSE(QFile::exists(dirs.data_home + "/mime/globs2"));
        // A different program changes the entry's Exec line, and that content change is what makes
        // registration run the cache update again and regenerate globs2.
        app_register_association(dirs, "/opt/other/zpmplayer", CacheUpdate::wait);
        EXPECT_TRUE(QFile::exists(dirs.data_home + "/mime/globs2")) << "a changed entry updates the caches";
    }
    if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
        EXPECT_TRUE(read(dirs.data_home + "/applications/mimeinfo.cache").contains("audio/x-zpm=zpmplayer-user.desktop"));
    }
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", {dirs.data_home + "/applications/zpmplayer-user.desktop"});
        // The ten-second limit is asserted, so a validator that hangs stops the test instead of
        // leaving an unfinished exit code to be read.
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

// Parent folders are made first. An ASSERT inside a void helper returns only from the helper, so
// the calling test carries on after a failure here.
void write_text(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Paths are made relative to root and sorted, so the result can be compared with an expected
// QStringList whatever order the iterator walks in.
QStringList files_under(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// An installed player is served by its system entry: it writes nothing into
// the user's folders, so nothing hides that entry and nothing outlives the
// package. A player the system entry does not run registers itself under the
// per-user names, beside the system entry.
TEST(Association, NothingWrittenWhereASystemEntryRunsTheProgram) {
    QTemporaryDir dir;
    const QString system = dir.filePath("system share");
    const QString program = dir.filePath("usr bin/zpmplayer");
    // An empty file at the program path, so the second case's path through usr bin/.. names a file
    // that exists.
    write_text(program, "");
    const QByteArray installed_mime = mime_package_xml();
    write_text(system + "/mime/packages/zpmplayer.xml", installed_mime);
    struct Case {
        const char* name;
        QString exec;          // the system entry's Exec value
        bool served;
    } cases[] = {
        {"quoted absolute path", desktop_exec_argument(program) + " %f", true},
        {"the same file by another path", desktop_exec_argument(dir.filePath("usr bin/../usr bin/zpmplayer")) + " %f", true},
        {"another program", "\"/usr/games/zpmplayer\" %f", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        // The first data folder, empty, is never created, so the lookup has to go on to the second
        // one, where the entry and the package sit.
        const XdgDirs dirs{home.filePath("data"), home.filePath("config"), {dir.filePath("empty"), system}};
        // The system entry is rewritten for each case with that case's Exec value. Each case also
        // gets a fresh home, so files from one case cannot turn up in the next.
        write_text(system + "/applications/zpmplayer.desktop",
                   "[Desktop Entry]\nType=Application\nName=zpmPlayer\nExec=" + c.exec.toUtf8() + "\n");
        // The second case shows that system_entry_for compares the file the Exec path names, not
        // its spelling: usr bin/../usr bin/zpmplayer resolves to the same program and counts as
        // served.
        EXPECT_EQ(system_entry_for(dirs, program), c.served) << c.name;
        // CacheUpdate::none keeps the cache tools from running, so files_under sees only the files
        // that registration itself wrote.
        app_register_association(dirs, program, CacheUpdate::none);
        const QStringList written = files_under(home.path());
        if (c.served) {
            EXPECT_TRUE(written.isEmpty()) << c.name << ": " << written.join(' ').toStdString();
        } else {
            // The type is declared by the installed package already.
            EXPECT_EQ(written, (QStringList{"config/mimeapps.list", "data/applications/zpmplayer-user.desktop"}))
                << c.name << ": " << written.join(' ').toStdString();
        }
    }
}

// Earlier versions wrote their per-user files under the installed names;
// those go (they hide the installed entry), a user's own file stays.
TEST(Association, OldFilesUnderTheInstalledNamesAreRemoved) {
    QTemporaryDir dir;
    const QString program = dir.filePath("bin/zpmplayer");
    write_text(program, "");
    const QString system = dir.filePath("share");
    // The system entry runs this very program, so nothing new is written, and only the removal of
    // old per-user files is checked.
    write_text(system + "/applications/zpmplayer.desktop",
               "[Desktop Entry]\nType=Application\nName=zpmPlayer\nExec=" + desktop_exec_argument(program).toUtf8() + " %f\n");
    // This old package is removed in every case, as the last check in the loop requires, whatever
    // happens to the entry beside it.
    const QByteArray old_mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"audio/x-zpm\">\n"
        "    <comment>zpmPlayer</comment>\n"
        "    <glob pattern=\"*.zpm\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // The removed flag: a generated entry goes, whether it names a build-tree path (written
    // hidden, with false) or this program. One extra X-Mine=true line, which the generator does
    // not write, keeps the file.
    struct Case {
        const char* name;
        QByteArray entry;
        bool removed;
    } cases[] = {
        {"an old build tree's entry", desktop_entry("/home/u/zpm/build/app/zpmplayer", false).toUtf8(), true},
        {"an old installed entry", desktop_entry(program, true).toUtf8(), true},
        {"the user's own entry", desktop_entry(program, true).toUtf8() + "X-Mine=true\n", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const XdgDirs dirs{home.filePath("data"), home.filePath("config"), {system}};
        write_text(dirs.data_home + "/applications/zpmplayer.desktop", c.entry);
        write_text(dirs.data_home + "/mime/packages/zpmplayer.xml", old_mime);
        app_register_association(dirs, program, CacheUpdate::none);
        EXPECT_EQ(QFile::exists(dirs.data_home + "/applications/zpmplayer.desktop"), !c.removed) << c.name;
        EXPECT_FALSE(QFile::exists(dirs.data_home + "/mime/packages/zpmplayer.xml")) << c.name;
    }
}

// The MIME package's content rule and zpm_probe's head check agree on a
// table of heads: the desktop (GIO, reading a database made from the
// package alone) names the type exactly for the heads the library accepts.
TEST(Association, MagicRuleMatchesWhatTheProbeAccepts) {
    // Where either tool is missing, the test is skipped, not failed.
    if (QStandardPaths::findExecutable("gio").isEmpty() ||
        QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "gio or update-mime-database is not installed";
    QTemporaryDir dir;
    // The database is built in a fresh folder from the player's package alone, so any type gio
    // reports can come only from this package's rules.
    write_text(dir.filePath("mime/packages/zpmplayer.xml"), mime_package_xml());
    QProcess update;
    update.setStandardOutputFile(QProcess::nullDevice());
    update.setStandardErrorFile(QProcess::nullDevice());
    update.start("update-mime-database", {dir.filePath("mime")});
    ASSERT_TRUE(update.waitForFinished(30000));
    ASSERT_EQ(update.exitCode(), 0);

    // Builds a 32-byte head: division, length and tempo_events as little-endian 32-bit words in
    // that order, then 20 zero bytes. For example, head(480, 45120, 2) begins e0 01 00 00 40 b0 00
    // 00 02 00 00 00.
    auto head = [](uint32_t division, uint32_t length, uint32_t tempo_events) {
        QByteArray bytes;
        for (uint32_t v : {division, length, tempo_events})
            for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xff);
        return bytes + QByteArray(20, '\0');
    };
    // The first head is the first 64 bytes of the example song in the source tree, a real file's
    // head beside the built ones.
    QFile demo(QString(ZPM_APP_SOURCE_DIR) + "/../examples/demo.zpm");
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    // The list mixes heads that pass and heads that fail. The test requires only that gio and
    // song_head_plausible agree on each one, not which way they go.
    const QList<QByteArray> heads = {
        demo.read(64),
        head(480, 45120, 2), head(1, 0, 0), head(0xffff, 0x7fffffff, 0x7fffffff), head(0x8000, 1, 1),
        head(0, 45120, 2), head(0x10000, 45120, 2), head(0xffffffff, 1, 1), head(0x1e0, 0x80000000, 2),
        head(480, 45120, 0xfffffffe), head(0x01000001, 1, 1),
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20), QByteArray(32, '\0'),
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both the data home and the data folders point at the temporary folder, so gio sees the
    // database built above and none of the system's MIME types.
    env.insert("XDG_DATA_HOME", dir.path());
    env.insert("XDG_DATA_DIRS", dir.path());
    for (int i = 0; i < heads.size(); ++i) {
        // The files are named head0, head1 and so on, with no .zpm ending, so the *.zpm glob
        // cannot match and only the magic rule can name the type.
        const QString file = dir.filePath(QString("head%1").arg(i));
        write_text(file, heads[i]);
        QProcess gio;
        gio.setProcessEnvironment(env);
        gio.start("gio", {"info", "-a", "standard::content-type", file});
        ASSERT_TRUE(gio.waitForFinished(10000));
        const bool named = gio.readAllStandardOutput().contains("audio/x-zpm");
        const bool accepted = song_head_plausible(reinterpret_cast<const uint8_t*>(heads[i].constData()),
                                                  size_t(heads[i].size()), 0);
        // On a mismatch, the first 12 bytes, which hold the three words, are printed in hex.
        EXPECT_EQ(named, accepted) << "head " << i << ": " << heads[i].left(12).toHex().toStdString();
    }
}

// mimeapps_with_default is a pure text transform. Through the cases: empty input gives only the
// section; another section is kept and the new section follows after a blank line; an existing
// line is replaced in place; a missing line is added at the end of Default Applications, before
// the next section; duplicate lines collapse to one, and the comment line stays.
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
    // QByteArray keeps bytes that are not UTF-8 exactly as they are. The replaced line keeps its
    // CR LF ending, a missing final line end is supplied before the added line, and input that is
    // already right comes back unchanged.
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

    // Through the whole start-up step, on the file itself, with the per-user
    // entry's name.
    QTemporaryDir dir;
    const XdgDirs dirs{dir.filePath("data"), dir.filePath("config"), {}};
    ASSERT_TRUE(QDir().mkpath(dirs.config_home));
    QFile list(dirs.config_home + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(cases[1].before);
    list.close();
    app_register_association(dirs, "/usr/bin/zpmplayer", CacheUpdate::none);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The CR LF case on the real file: app_register_association writes the zpmplayer-user.desktop
    // name and keeps every other byte, the CR LF endings included.
    EXPECT_EQ(list.readAll(), QByteArray(cases[1].after).replace("zpmplayer.desktop", "zpmplayer-user.desktop"));
}

// The files installed with the player say what the player writes at start.
TEST(Association, InstalledFilesAgreeWithTheWrittenOnes) {
    QFile mime(ZPM_APP_SOURCE_DIR "/zpmplayer-mime.xml");
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    // The installed package must match what the player writes, byte for byte.
    EXPECT_EQ(mime.readAll(), mime_package_xml());

    // A player in <prefix>/bin beside <prefix>/share/applications/zpmplayer.desktop
    // is the installed one: its entry is shown in the menus.
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin") && QDir(prefix.path()).mkpath("share/applications"));
    const QString program = prefix.filePath("bin/zpmplayer");
    // Before the share/applications entry exists, the same path is not the installed one; the
    // entry is left empty, so only its presence counts.
    EXPECT_FALSE(installed_program(program));
    QFile entry(prefix.filePath("share/applications/zpmplayer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_TRUE(installed_program(program));
    // With true, the entry is the one shown in menus; with false, it carries NoDisplay=true, as
    // the last check shows.
    const QString shown = desktop_entry(program, true);
    EXPECT_FALSE(shown.contains("NoDisplay"));
    EXPECT_TRUE(shown.contains("\nCategories=AudioVideo;Audio;Player;\n"));
    EXPECT_TRUE(shown.contains("\nIcon=zpmplayer\n"));
    EXPECT_TRUE(shown.contains("\nExec=\"" + program + "\" %f\n"));
    EXPECT_TRUE(desktop_entry(program, false).contains("\nNoDisplay=true\n"));

    // The entry installed for the menus is a valid one.
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        // This validates the entry in the build folder, the one installed for the menus, not the
        // per-user one.
        validate.start("desktop-file-validate", {ZPM_APP_BINARY_DIR "/zpmplayer.desktop"});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

// A plain file stands where the data folder would be made, so everything under data fails.
// mimeapps.list under config must still appear: a failed step does not stop the steps after it.
TEST(Association, EachFailureIsSkippedOnItsOwn) {
    QTemporaryDir dir;
    // The data folder cannot be made (a file stands in its place); the
    // configuration is still written.
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const XdgDirs dirs{dir.filePath("data"), dir.filePath("config"), {}};
    app_register_association(dirs, "/usr/bin/zpmplayer", CacheUpdate::none);
    EXPECT_TRUE(QFile::exists(dirs.config_home + "/mimeapps.list"));
}

TEST(Association, EnvironmentChoosesTheFolders) {
    // The three variables are saved so they can be restored at the end. A relative XDG_CONFIG_HOME
    // is ignored in favour of ~/.config, relative entries in XDG_DATA_DIRS are dropped, and an
    // unset XDG_DATA_DIRS gives /usr/local/share and /usr/share.
    const QByteArray data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", "/x/data");
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    const QByteArray data_dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", "/a/share:relative:/b/share");
    XdgDirs dirs = xdg_dirs_from_environment();
    EXPECT_EQ(dirs.data_home, "/x/data");
    EXPECT_EQ(dirs.config_home, QDir::homePath() + "/.config");
    EXPECT_EQ(dirs.data_dirs, (QStringList{"/a/share", "/b/share"}));
    qunsetenv("XDG_DATA_DIRS");
    dirs = xdg_dirs_from_environment();
    EXPECT_EQ(dirs.data_dirs, (QStringList{"/usr/local/share", "/usr/share"}));
    // qgetenv gives an empty value both for an unset variable and for an empty one, so an empty
    // saved value is treated as unset.
    if (!data_dirs.isEmpty()) qputenv("XDG_DATA_DIRS", data_dirs);
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_CONFIG_HOME", config);
    // An empty saved value was put back above as an empty variable, so here it is removed again to
    // leave the variable unset.
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
    if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zpm::app
