#include "TestEnvironment.h"

#include <QDir>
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
    const QString entryCopy = home + "/.local/share/applications/sorbak.desktop";
    const QByteArray entry = read(entryCopy);
    EXPECT_FALSE(QFileInfo(entryCopy).isSymLink());
    EXPECT_TRUE(entry.contains("\nExec=\"" + QFile::encodeName(bundle()) + "/bin/sorbak\" %F\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=text/markdown;\n"));
    EXPECT_TRUE(
        read(bundle() + "/share/applications/sorbak.desktop").contains("\nExec=sorbak %F\n"));
    EXPECT_TRUE(read(home + "/.config/systemd/user/sorbak-update.service")
                    .contains("ExecStart=\"" + QFile::encodeName(bundle()) +
                              "/bin/sorbak\" --update-check"));
    EXPECT_TRUE(read(bundle() + "/share/systemd/user/sorbak-update.service")
                    .contains("\nExecStart=sorbak --update-check"));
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
    QFile autostart(home + "/.config/autostart/sorbak.desktop");
    ASSERT_TRUE(autostart.open(QIODevice::WriteOnly));
    autostart.write("[Desktop Entry]\nExec=\"" + QFile::encodeName(bundle()) + "/bin/sorbak\"\n");
    autostart.close();
    QFile mimeapps(home + "/.config/mimeapps.list");
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\ntext/markdown=sorbak.desktop\ntext/html=web.desktop\n");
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
