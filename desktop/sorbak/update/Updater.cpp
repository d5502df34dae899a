#include "Updater.h"

#include "ArchiveExtractor.h"
#include "ArchiveFile.h"
#include "BundleInfo.h"
#include "BundleSignature.h"
#include "DesktopRegistration.h"
#include "Download.h"
#include "Semver.h"
#include "Sha256.h"
#include "TreeCopy.h"
#include "UpdateManifest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <algorithm>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcUpdater, "com.wrenfold.sorbak.updater", QtInfoMsg)

namespace fs = std::filesystem;

namespace {

// A desktop database refresh takes well under a second; a tool that hangs must not keep the
// update job alive forever.
constexpr int kToolTimeoutMs = 120'000;

QString systemError(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

// Whatever lies at path, without following a final link (a dangling link counts).
bool somethingAt(const QString& path) {
    std::error_code error;
    return fs::symlink_status(fs::path(QFile::encodeName(path).toStdString()), error).type() !=
           fs::file_type::not_found;
}

void removeTree(const QString& path) {
    std::error_code ignored; // leftovers in the temporary directory are harmless
    fs::remove_all(fs::path(QFile::encodeName(path).toStdString()), ignored);
}

// Removes the work directory when the run ends, whatever the outcome.
struct WorkDirectory {
    QString path;
    ~WorkDirectory() { removeTree(path); }
};

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QFuture<UpdateOutcome> Updater::run() const {
    return QtConcurrent::run([this] { return runHere(); });
}

UpdateOutcome Updater::runHere() const {
    UpdateOutcome outcome;
    try {
        outcome = update();
    } catch (const UpdateFailure& failure) {
        outcome = UpdateOutcome::failed(failure.description);
    } catch (const std::exception& error) {
        outcome = UpdateOutcome::failed(QString::fromLocal8Bit(error.what()));
    }
    // A failure is worth a line wherever the check ran from (the daily timer's journal);
    // anything else is debug output.
    const QString line = QStringLiteral("update outcome: ") + outcome.description();
    if (outcome.kind == UpdateOutcome::Kind::Failed)
        qCWarning(lcUpdater).noquote() << line;
    else
        qCDebug(lcUpdater).noquote() << line;
    return outcome;
}

UpdateOutcome Updater::update() const {
    QNetworkAccessManager network; // no disk cache, its own cookie jar

    QNetworkRequest manifestRequest(manifestURL);
    manifestRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::AlwaysNetwork);
    manifestRequest.setRawHeader("Cache-Control", "no-cache");
    QByteArray manifestBody;
    const Download::Result manifestResponse = Download::get(
        network, manifestRequest,
        {QStringLiteral("manifest"), limits.manifestMaxBytes, false,
         [this](qint64) { return limits.manifestTimeLimitMs; }, limits.manifestIdleTimeoutMs},
        [&](const QByteArray& piece) {
            manifestBody += piece;
            return std::optional<QString>();
        });
    if (manifestResponse.httpStatus && *manifestResponse.httpStatus != 200)
        throw UpdateFailure{QStringLiteral("manifest HTTP %1").arg(*manifestResponse.httpStatus)};

    QString decodeError;
    const auto manifest = UpdateManifest::decode(manifestBody, &decodeError);
    if (!manifest) throw UpdateFailure{decodeError};

    const auto release = Semver::parse(manifest->version);
    if (!release) return UpdateOutcome::upToDate();
    const auto installed = Semver::parse(version(appPath()).value_or(QStringLiteral("0.0.0")));
    if (!installed) return UpdateOutcome::upToDate();
    if (!Semver::isOlder(*installed, *release)) return UpdateOutcome::upToDate();

    // Private to this user: the download is unpacked and checked here before it is trusted.
    // The name is new, so mkdir fails rather than adopt a directory someone else prepared.
    const QString workPath = QDir::tempPath() + QStringLiteral("/sorbak-update-") + newUuid();
    if (::mkdir(QFile::encodeName(workPath).constData(), 0700) != 0)
        throw UpdateFailure{
            QStringLiteral("cannot create %1: %2").arg(workPath, systemError(errno))};
    const WorkDirectory work{workPath};

    // Streamed to disk under a cap: the manifest's "size", else the announced length, else a
    // default; the time allowed grows with the cap. The status is not examined: a wrong body
    // fails the digest check.
    const QString archivePath = work.path + QStringLiteral("/update.zip");
    ArchiveFile archiveFile(archivePath);
    Download::get(network, QNetworkRequest(manifest->url),
                  {QStringLiteral("archive"),
                   manifest->size.value_or(limits.archiveDefaultMaxBytes), !manifest->size,
                   [this](qint64 cap) {
                       return std::max(limits.archiveMinTimeLimitMs,
                                       cap * 1000 /
                                           std::max<qint64>(limits.archiveBytesPerSecond, 1));
                   },
                   limits.archiveIdleTimeoutMs},
                  [&](const QByteArray& piece) { return archiveFile.write(piece); });
    archiveFile.close();

    const auto digest = Sha256::hexOfFile(archivePath);
    if (!digest) throw UpdateFailure{QStringLiteral("archive: cannot read %1").arg(archivePath)};
    if (*digest != manifest->sha256.toLower())
        throw UpdateFailure{QStringLiteral("sha256 mismatch")};

    ArchiveExtractor::extract(archivePath, work.path, limits.unpack);

    const QString newBundle = work.path + u'/' + QFileInfo(appPath()).fileName();
    const QFileInfo newBundleInfo(newBundle);
    if (!newBundleInfo.isDir() || newBundleInfo.isSymLink() ||
        BundleInfo::identifier(newBundle) != QStringView(BundleInfo::kIdentifier))
        throw UpdateFailure{QStringLiteral("wrong bundle id")};
    if (version(newBundle) != manifest->version)
        throw UpdateFailure{QStringLiteral("version mismatch")};

    verifySignature(newBundle);
    swap(newBundle, manifest->version);

    if (touchesSystem) {
        registerBundle();
        announceInstall();
    }
    return UpdateOutcome::updated(manifest->version);
}

std::optional<QString> Updater::version(const QString& bundleDir) {
    return BundleInfo::version(bundleDir);
}

void Updater::verifySignature(const QString& bundleDir) const {
    BundleSignature::verify(bundleDir, teamID);
}

void Updater::checkProgram(const QString& bundleDir, const QString& version) const {
    const QString relative = QStringLiteral("bin/sorbak");
    const QString expected = QStringLiteral("Sorbak ") + version;
    QProcess process;
    process.setWorkingDirectory(bundleDir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(bundleDir + u'/' + relative, {QStringLiteral("--version")});
    if (!process.waitForStarted()) {
        // QProcess words this as "execve: Permission denied" and the like.
        throw UpdateFailure{QStringLiteral("new program: %1 does not start: %2")
                                .arg(relative, process.errorString())};
    }
    if (!process.waitForFinished(limits.programTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        throw UpdateFailure{QStringLiteral("new program: %1 --version gave no answer within %2 s")
                                .arg(relative, Download::seconds(limits.programTimeoutMs))};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UpdateFailure{
            QStringLiteral("new program: %1 --version %2")
                .arg(relative, process.exitStatus() != QProcess::NormalExit
                                   ? QStringLiteral("crashed")
                                   : QStringLiteral("exited %1").arg(process.exitCode()))};
    const QString answer = QString::fromUtf8(process.readAllStandardOutput().left(200)).trimmed();
    if (answer != expected)
        throw UpdateFailure{QStringLiteral("new program: %1 --version answered \"%2\", not \"%3\"")
                                .arg(relative, answer, expected)};
}

void Updater::swap(const QString& newBundleDir, const QString& version) const {
    const QString dest = appPath();
    const QString parent = QFileInfo(dest).absolutePath();
    // A first install may find ~/.local/opt missing.
    if (!QDir().mkpath(parent)) throw UpdateFailure{QStringLiteral("cannot create %1").arg(parent)};

    // Staged on the installed bundle's own file system: the program is tried where it will
    // run (a temporary directory may forbid running programs), and the swap is two renames.
    const QString staged = parent + QStringLiteral("/.Sorbak-new-") + newUuid();
    moveItem(newBundleDir, staged);
    try {
        checkProgram(staged, version);
    } catch (...) {
        removeTree(staged);
        throw;
    }

    const QString backup = parent + QStringLiteral("/.Sorbak-old-") + newUuid();
    const bool hadOld = somethingAt(dest);
    try {
        if (hadOld) moveItem(dest, backup);
    } catch (...) {
        removeTree(staged);
        throw;
    }
    try {
        moveItem(staged, dest);
    } catch (...) {
        removeTree(staged);
        if (hadOld) {
            try {
                moveItem(backup, dest);
            } catch (const UpdateFailure&) {
                // The failure that matters is the one being reported.
            }
        }
        throw;
    }
    if (hadOld) removeTree(backup);
}

void Updater::moveItem(const QString& from, const QString& to) const {
    const fs::path source(QFile::encodeName(from).toStdString());
    const fs::path target(QFile::encodeName(to).toStdString());
    std::error_code error;
    fs::rename(source, target, error);
    if (!error) return;
    if (error != std::errc::cross_device_link) {
        throw UpdateFailure{QStringLiteral("cannot move %1 to %2: %3")
                                .arg(from, to, QString::fromStdString(error.message()))};
    }
    // The temporary directory often lives on another file system. Copy beside the target
    // first, so that the target itself only ever appears complete, by one rename.
    const QString staging =
        QFileInfo(to).absolutePath() + QStringLiteral("/.Sorbak-new-") + newUuid();
    try {
        TreeCopy::copy(from, staging);
    } catch (...) {
        removeTree(staging);
        throw;
    }
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(to).constData()) != 0) {
        const int renameError = errno;
        removeTree(staging);
        throw UpdateFailure{
            QStringLiteral("cannot move %1 to %2: %3").arg(staging, to, systemError(renameError))};
    }
    removeTree(from);
}

void Updater::registerBundle() const {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    DesktopRegistration::relink(appPath(), dataHome, configHome);
    const QList<std::pair<QString, QStringList>> tools = {
        {QStringLiteral("update-desktop-database"), {dataHome + QStringLiteral("/applications")}},
        {QStringLiteral("update-mime-database"), {dataHome + QStringLiteral("/mime")}},
    };
    for (const auto& [tool, arguments] : tools) {
        try {
            runTool(tool, arguments);
        } catch (const UpdateFailure& failure) {
            // A stale desktop cache only delays the menu's refresh; the update stands.
            qCDebug(lcUpdater).noquote() << failure.description;
        }
    }
}

void Updater::announceInstall() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return; // nobody runs a copy that could listen
    bus.send(QDBusMessage::createSignal(QLatin1String(dbusPath), QLatin1String(dbusInterface),
                                        QLatin1String(dbusSignal)));
    // Sending only queues the signal; "--update-check" exits right after the run. A round
    // trip to the bus daemon returns after the queued signal has been written out.
    bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

void Updater::runTool(const QString& program, const QStringList& arguments) {
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) throw UpdateFailure{program + QStringLiteral(": not found")};
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForStarted())
        throw UpdateFailure{path + QStringLiteral(": ") + process.errorString()};
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        throw UpdateFailure{path + QStringLiteral(" timed out")};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        throw UpdateFailure{path + QStringLiteral(" crashed")};
    if (process.exitCode() != 0)
        throw UpdateFailure{path + QStringLiteral(" exited ") +
                            QString::number(process.exitCode())};
}

QString Updater::appPath() const {
    return QDir::cleanPath(appURL.toLocalFile());
}
