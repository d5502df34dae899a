#include "BundleSigner.h"
#include "DBusSignalCounter.h"
#include "TestBundle.h"
#include "TestHttpServer.h"
#include "Updater.h"
#include "ZipWriter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

namespace {

const QByteArray kManifestPath = "/sorbak/releases/latest.json";
const QByteArray kArchivePath = "/sorbak/releases/Sorbak-1.4.0.zip";

UpdateOutcome waitFor(QFuture<UpdateOutcome> future) {
    QFutureWatcher<UpdateOutcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<UpdateOutcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.result();
}

// Lets queued events (such as D-Bus signals) arrive for a while.
void spin(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString installedVersionText(const QString& bundle) {
    return Updater::version(bundle).value_or(QStringLiteral("<none>"));
}

// Members are public so that the table of refused updates below can prepare each case.
class UpdaterTest : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(server_.listening());
        installed_ = dir_.filePath("opt/Sorbak");
        release_ = dir_.filePath("release/Sorbak");
        updater_.manifestURL = server_.url(kManifestPath);
        updater_.appURL = QUrl::fromLocalFile(installed_);
        updater_.teamID = keys_.publicHex;
        updater_.touchesSystem = false;
    }

    void install(const QString& version) { TestBundle::write(installed_, version); }

    // Writes and signs the release bundle; `afterSigning` may damage it before it is zipped.
    void prepareRelease(const QString& version, const std::function<void()>& afterSigning = {},
                        const QString& identifier = QStringLiteral("com.wrenfold.sorbak")) {
        QDir(release_).removeRecursively();
        TestBundle::write(release_, version, identifier);
        QString error;
        ASSERT_TRUE(BundleSigner::sign(release_, keys_.secretKey, &error)) << error.toStdString();
        if (afterSigning) afterSigning();
    }

    void publish(const QByteArray& archive, const QString& version = QStringLiteral("1.4.0"),
                 const std::function<void(QJsonObject&)>& edit = {}) {
        QJsonObject manifest{
            {"version", version},
            {"url", server_.url(kArchivePath).toString()},
            {"sha256", QString::fromLatin1(archiveDigest(archive))},
            {"notes", "Yenilikler"},
            {"pub_date", "2026-12-01T10:00:00Z"},
        };
        if (edit) edit(manifest);
        server_.answer(kManifestPath, {200, QJsonDocument(manifest).toJson()});
        server_.answer(kArchivePath, {200, archive});
    }

    static QByteArray archiveDigest(const QByteArray& archive) {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(archive.constData()),
                           static_cast<unsigned long long>(archive.size()));
        return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
    }

    QStringList leftovers() const {
        QStringList found =
            QDir(QDir::tempPath()).entryList({"sorbak-update-*"}, QDir::AllEntries | QDir::Hidden);
        found +=
            QDir(dir_.filePath("opt")).entryList({".Sorbak-*"}, QDir::AllEntries | QDir::Hidden);
        return found;
    }

    void expectInstalledUntouched(const QString& version) {
        EXPECT_EQ(installedVersionText(installed_), version);
        EXPECT_EQ(TestBundle::readFile(installed_ + "/bin/sorbak"), TestBundle::program(version));
        EXPECT_EQ(leftovers(), QStringList());
    }

    QTemporaryDir dir_;
    TestHttpServer server_;
    TestKeys keys_ = TestKeys::generate();
    QString installed_;
    QString release_;
    Updater updater_;
};

TEST(UpdateOutcome, DescribesItselfForTheLogLine) {
    EXPECT_EQ(UpdateOutcome::upToDate().description(), "upToDate");
    EXPECT_EQ(UpdateOutcome::updated("1.4.0").description(), "updated(\"1.4.0\")");
    EXPECT_EQ(UpdateOutcome::failed("manifest: missing key \"notes\"").description(),
              "failed(\"manifest: missing key \\\"notes\\\"\")");
}

// ---- up to date -----------------------------------------------------------------------------

TEST_F(UpdaterTest, StaysUpToDateWithoutDownloadingWhenNotNewerOrNotComparable) {
    struct {
        const char* installed;
        const char* release;
    } const cases[] = {
        {"1.2.3", "1.2.3"},  {"1.10.0", "1.9.9"}, {"2.0.0", "1.99.99"},
        {"1.2.3", "v1.4.0"}, {"1.2.3", "1.4"},    {"1.2.3-beta", "1.4.0"},
    };
    for (const auto& c : cases) {
        QDir(installed_).removeRecursively();
        install(c.installed);
        publish("unused archive", c.release);
        EXPECT_EQ(waitFor(updater_.run()), UpdateOutcome::upToDate())
            << c.installed << " vs " << c.release;
        expectInstalledUntouched(c.installed);
    }
    EXPECT_EQ(server_.count(kArchivePath), 0);
}

// ---- installing -----------------------------------------------------------------------------

struct LogCapture {
    static inline QMutex mutex;
    static inline QStringList lines;
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&mutex);
        lines.append(QString::fromLatin1(context.category) + u' ' + message);
    }
};

class InstallTest : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        // Stand-ins for the desktop tools: they note their arguments; one of them fails, which
        // must not matter.
        bin_ = dir_.filePath("bin");
        toolLog_ = dir_.filePath("tools.log");
        writeTool("update-desktop-database", 0);
        writeTool("update-mime-database", 3);
        // Desktop directories of this test alone, so that links from other tests do not count.
        oldDataHome_ = qgetenv("XDG_DATA_HOME");
        oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin_) + ':' + oldPath_);
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no private session bus";
        ASSERT_TRUE(QDBusConnection::sessionBus().connect(
            QString(), Updater::dbusPath, Updater::dbusInterface, Updater::dbusSignal, &signals_,
            SLOT(onSignal())));
    }
    void TearDown() override {
        QDBusConnection::sessionBus().disconnect(QString(), Updater::dbusPath,
                                                 Updater::dbusInterface, Updater::dbusSignal,
                                                 &signals_, SLOT(onSignal()));
        qputenv("PATH", oldPath_);
        qputenv("XDG_DATA_HOME", oldDataHome_);
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    }

    void writeTool(const QString& name, int status) {
        const QString path = bin_ + u'/' + name;
        TestBundle::writeFile(path, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" +
                                        QFile::encodeName(toolLog_) + "'\nexit " +
                                        QByteArray::number(status) + "\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    QString dataHome() const { return qEnvironmentVariable("XDG_DATA_HOME"); }
    QString configHome() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

    QString bin_;
    QString toolLog_;
    QByteArray oldPath_;
    QByteArray oldDataHome_;
    QByteArray oldConfigHome_;
    DBusSignalCounter signals_;
};

TEST_F(InstallTest, NewerSignedReleaseIsInstalledRegisteredAndAnnounced) {
    install("1.3.0");
    prepareRelease("1.4.0");
    const QByteArray archive = TestBundle::zip(release_);
    // The digest is compared without regard to case.
    publish(archive, "1.4.0", [&](QJsonObject& m) {
        m["sha256"] = QString::fromLatin1(archiveDigest(archive).toUpper());
    });
    // A stale copy of the desktop entry is replaced.
    TestBundle::writeFile(dataHome() + "/applications/com.wrenfold.sorbak.desktop", "stale");
    // The link an install before the reverse-DNS id made would dangle after the update.
    ASSERT_TRUE(QFile::link(installed_ + "/share/applications/sorbak.desktop",
                            dataHome() + "/applications/sorbak.desktop"));
    updater_.touchesSystem = true;

    LogCapture::lines.clear();
    const auto previousHandler = qInstallMessageHandler(LogCapture::handler);
    // The outcome of a good run is debug output.
    QLoggingCategory::setFilterRules("com.wrenfold.sorbak.updater.debug=true");
    const UpdateOutcome outcome = waitFor(updater_.run());
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);

    EXPECT_EQ(outcome, UpdateOutcome::updated("1.4.0"));
    EXPECT_EQ(installedVersionText(installed_), "1.4.0");
    EXPECT_EQ(TestBundle::readFile(installed_ + "/bin/sorbak"), TestBundle::program("1.4.0"));
    EXPECT_TRUE(QFileInfo(installed_ + "/bin/sorbak").isExecutable());
    EXPECT_EQ(leftovers(), QStringList());

    ASSERT_EQ(server_.count(kManifestPath), 1);
    EXPECT_EQ(server_.requests().first().headers.value("cache-control"), "no-cache");
    EXPECT_EQ(server_.count(kArchivePath), 1);

    const QStringList links = {
        dataHome() + "/mime/packages/sorbak.xml",
        dataHome() + "/icons/hicolor/scalable/apps/sorbak.svg",
        configHome() + "/systemd/user/sorbak-update.timer",
    };
    for (const QString& link : links) {
        const QFileInfo info(link);
        EXPECT_TRUE(info.isSymLink()) << link.toStdString();
        EXPECT_TRUE(info.symLinkTarget().startsWith(installed_ + "/share/")) << link.toStdString();
    }
    // The entries that name programs are this machine's copies; the bundle keeps its signed
    // files, so it still verifies.
    const QString entryCopy = dataHome() + "/applications/com.wrenfold.sorbak.desktop";
    const QByteArray entry = TestBundle::readFile(entryCopy);
    EXPECT_FALSE(QFileInfo(entryCopy).isSymLink());
    EXPECT_TRUE(entry.contains("\nExec=\"" + QFile::encodeName(installed_) + "/bin/sorbak\" %F\n"))
        << entry.toStdString();
    EXPECT_TRUE(QFileInfo(dataHome() + "/thumbnailers/sorbak.thumbnailer").isFile());
    EXPECT_NO_THROW(updater_.verifySignature(installed_));
    EXPECT_FALSE(QFileInfo(dataHome() + "/applications/sorbak.desktop").isSymLink());
    EXPECT_EQ(TestBundle::readFile(toolLog_), "update-desktop-database " +
                                                  QFile::encodeName(dataHome()) +
                                                  "/applications\nupdate-mime-database " +
                                                  QFile::encodeName(dataHome()) + "/mime\n");

    spin(5000, [&] { return signals_.count > 0; });
    EXPECT_EQ(signals_.count, 1);
    EXPECT_TRUE(LogCapture::lines.contains(
        "com.wrenfold.sorbak.updater update outcome: updated(\"1.4.0\")"))
        << LogCapture::lines.join('\n').toStdString();
}

TEST_F(InstallTest, WithoutTouchingTheSystemNoToolRunsAndNothingIsAnnounced) {
    install("1.3.0");
    prepareRelease("1.4.0");
    publish(TestBundle::zip(release_));

    EXPECT_EQ(waitFor(updater_.run()), UpdateOutcome::updated("1.4.0"));
    EXPECT_EQ(installedVersionText(installed_), "1.4.0");
    spin(500);
    EXPECT_EQ(signals_.count, 0);
    EXPECT_FALSE(QFile::exists(toolLog_));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + "/applications/com.wrenfold.sorbak.desktop"));
}

TEST_F(UpdaterTest, InstallsWhereNoVersionOrNoBundleIsInstalled) {
    prepareRelease("0.0.1");
    publish(TestBundle::zip(release_), "0.0.1");
    TestBundle::write(installed_, QString()); // a bundle without bundle.json
    EXPECT_EQ(waitFor(updater_.run()), UpdateOutcome::updated("0.0.1"));
    EXPECT_EQ(installedVersionText(installed_), "0.0.1");

    QDir(dir_.filePath("opt")).removeRecursively(); // nothing installed, not even the parent
    EXPECT_EQ(waitFor(updater_.run()), UpdateOutcome::updated("0.0.1"));
    EXPECT_EQ(installedVersionText(installed_), "0.0.1");
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpdaterTest, ReleaseToolOutputInstallsThroughTheUpdater) {
    const QString keyFile = dir_.filePath("keys/release.key");
    QDir().mkpath(dir_.filePath("keys"));
    QProcess keygen;
    keygen.start(SORBAK_BUNDLE_TOOL, {"keygen", keyFile});
    ASSERT_TRUE(keygen.waitForFinished(30'000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    updater_.teamID = QString::fromLatin1(keygen.readAllStandardOutput().trimmed());

    const QString installTree = dir_.filePath("install-tree");
    TestBundle::write(installTree, "1.5.0");
    QProcess release;
    release.start(SORBAK_MAKE_RELEASE,
                  {"--key", keyFile, "--tool", SORBAK_BUNDLE_TOOL, "--public-key", updater_.teamID,
                   "--base-url", server_.url("/sorbak/releases").toString(), "--out",
                   dir_.filePath("out"), installTree});
    ASSERT_TRUE(release.waitForFinished(60'000));
    ASSERT_EQ(release.exitCode(), 0) << release.readAllStandardError().toStdString();

    server_.answer(kManifestPath, {200, TestBundle::readFile(dir_.filePath("out/latest.json"))});
    server_.answer("/sorbak/releases/Sorbak-1.5.0.zip",
                   {200, TestBundle::readFile(dir_.filePath("out/Sorbak-1.5.0.zip"))});
    install("1.3.0");
    EXPECT_EQ(waitFor(updater_.run()), UpdateOutcome::updated("1.5.0"));
    EXPECT_EQ(TestBundle::readFile(installed_ + "/bin/sorbak"), TestBundle::program("1.5.0"));
    EXPECT_TRUE(QFileInfo(installed_ + "/bin/sorbak").isExecutable());
}

TEST_F(UpdaterTest, InstallsAcrossFileSystems) {
    // The temporary directory is often a tmpfs while the bundle lives in the home directory.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/sorbak-test-XXXXXX"));
    if (!otherFileSystem.isValid() ||
        QStorageInfo(otherFileSystem.path()).device() == QStorageInfo(dir_.path()).device())
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(otherFileSystem.path()));
    install("1.3.0");
    prepareRelease("1.4.0");
    publish(TestBundle::zip(release_));
    const UpdateOutcome outcome = waitFor(updater_.run());
    const QStringList left = leftovers();
    qputenv("TMPDIR", oldTmp);

    EXPECT_EQ(outcome, UpdateOutcome::updated("1.4.0"));
    EXPECT_EQ(TestBundle::readFile(installed_ + "/bin/sorbak"), TestBundle::program("1.4.0"));
    EXPECT_TRUE(QFileInfo(installed_ + "/bin/sorbak").isExecutable());
    EXPECT_EQ(left, QStringList());
    EXPECT_EQ(QDir(dir_.filePath("opt"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Sorbak"}); // no staging copy left beside it
}

TEST(UpdaterSettings, EnvironmentOverridesTheBuildSettings) {
    const char* names[] = {"SORBAK_UPDATE_MANIFEST_URL", "SORBAK_APP_DIR",
                           "SORBAK_UPDATE_PUBLIC_KEY"};
    QList<QByteArray> saved;
    for (const char* name : names)
        saved.append(qgetenv(name));
    for (const char* name : names)
        qunsetenv(name);

    const Updater built = Updater::live();
    EXPECT_EQ(built.manifestURL.scheme(), "https");
    EXPECT_EQ(built.manifestURL.path(), "/sorbak/releases/latest.json");
    EXPECT_TRUE(built.touchesSystem);
    EXPECT_TRUE(built.appURL.isLocalFile());
    EXPECT_FALSE(built.appURL.toLocalFile().startsWith(u'~')); // the home is expanded

    qputenv("SORBAK_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/staging.json");
    qputenv("SORBAK_APP_DIR", "~/Apps/Sorbak");
    qputenv("SORBAK_UPDATE_PUBLIC_KEY", QByteArray(64, 'a'));
    const Updater staged = Updater::live();
    EXPECT_EQ(staged.manifestURL, QUrl("http://127.0.0.1:9/staging.json"));
    EXPECT_EQ(staged.appURL, QUrl::fromLocalFile(QDir::homePath() + "/Apps/Sorbak"));
    EXPECT_EQ(staged.teamID, QString(64, u'a'));

    // The time limits may be shortened for tests, never lengthened.
    qputenv("SORBAK_UPDATE_MANIFEST_TIME_LIMIT_MS", "1000");
    qputenv("SORBAK_UPDATE_ARCHIVE_MIN_TIME_LIMIT_MS", "999999999");
    const Updater shortened = Updater::live();
    EXPECT_EQ(shortened.limits.manifestTimeLimitMs, 1000);
    EXPECT_EQ(shortened.limits.archiveMinTimeLimitMs, Updater::Limits().archiveMinTimeLimitMs);
    qunsetenv("SORBAK_UPDATE_MANIFEST_TIME_LIMIT_MS");
    qunsetenv("SORBAK_UPDATE_ARCHIVE_MIN_TIME_LIMIT_MS");

    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

class FailingMoveUpdater : public Updater {
public:
    explicit FailingMoveUpdater(const Updater& settings) : Updater(settings) {}

protected:
    void moveItem(const QString& from, const QString& to) const override {
        if (from.startsWith(QDir::tempPath())) throw UpdateFailure{"disk full"};
        Updater::moveItem(from, to);
    }
};

TEST_F(UpdaterTest, FailedMoveIntoPlaceRestoresThePreviousBundle) {
    install("1.3.0");
    prepareRelease("1.4.0");
    publish(TestBundle::zip(release_));
    const FailingMoveUpdater updater(updater_);
    EXPECT_EQ(waitFor(updater.run()), UpdateOutcome::failed("disk full"));
    expectInstalledUntouched("1.3.0");
}

TEST_F(UpdaterTest, ModesComeFromTheRuleNotFromTheArchive) {
    install("1.3.0");
    prepareRelease("1.4.0");
    QString error;
    auto entries = ZipWriter::entriesOf(release_, "Sorbak", &error).value();
    for (auto& entry : entries)
        entry.mode = entry.name.endsWith('/')            ? 0700
                     : entry.name == "Sorbak/bin/sorbak" ? 0644
                                                         : 0666;
    const auto archive = ZipWriter::pack(entries, &error);
    ASSERT_TRUE(archive) << error.toStdString();
    publish(*archive);
    EXPECT_EQ(waitFor(updater_.run()), UpdateOutcome::updated("1.4.0"));
    EXPECT_EQ(QFileInfo(installed_ + "/bin/sorbak").permissions() & 0x7777, 0x7755);
    EXPECT_EQ(QFileInfo(installed_ + "/bundle.json").permissions() & 0x7777, 0x6644);
    EXPECT_EQ(QFileInfo(installed_ + "/share").permissions() & 0x7777, 0x7755);
}

// ---- refusing -------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::function<void(UpdaterTest&)> prepare; // publishes something for installed 1.3.0
    const char* expected;
    bool prefixOnly = false;
};

QList<ZipWriter::Entry> releaseEntriesPlus(UpdaterTest& t, ZipWriter::Entry extra) {
    t.prepareRelease("1.4.0");
    QString error;
    auto entries = ZipWriter::entriesOf(t.release_, "Sorbak", &error).value();
    entries.append(extra);
    return entries;
}

ZipWriter::Entry fileEntry(const QByteArray& name, const QByteArray& data) {
    return {name, ZipWriter::Entry::Type::File, data, {}, 0644};
}

QByteArray packed(const QList<ZipWriter::Entry>& entries) {
    QString error;
    auto archive = ZipWriter::pack(entries, &error);
    EXPECT_TRUE(archive) << error.toStdString();
    return archive.value_or(QByteArray());
}

// A release signed by the maker whose program is the given script.
void publishSignedProgram(UpdaterTest& t, const QByteArray& program) {
    t.prepareRelease("1.4.0");
    TestBundle::writeFile(t.release_ + "/bin/sorbak", program);
    QString error;
    ASSERT_TRUE(BundleSigner::sign(t.release_, t.keys_.secretKey, &error)) << error.toStdString();
    t.publish(TestBundle::zip(t.release_));
}

const FailureCase kFailures[] = {
    {"Manifest304",
     [](UpdaterTest& t) {
         t.server_.answer(kManifestPath, {304, {}});
     },
     "manifest HTTP 304"},
    {"Manifest404", [](UpdaterTest&) {}, "manifest HTTP 404"},
    {"ManifestWithoutNotes",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_), "1.4.0", [](QJsonObject& m) { m.remove("notes"); });
     },
     "manifest: missing key \"notes\""},
    {"ServerUnreachable",
     [](UpdaterTest& t) {
         quint16 port;
         {
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             port = closed.serverPort();
         }
         t.updater_.manifestURL = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
     },
     "manifest: Connection refused"},
    {"DigestMismatch",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_), "1.4.0",
                   [](QJsonObject& m) { m["sha256"] = QString(64, u'0'); });
     },
     "sha256 mismatch"},
    {"ArchiveNotFound",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_));
         t.server_.answer(kArchivePath, {404, "not here"});
     },
     "sha256 mismatch"},
    {"WrongBundleId",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0", {}, "com.example.other");
         t.publish(TestBundle::zip(t.release_));
     },
     "wrong bundle id"},
    {"BundleUnderAnotherName",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_, "Other"));
     },
     "wrong bundle id"},
    {"VersionMismatch",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.1");
         t.publish(TestBundle::zip(t.release_), "1.4.0");
     },
     "version mismatch"},
    {"Unsigned",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0", [&] { QDir(t.release_ + "/signature").removeRecursively(); });
         t.publish(TestBundle::zip(t.release_));
     },
     "unsigned"},
    {"UnusablePublicKeySetting",
     [](UpdaterTest& t) {
         t.updater_.teamID = "ABCDE12345";
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_));
     },
     "bad requirement"},
    {"SignedByAnotherKey",
     [](UpdaterTest& t) {
         t.updater_.teamID = TestKeys::generate().publicHex;
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_));
     },
     "signature check failed (2)"},
    {"TamperedFile",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0", [&] {
             TestBundle::writeFile(t.release_ + "/bin/sorbak", "#!/bin/sh\nrm -rf ~\n");
         });
         t.publish(TestBundle::zip(t.release_));
     },
     "signature check failed (6)"},
    {"ExtraFile",
     [](UpdaterTest& t) {
         t.prepareRelease(
             "1.4.0", [&] { TestBundle::writeFile(t.release_ + "/bin/helper", "#!/bin/sh\n"); });
         t.publish(TestBundle::zip(t.release_));
     },
     "signature check failed (5)"},
    {"LinkInsideTheBundle",
     [](UpdaterTest& t) {
         t.publish(packed(releaseEntriesPlus(
             t, {"Sorbak/bin/viewer", ZipWriter::Entry::Type::Symlink, {}, "sorbak", 0777})));
     },
     "signature check failed (8)"},
    {"ZipSlip",
     [](UpdaterTest& t) {
         t.publish(packed(releaseEntriesPlus(t, fileEntry("../escaped", "owned"))));
     },
     "unpack refused: ../escaped: unsafe path"},
    {"ZipSlipInsideName",
     [](UpdaterTest& t) {
         t.publish(packed(releaseEntriesPlus(t, fileEntry("Sorbak/../../escaped", "owned"))));
     },
     "unpack refused: Sorbak/../../escaped: unsafe path"},
    {"AbsolutePath",
     [](UpdaterTest& t) {
         const QByteArray target = QFile::encodeName(QDir::tempPath()) + "/escaped";
         t.publish(packed(releaseEntriesPlus(t, fileEntry(target, "owned"))));
     },
     "unpack refused: /", true},
    {"LinkLeadingOutside",
     [](UpdaterTest& t) {
         t.publish(packed(releaseEntriesPlus(
             t, {"Sorbak/share/up", ZipWriter::Entry::Type::Symlink, {}, "../../..", 0777})));
     },
     "unpack refused: Sorbak/share/up: link outside the archive"},
    {"AbsoluteLink",
     [](UpdaterTest& t) {
         t.publish(packed(releaseEntriesPlus(
             t, {"Sorbak/etc", ZipWriter::Entry::Type::Symlink, {}, "/etc", 0777})));
     },
     "unpack refused: Sorbak/etc: link outside the archive"},
    {"WriteThroughALink",
     [](UpdaterTest& t) {
         // A link that stays inside, then a file written through it: the link could be
         // repointed by a later entry, so writing through links is refused altogether.
         auto entries = releaseEntriesPlus(
             t, {"Sorbak/share/dir", ZipWriter::Entry::Type::Symlink, {}, "applications", 0777});
         entries.append(fileEntry("Sorbak/share/dir/new.desktop", "x"));
         t.publish(packed(entries));
     },
     "unpack failed: ", true},
    // Bounds: nothing may hold the job forever or fill the disk.
    {"ManifestTrickles",
     [](UpdaterTest& t) {
         t.updater_.limits.manifestTimeLimitMs = 500;
         t.server_.answer(kManifestPath, {200, QByteArray(200, ' ') + "{}", 20});
     },
     "manifest: not complete within 0.5 s"},
    {"ManifestFallsSilent",
     [](UpdaterTest& t) {
         t.updater_.limits.manifestIdleTimeoutMs = 300;
         t.server_.answer(kManifestPath, {200, "{}", 60'000});
     },
     "manifest: no data for 0.3 s"},
    {"ManifestTooLarge",
     [](UpdaterTest& t) {
         t.server_.answer(kManifestPath, {200, QByteArray(64 * 1024 + 1, ' ')});
     },
     "manifest: larger than 65536 bytes"},
    {"ArchiveTrickles",
     [](UpdaterTest& t) {
         t.updater_.limits.archiveMinTimeLimitMs = 500;
         t.prepareRelease("1.4.0");
         const QByteArray archive = TestBundle::zip(t.release_);
         t.publish(archive);
         t.server_.answer(kArchivePath, {200, archive, 20});
     },
     "archive: not complete within 0.5 s"},
    {"ArchiveLargerThanTheManifestSays",
     [](UpdaterTest& t) {
         t.prepareRelease("1.4.0");
         const QByteArray archive = TestBundle::zip(t.release_);
         t.publish(archive, "1.4.0", [&](QJsonObject& m) { m["size"] = archive.size() - 1; });
     },
     "archive: larger than ", true},
    {"ArchiveLargerThanTheDefaultCap",
     [](UpdaterTest& t) {
         t.updater_.limits.archiveDefaultMaxBytes = 1000;
         t.prepareRelease("1.4.0");
         t.publish(TestBundle::zip(t.release_));
     },
     "archive: larger than 1000 bytes"},
    // The new program must answer before the switch.
    {"ProgramAnswersAnotherVersion",
     [](UpdaterTest& t) { publishSignedProgram(t, TestBundle::program("1.3.9")); },
     "new program: bin/sorbak --version answered \"Sorbak 1.3.9\", not \"Sorbak 1.4.0\""},
    {"ProgramHangs",
     [](UpdaterTest& t) {
         t.updater_.limits.programTimeoutMs = 300;
         publishSignedProgram(t, "#!/bin/sh\nexec sleep 30\n");
     },
     "new program: bin/sorbak --version gave no answer within 0.3 s"},
    {"ProgramFails", [](UpdaterTest& t) { publishSignedProgram(t, "#!/bin/sh\nexit 3\n"); },
     "new program: bin/sorbak --version exited 3"},
    {"ProgramCannotRun",
     [](UpdaterTest& t) {
         publishSignedProgram(t, "\x7f"
                                 "ELF but not really");
     },
     "new program: bin/sorbak does not start: ", true},
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedUpdateTest : public UpdaterTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(RefusedUpdateTest, FailsWithItsTextAndLeavesTheInstalledBundleUntouched) {
    install("1.3.0");
    GetParam().prepare(*this);
    const UpdateOutcome outcome = waitFor(updater_.run());
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed) << outcome.description().toStdString();
    if (GetParam().prefixOnly)
        EXPECT_TRUE(outcome.detail.startsWith(GetParam().expected)) << outcome.detail.toStdString();
    else
        EXPECT_EQ(outcome.detail, GetParam().expected);
    expectInstalledUntouched("1.3.0");
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/escaped"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedUpdateTest, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
