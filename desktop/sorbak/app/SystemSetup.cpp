#include "SystemSetup.h"

#include "AppLog.h"
#include "BundleFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

SystemSetup::SystemSetup(QString settingsFile, QString executable, QString configHome,
                         bool loginItemAllowed, QObject* parent)
    : QObject(parent), settingsFile_(std::move(settingsFile)), executable_(std::move(executable)),
      configHome_(std::move(configHome)), loginItemAllowed_(loginItemAllowed) {}

bool SystemSetup::runsFromInstalledLocation(const QString& programDir, const QString& appDir) {
    const QFileInfo program(programDir);
    if (program.fileName() != u"bin") return false;
    const QString bundleRoot = QFileInfo(program.absolutePath()).canonicalFilePath();
    const QString installed = QFileInfo(appDir).canonicalFilePath();
    return !bundleRoot.isEmpty() && bundleRoot == installed;
}

QString SystemSetup::quoteExecArgument(const QString& argument) {
    return BundleFiles::quoteExecArgument(argument);
}

QByteArray SystemSetup::autostartEntry(const QString& executable) {
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Sorbak\n"
                                         "Comment=Markdown görüntüleyici\n"
                                         "Exec=%1\n"
                                         "Icon=sorbak\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoteExecArgument(executable));
    return entry.toUtf8();
}

namespace {

// A mimeapps.list with each list entry that is exactly `from` replaced by `to` (once per list);
// every other byte as it was.
QByteArray renamedInAssociations(const QByteArray& text, const QByteArray& from,
                                 const QByteArray& to) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || line.startsWith('[') || line.startsWith('#')) continue;
        QList<QByteArray> ids = line.mid(equals + 1).split(';');
        bool changed = false;
        for (QByteArray& id : ids) {
            if (id.trimmed() != from) continue;
            id = ids.contains(to) ? QByteArray() : to;
            changed = true;
        }
        if (!changed) continue;
        ids.removeIf([](const QByteArray& id) { return id.isEmpty(); });
        QByteArray value = ids.join(';');
        if (line.endsWith(';')) value += ';';
        line = line.left(equals + 1) + value;
    }
    return lines.join('\n');
}

} // namespace

void SystemSetup::migrateDesktopIdOnce(const QString& settingsFile, const QString& configHome) {
    QSettings settings(settingsFile, QSettings::NativeFormat);
    if (settings.value(migratedIdKey).toString() == u"true") return;

    QFile mimeapps(configHome + QStringLiteral("/mimeapps.list"));
    if (mimeapps.open(QIODevice::ReadOnly)) {
        const QByteArray before = mimeapps.readAll();
        mimeapps.close();
        const QByteArray after = renamedInAssociations(before, oldDesktopId, desktopId);
        QSaveFile out(mimeapps.fileName());
        if (after != before && (!out.open(QIODevice::WriteOnly) || out.write(after) < 0 ||
                                !out.commit())) {
            qCCritical(lcApp, "desktop id: cannot rewrite %s", qUtf8Printable(mimeapps.fileName()));
            return; // tried again at the next start
        }
    }

    // Only a login item of ours moves; a file of the same name the user wrote stays.
    const QString autostart = configHome + QStringLiteral("/autostart/");
    QFile oldItem(autostart + QLatin1String(oldDesktopId));
    if (oldItem.open(QIODevice::ReadOnly)) {
        const QByteArray entry = oldItem.readAll();
        oldItem.close();
        if (entry.contains("\nName=Sorbak\n") && entry.contains("\nExec=")) {
            const QString newItem = autostart + QLatin1String(desktopId);
            if (QFile::exists(newItem))
                oldItem.remove();
            else
                oldItem.rename(newItem);
        }
    }
    settings.setValue(migratedIdKey, true);
    settings.sync();
}

bool SystemSetup::flag(const char* key) const {
    const QVariant value = QSettings(settingsFile_, QSettings::NativeFormat).value(key);
    // Written in this run it is a bool; read back from the file it is the text "true".
    return value.toString() == u"true";
}

void SystemSetup::setFlag(const char* key) {
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    settings.setValue(key, true);
    settings.sync();
}

void SystemSetup::setUpOnce() {
    const bool claim = !flag(claimedKey);
    const bool login = loginItemAllowed_ && !flag(loginItemKey);
    pending_ = int(claim) + int(login);
    if (pending_ == 0) {
        emit finished();
        return;
    }
    if (claim) claimMarkdown();
    if (login) registerLoginItem();
}

void SystemSetup::partDone() {
    if (--pending_ == 0) emit finished();
}

void SystemSetup::claimMarkdown() {
    // PATH decides which xdg-mime runs, as it does for the user's own shell.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) {
        qCCritical(lcApp, "default handler: %s", "xdg-mime: not found");
        partDone();
        return;
    }
    auto* process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus) {
        if (process->exitStatus() == QProcess::NormalExit && code == 0) {
            setFlag(claimedKey);
        } else {
            const QString detail =
                QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            const QString error = QStringLiteral("xdg-mime exited %1").arg(code) +
                                  (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
            qCCritical(lcApp, "default handler: %s", qUtf8Printable(error));
        }
        process->deleteLater();
        partDone();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        qCCritical(lcApp, "default handler: %s", qUtf8Printable(process->errorString()));
        process->deleteLater();
        partDone();
    });
    process->start(tool, {QStringLiteral("default"), QLatin1String(desktopId),
                          QStringLiteral("text/markdown")});
}

void SystemSetup::registerLoginItem() {
    const QString dir = configHome_ + QStringLiteral("/autostart");
    QSaveFile file(dir + u'/' + QLatin1String(desktopId));
    QString error;
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("cannot create %1").arg(dir);
    } else if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        file.write(autostartEntry(executable_));
        if (!file.commit()) error = file.errorString();
    }
    if (error.isEmpty())
        setFlag(loginItemKey);
    else
        qCCritical(lcApp, "login item: %s", qUtf8Printable(error));
    partDone();
}
