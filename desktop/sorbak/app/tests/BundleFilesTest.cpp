/*
 * Checks BundleFiles::localizeLine, which turns the command on Exec, TryExec and ExecStart lines
 * that name the bundle's own programs into an absolute path under the bundle's bin directory. It
 * also checks BundleFiles::localize, which rewrites a bundle's desktop entry on disk.
 */
#include "BundleFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(BundleFiles, MakesTheBundlesProgramsAbsolute) {
    struct Case {
        QString line;
        bool systemd;
        QString expected;
    };
    // The space in this bundle path shows that Exec and ExecStart commands are quoted while
    // TryExec stays bare; other programs, keys and section headers pass through unchanged.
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
    // On systemd lines, % and $ in the path are doubled so that %b and $c reach the unit
    // literally.
    EXPECT_EQ(BundleFiles::localizeLine("ExecStart=sorbak", "/a%b$c", true),
              "ExecStart=\"/a%%b$$c/bin/sorbak\"");
}

TEST(BundleFiles, RewritesTheFilesOfABundleOnce) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("share/applications"));
    QFile entry(dir.filePath("share/applications/com.wrenfold.sorbak.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nName=Sorbak\nExec=sorbak %F\n");
    entry.close();
    // A second run must leave the text as the first left it, so an Exec line that already holds
    // the absolute path is not rewritten.
    ASSERT_TRUE(BundleFiles::localize(dir.path()));
    ASSERT_TRUE(BundleFiles::localize(dir.path()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), "[Desktop Entry]\nName=Sorbak\nExec=\"" +
                                   QFile::encodeName(dir.path()) + "/bin/sorbak\" %F\n");
}
