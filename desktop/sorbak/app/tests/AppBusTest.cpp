#include "AppBus.h"
#include "AppDelegate.h"
#include "FakeContent.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AppBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestEnvironment::haveSessionBus()) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_EQ(AppBus::claim(), AppBus::Claim::owned);
        ASSERT_TRUE(service.exportObject());
    }
    void TearDown() override {
        QDBusConnection::sessionBus().unregisterObject(AppBus::objectPath);
        AppBus::release();
    }

    // A second client of the bus, as another program would be.
    static QDBusConnection other() {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-client");
    }

    // Runs the program's entry as a separate process and waits for it, serving the bus here.
    int runHost(const QStringList& arguments, const QProcessEnvironment& environment,
                const QString& workingDir, QByteArray* errors = nullptr) {
        QProcess host;
        host.setProcessEnvironment(environment);
        host.setWorkingDirectory(workingDir);
        host.start(SORBAK_TEST_HOST, arguments);
        EXPECT_TRUE(host.waitForStarted());
        const bool ended =
            QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            host.kill();
            host.waitForFinished();
            return -1;
        }
        if (errors) *errors = host.readAllStandardError();
        return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -2;
    }

    AppBusService service;
    QTemporaryDir dir;
};

TEST_F(AppBusTest, NameIsTakenWhileOwnedAndFreeAfterRelease) {
    QDBusConnection second = other();
    auto reply = second.interface()->registerService(
        AppBus::serviceName, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    EXPECT_NE(reply.value(), QDBusConnectionInterface::ServiceRegistered);

    AppBus::release();
    reply = second.interface()->registerService(AppBus::serviceName,
                                                QDBusConnectionInterface::DontQueueService,
                                                QDBusConnectionInterface::DontAllowReplacement);
    EXPECT_EQ(reply.value(), QDBusConnectionInterface::ServiceRegistered);
    EXPECT_EQ(AppBus::claim(), AppBus::Claim::taken);
    second.interface()->unregisterService(AppBus::serviceName);
    EXPECT_EQ(AppBus::claim(), AppBus::Claim::owned);
}

TEST_F(AppBusTest, OpenAcceptsOnlyAbsolutePathsAndLocalFileUris) {
    QSignalSpy opened(&service, &AppBusService::openRequested);
    QDBusMessage call = QDBusMessage::createMethodCall(AppBus::serviceName, AppBus::objectPath,
                                                       AppBus::interfaceName, "Open");
    call << QStringList({"/docs/./a.md", "relative.md", "http://example.org/a.md",
                         "file://other-host/c.md", "/docs/x/../b.md", "file:///docs/%FF%20d.md",
                         "file://localhost/docs/e.md"});
    QDBusMessage reply = other().asyncCall(call).reply();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 5000));
    EXPECT_EQ(opened[0][0].value<QList<QByteArray>>(),
              QList<QByteArray>({"/docs/a.md", "/docs/b.md", "/docs/\xFF d.md", "/docs/e.md"}));

    // Nothing else is exported: the bus cannot reach other methods of the object.
    QDBusMessage bad = QDBusMessage::createMethodCall(AppBus::serviceName, AppBus::objectPath,
                                                      AppBus::interfaceName, "deleteLater");
    QDBusPendingCall pending = other().asyncCall(bad);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
    EXPECT_TRUE(pending.isError());
}

TEST_F(AppBusTest, UpdaterSignalReachesTheApplication) {
    QSignalSpy updated(&service, &AppBusService::updateInstalled);
    other().send(QDBusMessage::createSignal(AppBus::objectPath, AppBus::interfaceName, "updated"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return updated.count() == 1; }, 5000));
}

TEST_F(AppBusTest, SecondLaunchHandsItsFilesOrActivationAndItsTokenToTheRunningCopy) {
    QSignalSpy opened(&service, &AppBusService::openRequested);
    QSignalSpy activated(&service, &AppBusService::activateRequested);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    environment.insert("XDG_ACTIVATION_TOKEN", "token-of-the-second-launch");

    EXPECT_EQ(runHost({"a.md", "../b b.md"}, environment, dir.path()), 0);
    ASSERT_EQ(opened.count(), 1);
    const QByteArray here = QFile::encodeName(dir.path());
    const QByteArray parent = QFile::encodeName(QFileInfo(dir.path()).absolutePath());
    EXPECT_EQ(opened[0][0].value<QList<QByteArray>>(),
              QList<QByteArray>({here + "/a.md", parent + "/b b.md"}));
    EXPECT_EQ(activated.count(), 0);
    // The running copy raises its window with the token the desktop gave the second launch.
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "token-of-the-second-launch");

    // A name that is not UTF-8 crosses the bus as a file:// URI and arrives byte for byte.
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setWorkingDirectory(dir.path());
    // QProcess takes QStrings; a shell hands the program the raw byte.
    host.setProgram("/bin/sh");
    host.setArguments({"-c", QString("exec '%1' \"$(printf 'k\\377.md')\"").arg(SORBAK_TEST_HOST)});
    host.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(host.exitCode(), 0);
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[1][0].value<QList<QByteArray>>(), QList<QByteArray>({here + "/k\xFF.md"}));
    EXPECT_EQ(AppBus::busPath(here + "/k\xFF.md"),
              "file://" + QString::fromLatin1(here.toPercentEncoding("/")) + "/k%FF.md");
    EXPECT_EQ(AppBus::busPath("/d/ç.md"), "/d/ç.md");

    EXPECT_EQ(runHost({}, environment, dir.path()), 0);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(opened.count(), 2);
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST_F(AppBusTest, StandardInterfaceOpensLocalFileUrisAndHasNoActions) {
    QSignalSpy opened(&service, &AppBusService::openRequested);
    const QString standard = "org.freedesktop.Application";
    QDBusMessage call =
        QDBusMessage::createMethodCall(AppBus::serviceName, AppBus::objectPath, standard, "Open");
    call << QStringList({"file:///docs/a%20b.md", "file:///docs/x/../b.md", "/docs/c.md",
                         "https://example.org/d.md", "file://elsewhere/e.md",
                         "file://localhost/docs/f.md", "file:///docs/k%FF.md"})
         << QVariantMap();
    QDBusPendingCall pending = other().asyncCall(call);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 5000));
    EXPECT_EQ(opened[0][0].value<QList<QByteArray>>(),
              QList<QByteArray>({"/docs/a b.md", "/docs/b.md", "/docs/f.md", "/docs/k\xFF.md"}));

    QDBusMessage action = QDBusMessage::createMethodCall(AppBus::serviceName, AppBus::objectPath,
                                                         standard, "ActivateAction");
    action << QString("quit") << QVariantList() << QVariantMap();
    QDBusPendingCall refused = other().asyncCall(action);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.isFinished(); }, 5000));
    EXPECT_TRUE(refused.isError());
}

TEST_F(AppBusTest, WithoutASessionBusALaunchRunsOnItsOwn) {
    QSignalSpy opened(&service, &AppBusService::openRequested);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
    QFile file(dir.filePath("a.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# a\n");
    file.close();
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(SORBAK_TEST_HOST, {dir.filePath("a.md")});
    ASSERT_TRUE(host.waitForStarted());
    // It keeps its window open instead of handing the file over or exiting.
    QTest::qWait(1500);
    EXPECT_EQ(host.state(), QProcess::Running);
    EXPECT_EQ(opened.count(), 0);
    host.kill();
    host.waitForFinished();
}

TEST_F(AppBusTest, RelaunchGivesTheNameUpFirstAndTakesItBackWhenTheStartFails) {
    // The new copy reports whether it could have become the running one.
    const QString seen = dir.filePath("name-owner");
    TestEnvironment::writeScript(
        dir.filePath("new-sorbak"),
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:com.wrenfold.sorbak > '" +
            QFile::encodeName(seen) + ".tmp' && mv '" + QFile::encodeName(seen) + ".tmp' '" +
            QFile::encodeName(seen) + "'\n");
    FakeContent::Log log;
    int quits = 0;
    AppDelegate::Options options;
    options.makeContent = [&] { return std::make_unique<FakeContent>(&log); };
    options.settingsFile = TestEnvironment::settingsFile();
    options.trayAvailable = true;
    options.telemetry = false;
    options.quit = [&] { ++quits; };

    options.relaunchProgram = dir.filePath("missing");
    AppDelegate failing(options);
    failing.relaunch();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(AppBus::serviceName));
    EXPECT_EQ(AppBus::claim(), AppBus::Claim::owned) << "still this process's name";

    options.relaunchProgram = dir.filePath("new-sorbak");
    AppDelegate delegate(options);
    delegate.relaunch();
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(seen); }, 10000));
    QFile answer(seen);
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(answer.readAll().contains("boolean false"));
}

TEST_F(AppBusTest, UpdateCheckExitsWithZeroWithoutAnyDisplayWhenTheServerIsUnreachable) {
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SORBAK_UPDATE_MANIFEST_URL",
                       QString("http://127.0.0.1:%1/sorbak/releases/latest.json").arg(port));
    environment.insert("SORBAK_APP_DIR", dir.filePath("Sorbak"));
    // A window would need a display: there is none, and the platform plugin would abort.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    QByteArray errors;
    EXPECT_EQ(runHost({"--update-check"}, environment, dir.path(), &errors), 0);
    EXPECT_TRUE(errors.contains("update outcome: failed")) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Sorbak")));
}

} // namespace
