#include "SystemSetup.h"
#include "AppDelegate.h"
#include "FakeContent.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList capturedLog;

void captureLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QByteArray(context.category) == "com.wrenfold.sorbak.app") capturedLog.append(message);
}

// xdg-mime is a stand-in on PATH that records its arguments and exits with the status held
// in a file, so the real desktop's associations are never touched.
class SystemSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(TestEnvironment::settingsFile());
        QDir(TestEnvironment::configHome()).removeRecursively();
        QDir().mkpath(TestEnvironment::configHome());
        QDir().mkpath(dir.filePath("bin"));
        TestEnvironment::writeScript(dir.filePath("bin/xdg-mime"),
                                     "echo \"$@\" >> '" + QFile::encodeName(calls()) + "'\n" +
                                         "echo 'refused by the desktop' >&2\n" + "exit $(cat '" +
                                         QFile::encodeName(status()) + "')\n");
        setStatus(0);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.filePath("bin")) + ":" + savedPath);
        capturedLog.clear();
        previousHandler = qInstallMessageHandler(captureLog);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        qputenv("PATH", savedPath);
    }

    QString calls() const { return dir.filePath("xdg-mime-calls"); }
    QString status() const { return dir.filePath("xdg-mime-status"); }
    void setStatus(int code) {
        QFile file(status());
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(code));
    }
    QStringList callLines() const {
        QFile file(calls());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QVariant setting(const char* key) const {
        return QSettings(TestEnvironment::settingsFile(), QSettings::NativeFormat).value(key);
    }
    QString autostartFile() const {
        return TestEnvironment::configHome() + "/autostart/com.wrenfold.sorbak.desktop";
    }
    void runSetup(bool loginItemAllowed, const QString& executable = "/opt/My Apps/bin/sorbak") {
        SystemSetup setup(TestEnvironment::settingsFile(), executable,
                          TestEnvironment::configHome(), loginItemAllowed);
        QSignalSpy finished(&setup, &SystemSetup::finished);
        setup.setUpOnce();
        ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
    }

    QTemporaryDir dir;
    QByteArray savedPath;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(SystemSetupTest, ClaimsTheTypeAndTheLoginItemOnceAfterSuccess) {
    runSetup(true);
    EXPECT_EQ(callLines(), QStringList({"default com.wrenfold.sorbak.desktop text/markdown"}));
    EXPECT_TRUE(setting(SystemSetup::claimedKey).toBool());
    EXPECT_TRUE(setting(SystemSetup::loginItemKey).toBool());
    QFile entry(autostartFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Apps/bin/sorbak\"\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));

    // Later launches leave both alone, even if the user changed them since.
    QFile::remove(autostartFile());
    runSetup(true);
    EXPECT_EQ(callLines().size(), 1);
    EXPECT_FALSE(QFile::exists(autostartFile()));
    EXPECT_TRUE(capturedLog.isEmpty()) << capturedLog.join('\n').toStdString();
}

TEST_F(SystemSetupTest, FailuresAreLoggedAndRetriedAtTheNextLaunch) {
    setStatus(3);
    // A file where the autostart directory belongs makes the login item fail.
    QFile blocker(TestEnvironment::configHome() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runSetup(true);
    EXPECT_FALSE(setting(SystemSetup::claimedKey).isValid());
    EXPECT_FALSE(setting(SystemSetup::loginItemKey).isValid());
    ASSERT_EQ(capturedLog.size(), 2) << capturedLog.join('\n').toStdString();
    EXPECT_TRUE(capturedLog.contains("default handler: xdg-mime exited 3: refused by the desktop"));
    EXPECT_TRUE(capturedLog.filter(QRegularExpression("^login item: .+")).size() == 1);

    setStatus(0);
    QFile::remove(TestEnvironment::configHome() + "/autostart");
    runSetup(true);
    EXPECT_EQ(callLines().size(), 2);
    EXPECT_TRUE(setting(SystemSetup::claimedKey).toBool());
    EXPECT_TRUE(setting(SystemSetup::loginItemKey).toBool());
}

TEST_F(SystemSetupTest, NoLoginItemWithoutATray) {
    runSetup(false);
    EXPECT_TRUE(setting(SystemSetup::claimedKey).toBool());
    EXPECT_FALSE(setting(SystemSetup::loginItemKey).isValid());
    EXPECT_FALSE(QFile::exists(autostartFile()));
}

TEST_F(SystemSetupTest, QuotesExecArguments) {
    EXPECT_EQ(SystemSetup::quoteExecArgument("/a b/$x`\"\\100%"), "\"/a b/\\$x\\`\\\"\\\\100%%\"");
}

TEST_F(SystemSetupTest, OnlyTheCopyAtTheInstalledLocationRegisters) {
    const QString installed = dir.filePath("opt/Sorbak");
    QDir().mkpath(installed + "/bin");
    QDir().mkpath(dir.filePath("build/desktop/bin"));
    QFile::link(installed, dir.filePath("link-to-Sorbak"));
    struct Case {
        QString programDir;
        bool installedHere;
    };
    const QList<Case> cases = {
        {installed + "/bin", true},
        {dir.filePath("opt/./Sorbak/bin"), true},
        {dir.filePath("link-to-Sorbak/bin"), true},
        {dir.filePath("build/desktop/bin"), false},
        {installed, false},
        {dir.filePath("missing/bin"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemSetup::runsFromInstalledLocation(c.programDir, installed), c.installedHere)
            << c.programDir.toStdString();
    }

    FakeContent::Log log;
    AppDelegate::Options options;
    options.makeContent = [&] { return std::make_unique<FakeContent>(&log); };
    options.settingsFile = TestEnvironment::settingsFile();
    options.trayAvailable = true;
    options.telemetry = false;
    options.appDir = installed;
    options.configHome = TestEnvironment::configHome();
    options.quit = [] {};
    {
        options.programDir = dir.filePath("build/desktop/bin");
        AppDelegate elsewhere(options);
        elsewhere.didFinishLaunching(false);
        QTest::qWait(300);
        EXPECT_TRUE(callLines().isEmpty());
        EXPECT_FALSE(setting(SystemSetup::claimedKey).isValid());
        EXPECT_FALSE(setting(SystemSetup::loginItemKey).isValid());
    }
    {
        options.programDir = installed + "/bin";
        AppDelegate atHome(options);
        atHome.didFinishLaunching(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return setting(SystemSetup::claimedKey).isValid(); }));
        EXPECT_TRUE(setting(SystemSetup::loginItemKey).toBool());
        QFile entry(autostartFile());
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            entry.readAll().contains("Exec=\"" + QFile::encodeName(installed) + "/bin/sorbak\""));
    }
}

TEST_F(SystemSetupTest, MovesTheOldDesktopIdToTheNewOneOnce) {
    auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QString home = TestEnvironment::configHome();
    write(home + "/mimeapps.list", "[Default Applications]\n"
                                   "text/markdown=sorbak.desktop\n"
                                   "text/x-markdown=other.desktop;sorbak.desktop;\n"
                                   "text/html=notsorbak.desktop\n"
                                   "[Added Associations]\n"
                                   "text/markdown=sorbak.desktop;com.wrenfold.sorbak.desktop;\n");
    write(home + "/autostart/sorbak.desktop",
          SystemSetup::autostartEntry("/home/u/.local/opt/Sorbak/bin/sorbak"));

    SystemSetup::migrateDesktopIdOnce(TestEnvironment::settingsFile(), home);
    EXPECT_EQ(read(home + "/mimeapps.list"),
              "[Default Applications]\n"
              "text/markdown=com.wrenfold.sorbak.desktop\n"
              "text/x-markdown=other.desktop;com.wrenfold.sorbak.desktop;\n"
              "text/html=notsorbak.desktop\n"
              "[Added Associations]\n"
              "text/markdown=com.wrenfold.sorbak.desktop;\n");
    EXPECT_FALSE(QFile::exists(home + "/autostart/sorbak.desktop"));
    EXPECT_TRUE(read(home + "/autostart/com.wrenfold.sorbak.desktop").contains("/bin/sorbak\""));

    // Once: a claim the user makes for the old name later (by hand) is left alone.
    write(home + "/mimeapps.list", "[Default Applications]\ntext/markdown=sorbak.desktop\n");
    SystemSetup::migrateDesktopIdOnce(TestEnvironment::settingsFile(), home);
    EXPECT_EQ(read(home + "/mimeapps.list"), "[Default Applications]\ntext/markdown=sorbak.desktop\n");
}

} // namespace
