/*
 * Tests BundleFiles in two layers: `localizeLine` rewrites one line of a desktop entry or systemd
 * unit so that a bundle program's name becomes its absolute path under the bundle's `bin/`, and
 * `writeCopies` writes rewritten copies of the bundle's entries into the data and config folders.
 * The `Replace` mode decides which existing targets get overwritten. The bundle's own files must
 * stay byte for byte as they were.
 */
#include "BundleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each case gives a line, whether it is read as a systemd unit, and its expected rewrite: `Exec`
// values get quotes because the path has a space, while `TryExec` stays unquoted. Other programs,
// other keys and section headers pass through unchanged.
TEST(BundleFiles, MakesTheBundlesProgramsAbsolute) {
    struct Case {
        QString line;
        bool systemd;
        QString expected;
    };
    const QString b = "/home/u/My Apps/Sorbak";
    const QList<Case> cases = {
        {"Exec=sorbak %F", false, "Exec=\"/home/u/My Apps/Sorbak/bin/sorbak\" %F"},
        {"Exec=\"/old place/bin/sorbak\" %F", false,
         "Exec=\"/home/u/My Apps/Sorbak/bin/sorbak\" %F"},
        {"TryExec=sorbak-thumbnailer", false,
         "TryExec=/home/u/My Apps/Sorbak/bin/sorbak-thumbnailer"},
        {"Exec=sorbak-thumbnailer -s %s %i %o", false,
         "Exec=\"/home/u/My Apps/Sorbak/bin/sorbak-thumbnailer\" -s %s %i %o"},
        {"ExecStart=sorbak --update-check", true,
         "ExecStart=\"/home/u/My Apps/Sorbak/bin/sorbak\" --update-check"},
        {"Exec=firefox %u", false, "Exec=firefox %u"},
        {"Name=sorbak", false, "Name=sorbak"},
        {"[Desktop Entry]", false, "[Desktop Entry]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BundleFiles::localizeLine(c.line, b, c.systemd), c.expected)
            << c.line.toStdString();
    // With systemd on, `%` and `$` in the bundle path are doubled, so `/a%b$c` becomes `/a%%b$$c`;
    // systemd would otherwise expand them.
    EXPECT_EQ(BundleFiles::localizeLine("ExecStart=sorbak", "/a%b$c", true),
              "ExecStart=\"/a%%b$$c/bin/sorbak\"");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so an existence check is done separately where
    // it matters.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first. An ASSERT here ends only this helper, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(BundleFiles, WritesTheMachinesCopiesOutsideTheBundleAndLeavesItsFilesAsSigned) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("opt/Sorbak");
    const QString data = dir.filePath("data");
    const QString config = dir.filePath("config");
    const QByteArray entry = "[Desktop Entry]\nName=Sorbak\nExec=sorbak %F\n";
    const QByteArray service = "[Service]\nExecStart=sorbak --update-check\n";
    writeAll(bundle + "/share/applications/com.wrenfold.sorbak.desktop", entry);
    writeAll(bundle + "/share/systemd/user/sorbak-update.service", service);
    // Held as bytes so it can be spliced into the expected file contents.
    const QByteArray program = QFile::encodeName(bundle) + "/bin/sorbak";

    // After an update: written whatever was there, a link into the bundle included (replaced,
    // not written through).
    QDir().mkpath(data + "/applications");
    ASSERT_TRUE(QFile::link(bundle + "/share/applications/com.wrenfold.sorbak.desktop",
                            data + "/applications/com.wrenfold.sorbak.desktop"));
    // `Always` replaces the symlink with a regular file rather than writing through it into the
    // bundle.
    ASSERT_TRUE(BundleFiles::writeCopies(bundle, data, config, BundleFiles::Replace::Always));
    EXPECT_FALSE(QFileInfo(data + "/applications/com.wrenfold.sorbak.desktop").isSymLink());
    EXPECT_EQ(readAll(data + "/applications/com.wrenfold.sorbak.desktop"),
              "[Desktop Entry]\nName=Sorbak\nExec=\"" + program + "\" %F\n");
    EXPECT_EQ(readAll(config + "/systemd/user/sorbak-update.service"),
              "[Service]\nExecStart=\"" + program + "\" --update-check\n");
    // The bundle has no thumbnailer entry yet, so no copy may appear.
    EXPECT_FALSE(QFileInfo::exists(data + "/thumbnailers/sorbak.thumbnailer")); // not in bundle
    EXPECT_EQ(readAll(bundle + "/share/applications/com.wrenfold.sorbak.desktop"), entry);
    EXPECT_EQ(readAll(bundle + "/share/systemd/user/sorbak-update.service"), service);

    // At a launch: only links into the bundle are replaced; the user's own file, and a place
    // left empty, stay as they are.
    QFile::remove(config + "/systemd/user/sorbak-update.service");
    writeAll(data + "/applications/com.wrenfold.sorbak.desktop", "mine");
    QDir().mkpath(data + "/thumbnailers");
    writeAll(bundle + "/share/thumbnailers/sorbak.thumbnailer",
             "[Thumbnailer Entry]\nTryExec=sorbak-thumbnailer\n");
    ASSERT_TRUE(QFile::link(bundle + "/share/thumbnailers/sorbak.thumbnailer",
                            data + "/thumbnailers/sorbak.thumbnailer"));
    // Three starting states: service absent, desktop entry a user file, thumbnailer a link into
    // the bundle. Only the link is replaced.
    ASSERT_TRUE(
        BundleFiles::writeCopies(bundle, data, config, BundleFiles::Replace::OnlyLinksIntoBundle));
    EXPECT_EQ(readAll(data + "/applications/com.wrenfold.sorbak.desktop"), "mine");
    EXPECT_FALSE(QFileInfo::exists(config + "/systemd/user/sorbak-update.service"));
    // `program + "-thumbnailer"` is the absolute `bin/sorbak-thumbnailer`, unquoted because the
    // key is `TryExec`.
    EXPECT_EQ(readAll(data + "/thumbnailers/sorbak.thumbnailer"),
              "[Thumbnailer Entry]\nTryExec=" + program + "-thumbnailer\n");
    EXPECT_EQ(readAll(bundle + "/share/thumbnailers/sorbak.thumbnailer"),
              "[Thumbnailer Entry]\nTryExec=sorbak-thumbnailer\n");
}
