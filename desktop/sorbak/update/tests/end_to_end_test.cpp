// The updater as users meet it: the real `sorbak --update-check` of an installed bundle, run in
// a home of its own against releases that packaging/make-release made from a real install
// tree and that a server on 127.0.0.1 hands out. Whatever a release does wrong, the installed
// bundle must stay exactly as it was, modes included, and keep starting.

#include "TestBundle.h"
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program while this thread's event loop keeps serving the test server.
ProgramRun
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 60'000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning) loop.exec();
    ProgramRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    } else {
        run.finished = process.exitStatus() == QProcess::NormalExit &&
                       process.error() != QProcess::FailedToStart;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void runOrFail(const QString& program, const QStringList& arguments) {
    const ProgramRun run = runProgram(program, arguments);
    ASSERT_TRUE(run.finished && run.exitCode == 0)
        << program.toStdString() << ' ' << arguments.join(' ').toStdString() << ":\n"
        << run.out.toStdString() << run.err.toStdString();
}

int modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & 07777)
               : -1;
}

// Every entry of a tree: its kind, its mode and its contents' digest (or a link's target).
QMap<QString, QString> snapshot(const QString& root) {
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString value = QString::number(modeOf(path), 8);
        if (info.isSymLink()) {
            value += QStringLiteral(" link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            value += QStringLiteral(" dir");
        } else {
            value += u' ' + QString::fromLatin1(QCryptographicHash::hash(TestBundle::readFile(path),
                                                                         QCryptographicHash::Sha256)
                                                    .toHex());
        }
        entries.insert(QDir(root).relativeFilePath(path), value);
    }
    return entries;
}

void setVersion(const QString& tree, const QString& version) {
    TestBundle::writeFile(tree + "/bundle.json",
                          "{\"identifier\": \"com.wrenfold.sorbak\", \"version\": \"" +
                              version.toUtf8() + "\"}\n");
}

struct Release {
    QByteArray manifest;
    QByteArray archive;
    QByteArray archiveName;
};

// What the whole suite shares: a real install tree, the maker's key, the old bundle that every
// test installs first, and the server.
struct Shared {
    QTemporaryDir root;
    QString tree;
    QString keyFile;
    QString publicKey;
    QString oldBundle;
    QString version; // the build's
    std::unique_ptr<TestHttpServer> server;
    int releases = 0;

    // packaging/make-release over a tree, as the maker runs it.
    Release makeRelease(const QString& tree) {
        const QString out = root.filePath(QStringLiteral("release-%1").arg(++releases));
        ProgramRun run = runProgram(
            SORBAK_MAKE_RELEASE,
            {"--key", keyFile, "--public-key", publicKey, "--tool", SORBAK_BUNDLE_TOOL,
             "--base-url", server->url("/sorbak/releases").toString(), "--out", out, tree});
        EXPECT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
        Release release;
        release.manifest = TestBundle::readFile(out + "/latest.json");
        const QJsonObject manifest = QJsonDocument::fromJson(release.manifest).object();
        release.archiveName = QUrl(manifest["url"].toString()).path().toUtf8();
        release.archive =
            TestBundle::readFile(out + u'/' + QFileInfo(manifest["url"].toString()).fileName());
        EXPECT_FALSE(release.archive.isEmpty());
        return release;
    }

    // A copy of the install tree to change before it is released.
    QString copyOfTree() {
        const QString copy = root.filePath(QStringLiteral("tree-%1").arg(++releases));
        runOrFail("cp", {"-a", tree, copy});
        return copy;
    }
};

Shared* shared = nullptr;

class EndToEndTest : public testing::Test {
public:
    static void SetUpTestSuite() {
        shared = new Shared;
        Shared& s = *shared;
        ASSERT_TRUE(s.root.isValid());
        s.server = std::make_unique<TestHttpServer>();
        s.tree = s.root.filePath("tree");
        // The real install tree of a self-updating bundle, stripped to keep the tests quick:
        // the bundle's own files first, so that the rest installs as into a bundle.
        runOrFail(CMAKE_COMMAND,
                  {"--install", SORBAK_BUILD_TREE, "--prefix", s.tree, "--component", "bundle"});
        runOrFail(CMAKE_COMMAND, {"--install", SORBAK_BUILD_TREE, "--prefix", s.tree, "--strip"});
        s.version = QJsonDocument::fromJson(TestBundle::readFile(s.tree + "/bundle.json"))
                        .object()["version"]
                        .toString();
        ASSERT_FALSE(s.version.isEmpty());

        s.keyFile = s.root.filePath("keys/release.key");
        QDir().mkpath(s.root.filePath("keys"));
        const ProgramRun keygen = runProgram(SORBAK_BUNDLE_TOOL, {"keygen", s.keyFile});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err.toStdString();
        s.publicKey = QString::fromLatin1(keygen.out.trimmed());

        // The installed bundle: the same programs, an older version, signed by the maker.
        s.oldBundle = s.root.filePath("old/Sorbak");
        QDir().mkpath(s.root.filePath("old"));
        runOrFail("cp", {"-a", s.tree, s.oldBundle});
        setVersion(s.oldBundle, "0.0.1");
        runOrFail(SORBAK_BUNDLE_TOOL, {"sign", s.keyFile, s.oldBundle});
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(shared && !shared->publicKey.isEmpty());
        ASSERT_TRUE(home_.isValid());
        appDir_ = home_.filePath("home/.local/opt/Sorbak");
        QDir().mkpath(home_.filePath("home/.local/opt"));
        for (const char* dir : {"data", "config", "cache", "tmp"})
            QDir().mkpath(home_.filePath(dir));
        runOrFail("cp", {"-a", shared->oldBundle, appDir_});
        before_ = snapshot(appDir_);
        ASSERT_FALSE(before_.isEmpty());
    }

    void serve(const Release& release, int archiveTrickleMs = 0, int manifestTrickleMs = 0) {
        shared->server->answer("/sorbak/releases/latest.json",
                               {200, release.manifest, manifestTrickleMs});
        shared->server->answer(release.archiveName, {200, release.archive, archiveTrickleMs});
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.filePath("home"));
        environment.insert("XDG_DATA_HOME", home_.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        environment.insert("TMPDIR", home_.filePath("tmp"));
        environment.insert("SORBAK_APP_DIR", appDir_);
        environment.insert("SORBAK_UPDATE_MANIFEST_URL",
                           shared->server->url("/sorbak/releases/latest.json").toString());
        environment.insert("SORBAK_UPDATE_PUBLIC_KEY", shared->publicKey);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorbak-test-bus");
        environment.insert("QT_LOGGING_RULES", "com.wrenfold.sorbak.updater.debug=true");
        return environment;
    }

    // Runs the installed program's update check, through `wrapper` (a shell command that ends
    // by running "$0 --update-check") when given; returns the logged outcome.
    QString updateCheck(const QString& wrapper = {},
                        QProcessEnvironment extra = QProcessEnvironment()) {
        QProcessEnvironment env = environment();
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        const QString program = appDir_ + "/bin/sorbak";
        const ProgramRun run = wrapper.isEmpty()
                                   ? runProgram(program, {"--update-check"}, env)
                                   : runProgram("/bin/sh", {"-c", wrapper, program}, env);
        EXPECT_TRUE(run.finished) << "the update check did not end";
        const auto match =
            QRegularExpression("update outcome: (.*)").match(QString::fromUtf8(run.err));
        EXPECT_TRUE(match.hasMatch()) << run.err.toStdString();
        return match.captured(1).trimmed();
    }

    // The installed program still runs and says which it is.
    void expectStarts() {
        const ProgramRun run = runProgram(appDir_ + "/bin/sorbak", {"--version"});
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.trimmed(), "Sorbak " + shared->version.toUtf8());
    }

    void expectNothingLeftBehind() {
        EXPECT_EQ(QDir(home_.filePath("tmp"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(QDir(home_.filePath("home/.local/opt"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"Sorbak"});
    }

    void expectInstalledUntouched() {
        EXPECT_EQ(snapshot(appDir_), before_);
        expectStarts();
        expectNothingLeftBehind();
    }

    void expectVerifies() {
        const ProgramRun verify =
            runProgram(SORBAK_BUNDLE_TOOL, {"verify", shared->publicKey, appDir_});
        EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    }

    QTemporaryDir home_;
    QString appDir_;
    QMap<QString, QString> before_;
};

TEST_F(EndToEndTest, ARealReleaseInstallsVerifiesAndStarts) {
    serve(shared->makeRelease(shared->tree));
    EXPECT_EQ(updateCheck(), "updated(\"" + shared->version + "\")");

    expectStarts();
    expectVerifies(); // the machine's copies of the entries live outside the bundle
    const QMap<QString, QString> installed = snapshot(appDir_);
    EXPECT_NE(installed, before_);
    for (auto it = installed.begin(); it != installed.end(); ++it) {
        const int expected =
            it.value().endsWith(" dir") || it.key().startsWith("bin/") ? 0755 : 0644;
        EXPECT_EQ(modeOf(appDir_ + u'/' + it.key()), expected) << it.key().toStdString();
    }
    const QByteArray entry =
        TestBundle::readFile(home_.filePath("data/applications/com.wrenfold.sorbak.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=\"" + QFile::encodeName(appDir_) + "/bin/sorbak\" %F\n"))
        << entry.toStdString();
    expectNothingLeftBehind();
}

TEST_F(EndToEndTest, AProgramThatLostItsExecuteBitInstallsRunnable) {
    // Same signed contents, modes changed by whoever served the archive: no key is needed.
    const QString tree = shared->copyOfTree();
    ASSERT_TRUE(QFile::setPermissions(tree + "/bin/sorbak", QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ReadGroup |
                                                                QFile::ReadOther));
    const Release release = shared->makeRelease(tree);
    serve(release);
    EXPECT_EQ(updateCheck(), "updated(\"" + shared->version + "\")");
    EXPECT_EQ(modeOf(appDir_ + "/bin/sorbak"), 0755);
    expectStarts();
    expectVerifies();
}

TEST_F(EndToEndTest, AProgramThatDoesNotAnswerAsItsReleaseSaysIsNeverSwitchedTo) {
    // A signed release whose bundle.json promises another version than its program was built
    // with: a broken build, caught before the switch.
    const QString misbuilt = shared->copyOfTree();
    setVersion(misbuilt, "0.999.0");
    serve(shared->makeRelease(misbuilt));
    EXPECT_EQ(updateCheck(), "failed(\"new program: bin/sorbak --version answered \\\"Sorbak " +
                                 shared->version + "\\\", not \\\"Sorbak 0.999.0\\\"\")");
    expectInstalledUntouched();
}

TEST_F(EndToEndTest, AServerThatTricklesIsCutOff) {
    // The limits are shortened through the environment (they can only be shortened).
    QProcessEnvironment limits;
    limits.insert("SORBAK_UPDATE_MANIFEST_TIME_LIMIT_MS", "1000");
    limits.insert("SORBAK_UPDATE_ARCHIVE_MIN_TIME_LIMIT_MS", "1000");

    const Release release = shared->makeRelease(shared->tree);
    serve(release, 0, 50);
    EXPECT_EQ(updateCheck({}, limits), "failed(\"manifest: not complete within 1 s\")");
    expectInstalledUntouched();

    // A small release, so that its own time (size at 50 KB/s) stays below the shortened floor.
    const QString small = home_.filePath("small");
    setVersion(small, "0.999.0");
    TestBundle::writeFile(small + "/share/notes.txt", QByteArray(2000, 'x'));
    serve(shared->makeRelease(small), 5);
    EXPECT_EQ(updateCheck({}, limits), "failed(\"archive: not complete within 1 s\")");
    expectInstalledUntouched();
}

TEST_F(EndToEndTest, AnArchiveThatInflatesBeyondItsCapIsRefusedBeforeUnpacking) {
    const QString bomb = home_.filePath("bomb");
    setVersion(bomb, "0.999.0");
    TestBundle::writeFile(bomb + "/share/zeros", QByteArray(8 << 20, '\0'));
    const Release release = shared->makeRelease(bomb);
    ASSERT_LT(release.archive.size() * 20, 8 << 20);
    serve(release);
    const QString outcome = updateCheck();
    EXPECT_TRUE(outcome.startsWith("failed(\"unpack refused: the archive would unpack to "))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(
        QStringLiteral("more than its limit of %1 bytes").arg(release.archive.size() * 20)))
        << outcome.toStdString();
    expectInstalledUntouched();
}

TEST_F(EndToEndTest, AFullDiskWhileUnpackingFailsWithItsReason) {
    // A file-size limit stands in for the full disk: writes beyond it fail (EFBIG) once the
    // signal that would end the process is ignored. It must let the archive through whole and
    // stop the program it holds, so the release holds one program.
    const QString tree = shared->copyOfTree();
    for (const char* other : {"/bin/sorbak-preview", "/bin/sorbak-thumbnailer"})
        QFile::remove(tree + other);
    const Release release = shared->makeRelease(tree);
    const qint64 largest = QFileInfo(tree + "/bin/sorbak").size();
    const qint64 limit = release.archive.size() + 4096;
    if (limit >= largest)
        GTEST_SKIP() << "the archive (" << release.archive.size()
                     << " bytes) is not smaller than its program (" << largest << ")";
    serve(release);
    const QString outcome = updateCheck(
        QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1:%1 -- \"$0\" --update-check")
            .arg(limit));
    EXPECT_TRUE(outcome.startsWith("failed(\"unpack failed: cannot write Sorbak/bin/"))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << outcome.toStdString();
    expectInstalledUntouched();
}

// Whether this machine lets the tests mount a small tmpfs in a private mount namespace.
bool canMountTmpfs(const QString& scratch) {
    QDir().mkpath(scratch);
    const ProgramRun run = runProgram(
        "unshare", {"-m", "--", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", scratch});
    return run.finished && run.exitCode == 0;
}

TEST_F(EndToEndTest, AFullTemporaryDiskIsNamedBeforeUnpackingAndWhileDownloading) {
    if (!canMountTmpfs(home_.filePath("probe")))
        GTEST_SKIP() << "no private mount namespace here (unshare -m and mount need root)";
    const Release release = shared->makeRelease(shared->tree);
    serve(release);
    const QString inSmallTmp =
        QStringLiteral("exec unshare -m -- sh -c 'mount -t tmpfs -o size=%1k tmpfs \"$TMPDIR\" && "
                       "exec \"$0\" --update-check' \"$0\"");

    // Room for the archive, not for what it unpacks to.
    const qint64 roomKiB = release.archive.size() / 1024 + 256;
    QString outcome = updateCheck(inSmallTmp.arg(roomKiB));
    EXPECT_TRUE(outcome.startsWith("failed(\"unpack failed: not enough space in "))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(": unpacking needs ")) << outcome.toStdString();
    expectInstalledUntouched();

    // No room for the archive.
    outcome = updateCheck(inSmallTmp.arg(256));
    EXPECT_TRUE(outcome.startsWith("failed(\"archive: cannot write ")) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("/update.zip: ") +
                                 QString::fromLocal8Bit(strerror(ENOSPC))))
        << outcome.toStdString();
    expectInstalledUntouched();
}

} // namespace
