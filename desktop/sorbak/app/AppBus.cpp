#include "AppBus.h"

#include "AppLog.h"
#include "FilePath.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUrl>

#include <unistd.h>

namespace AppBus {

Claim claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Claim::noSessionBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QLatin1String(serviceName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return Claim::noSessionBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::owned
                                                                        : Claim::taken;
}

void release() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) bus.unregisterService(QLatin1String(serviceName));
}

QString busPath(const QByteArray& absolutePath) {
    const QString text = QString::fromUtf8(absolutePath);
    if (text.toUtf8() == absolutePath) return text;
    return FilePath::toUrl(absolutePath).toString(QUrl::FullyEncoded);
}

bool handOff(const QList<QByteArray>& absolutePaths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath), QLatin1String(interfaceName),
        absolutePaths.isEmpty() ? QStringLiteral("ShowOpenDialog") : QStringLiteral("Open"));
    if (!absolutePaths.isEmpty()) {
        QStringList paths;
        for (const QByteArray& path : absolutePaths)
            paths.append(busPath(path));
        call << paths;
    }
    // The running copy answers before it opens anything; a copy that hangs must not keep
    // this launch waiting for the default 25 seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace AppBus

AppBusService::AppBusService(QObject* parent) : QObject(parent) {}

bool AppBusService::exportObject() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const bool exported = bus.registerObject(QLatin1String(AppBus::objectPath), this,
                                             QDBusConnection::ExportScriptableSlots);
    // The updater may run in another process or as another copy of this program; its signal
    // carries no arguments, so any sender will do.
    bus.connect(QString(), QLatin1String(AppBus::objectPath), QLatin1String(AppBus::interfaceName),
                QStringLiteral("updated"), this, SLOT(onUpdated()));
    return exported;
}

QList<QByteArray> AppBusService::acceptedPaths(const QStringList& paths) {
    QList<QByteArray> accepted;
    for (const QString& path : paths) {
        QByteArray bytes;
        if (path.startsWith(u'/')) {
            bytes = path.toUtf8();
        } else if (path.startsWith(QLatin1String("file:"))) {
            // A name that is not UTF-8 comes as a file:// URI; one of another host is no
            // file of this machine.
            const QUrl url(path, QUrl::StrictMode);
            const QString host = url.host();
            if (!url.isValid() || !(host.isEmpty() || host == u"localhost")) continue;
            bytes = FilePath::fromUrl(url).value_or(QByteArray());
        }
        // Relative paths would be resolved against this process's directory, not the
        // caller's; other URLs and anything else are not files to open.
        if (!bytes.startsWith('/') || bytes.contains('\0')) continue;
        accepted.append(FilePath::clean(bytes));
    }
    return accepted;
}

bool AppBusService::callerIsThisUser() const {
    // Called directly (not over the bus), as the tests do: the caller is this process.
    if (!calledFromDBus()) return true;
    // A session bus normally admits only its user, but a bus configured more loosely must
    // not let another account open windows here.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    return uid.isValid() && uid.value() == ::getuid();
}

void AppBusService::Open(const QStringList& paths) {
    if (!callerIsThisUser()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is another user"));
        return;
    }
    const QList<QByteArray> accepted = acceptedPaths(paths);
    if (!accepted.isEmpty()) emit openRequested(accepted);
}

void AppBusService::ShowOpenDialog() {
    if (!callerIsThisUser()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is another user"));
        return;
    }
    emit openDialogRequested();
}

void AppBusService::onUpdated() {
    emit updateInstalled();
}
