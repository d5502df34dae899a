#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// scripts/install against this build tree, in a private home, with systemctl replaced by a
// recorder so that the real user session is never asked to enable anything.
class InstallScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = dir.filePath("home");
        QDir().mkpath(home + "/.config");
        QDir().mkpath(dir.filePath("bin"));
        TestEnvironment::writeScript(dir.filePath("bin/systemctl"),
                                     "echo \"$@\" >> '" + QFile::encodeName(calls()) + "'\n");
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("SORBAK_BUILD_DIR", SORBAK_BUILD_TREE);
        environment.insert("SORBAK_INSTALL_NO_BUILD", "1");
        environment.insert("PATH", dir.filePath("bin") + ":" + environment.value("PATH"));
    }

    int run(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess script;
        script.setProcessEnvironment(environment);
        script.start(SORBAK_SOURCE_TREE "/scripts/install", arguments);
        EXPECT_TRUE(script.waitForFinished(120000));
        const QByteArray all = script.readAllStandardOutput() + script.readAllStandardError();
        if (output) *output = all;
        if (script.exitCode() != 0) ADD_FAILURE() << all.toStdString();
        return script.exitCode();
    }

    QString calls() const { return dir.filePath("systemctl-calls"); }
    QString bundle() const { return home + "/.local/opt/Sorbak"; }
    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString home;
    QProcessEnvironment environment;
};

TEST_F(InstallScriptTest, InstallsLinksAndUninstallsTheBundle) {
    ASSERT_EQ(run({}), 0);
    EXPECT_TRUE(QFileInfo(bundle() + "/bin/sorbak").isExecutable());
    EXPECT_TRUE(
        read(bundle() + "/bundle.json").contains("\"identifier\": \"com.wrenfold.sorbak\""));

    // The desktop's copies of the entries name the installed programs by their absolute
    // paths; the bundle keeps its own files as they were made.
    EXPECT_EQ(QFileInfo(bundle()).permissions() & 0x0777, QFile::Permissions(0x0755));
    const QString entryCopy = home + "/.local/share/applications/com.wrenfold.sorbak.desktop";
    const QByteArray entry = read(entryCopy);
    EXPECT_FALSE(QFileInfo(entryCopy).isSymLink());
    EXPECT_TRUE(entry.contains("\nExec=\"" + QFile::encodeName(bundle()) + "/bin/sorbak\" %F\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=text/markdown;\n"));
    EXPECT_TRUE(read(bundle() + "/share/applications/com.wrenfold.sorbak.desktop")
                    .contains("\nExec=sorbak %F\n"));
    EXPECT_TRUE(read(home + "/.config/systemd/user/sorbak-update.service")
                    .contains("ExecStart=\"" + QFile::encodeName(bundle()) +
                              "/bin/sorbak\" --update-check"));
    EXPECT_TRUE(read(bundle() + "/share/systemd/user/sorbak-update.service")
                    .contains("\nExecStart=sorbak --update-check"));
    // The session bus starts the bundle's program for the desktop's Activate and Open calls.
    EXPECT_EQ(read(home + "/.local/share/dbus-1/services/com.wrenfold.sorbak.service"),
              "[D-BUS Service]\nName=com.wrenfold.sorbak\nExec='" + QFile::encodeName(bundle()) +
                  "/bin/sorbak' --dbus-activated\n");
    EXPECT_FALSE(QFileInfo::exists(bundle() + "/share/dbus-1"));
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entryCopy});
        validate.waitForFinished();
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    const QStringList links = {
        home + "/.local/share/mime/packages/sorbak.xml",
        home + "/.local/share/icons/hicolor/scalable/apps/sorbak.svg",
        home + "/.local/share/icons/hicolor/48x48/apps/sorbak.png",
        home + "/.local/share/man/man1/sorbak.1",
        home + "/.local/share/man/tr/man1/sorbak.1",
        home + "/.config/systemd/user/sorbak-update.timer",
    };
    for (const QString& link : links) {
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith(bundle())) << link.toStdString();
    }
    // The MIME database of the private home knows the extra extensions now.
    const QByteArray globs = read(home + "/.local/share/mime/globs2");
    EXPECT_TRUE(globs.contains("text/markdown:*.mdown")) << globs.toStdString();
    EXPECT_TRUE(globs.contains("text/markdown:*.mkdn"));
    EXPECT_TRUE(read(calls()).contains("--user enable --now sorbak-update.timer"));

    // Installing again replaces the bundle in place.
    ASSERT_EQ(run({}), 0);
    EXPECT_TRUE(QFileInfo(bundle() + "/bin/sorbak").isExecutable());
    EXPECT_TRUE(QDir(home + "/.local/opt")
                    .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot) ==
                QStringList({"Sorbak"}));

    // What the application added on its first run goes too; a foreign file stays.
    QDir().mkpath(home + "/.config/autostart");
    QFile autostart(home + "/.config/autostart/com.wrenfold.sorbak.desktop");
    ASSERT_TRUE(autostart.open(QIODevice::WriteOnly));
    autostart.write("[Desktop Entry]\nExec=\"" + QFile::encodeName(bundle()) + "/bin/sorbak\"\n");
    autostart.close();
    QFile mimeapps(home + "/.config/mimeapps.list");
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\ntext/markdown=com.wrenfold.sorbak.desktop\n"
                   "text/html=web.desktop\n[Added Associations]\ntext/markdown=sorbak.desktop;\n");
    mimeapps.close();
    QDir().mkpath(home + "/.config/wrenfold");
    QFile settings(home + "/.config/wrenfold/sorbak.conf");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(
        "[General]\nclaimedMarkdown=true\nregisteredLoginItem=true\nsendUsageData=false\n");
    settings.close();

    ASSERT_EQ(run({"--uninstall"}), 0);
    EXPECT_FALSE(QFileInfo::exists(bundle()));
    for (const QString& link : links)
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << link.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entryCopy));
    EXPECT_FALSE(QFileInfo::exists(home + "/.config/systemd/user/sorbak-update.service"));
    EXPECT_FALSE(QFileInfo::exists(autostart.fileName()));
    EXPECT_EQ(read(mimeapps.fileName()), "[Default Applications]\ntext/html=web.desktop\n");
    EXPECT_EQ(read(settings.fileName()), "[General]\nsendUsageData=false\n");
    EXPECT_TRUE(read(calls()).contains("--user disable --now sorbak-update.timer"));

    // Nothing of Sorbak's is left: no empty folder, no MIME database made for it alone.
    QStringList left;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << QDir(home).relativeFilePath(it.next());
    left.sort();
    EXPECT_EQ(left.join(' ').toStdString(),
              ".config .config/mimeapps.list .config/wrenfold .config/wrenfold/sorbak.conf "
              ".local .local/share");
}

TEST_F(InstallScriptTest, NeverReplacesADirectoryThatIsNotABundle) {
    QDir().mkpath(bundle());
    QFile mine(bundle() + "/notes.txt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    QProcess script;
    script.setProcessEnvironment(environment);
    script.start(SORBAK_SOURCE_TREE "/scripts/install", {});
    ASSERT_TRUE(script.waitForFinished(120000));
    EXPECT_NE(script.exitCode(), 0);
    script.start(SORBAK_SOURCE_TREE "/scripts/install", {"--uninstall"});
    ASSERT_TRUE(script.waitForFinished(120000));
    EXPECT_TRUE(QFileInfo::exists(mine.fileName()));
}

} // namespace
