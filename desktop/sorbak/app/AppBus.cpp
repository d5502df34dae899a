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

QVariantMap platformData() {
    QVariantMap data;
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString x11 = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!wayland.isEmpty()) data.insert(QStringLiteral("activation-token"), wayland);
    if (!x11.isEmpty()) data.insert(QStringLiteral("desktop-startup-id"), x11);
    return data;
}

bool handOff(const QList<QByteArray>& absolutePaths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage standard = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath),
        QStringLiteral("org.freedesktop.Application"),
        absolutePaths.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!absolutePaths.isEmpty()) {
        // Percent-encoded, so that any byte of a file name survives the UTF-8 of D-Bus.
        QStringList uris;
        for (const QByteArray& path : absolutePaths)
            uris.append(FilePath::toUrl(path).toString(QUrl::FullyEncoded));
        standard << uris;
    }
    standard << platformData();
    // The running copy answers before it opens anything; a copy that hangs must not keep
    // this launch waiting for the default 25 seconds.
    const QDBusMessage answer = bus.call(standard, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ReplyMessage) return true;
    if (answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") &&
        answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return false;

    // A running copy of an earlier version.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath), QLatin1String(interfaceName),
        absolutePaths.isEmpty() ? QStringLiteral("ShowOpenDialog") : QStringLiteral("Open"));
    if (!absolutePaths.isEmpty()) {
        QStringList paths;
        for (const QByteArray& path : absolutePaths)
            paths.append(busPath(path));
        call << paths;
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace AppBus

AppBusService::AppBusService(QObject* parent) : QObject(parent) {
    new FreedesktopApplicationAdaptor(this);
}

bool AppBusService::exportObject() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const bool exported = bus.registerObject(QLatin1String(AppBus::objectPath), this,
                                             QDBusConnection::ExportScriptableSlots |
                                                 QDBusConnection::ExportAdaptors);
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

QList<QByteArray> AppBusService::acceptedUris(const QStringList& uris) {
    QStringList fileUris;
    for (const QString& uri : uris)
        if (uri.startsWith(QLatin1String("file:"))) fileUris.append(uri);
    return acceptedPaths(fileUris);
}

void AppBusService::useActivationToken(const QVariantMap& platformData) {
    // Qt's Wayland plugin hands this token to the compositor with the next window activation,
    // which is what lets a window come to the front there; X11 window managers read the
    // startup id the same way.
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    const QString startupId = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    if (!startupId.isEmpty()) qputenv("DESKTOP_STARTUP_ID", startupId.toUtf8());
}

void AppBusService::activate(const QVariantMap& platformData) {
    if (!callerIsThisUser()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is another user"));
        return;
    }
    useActivationToken(platformData);
    emit activateRequested();
}

void AppBusService::openUris(const QStringList& uris, const QVariantMap& platformData) {
    if (!callerIsThisUser()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is another user"));
        return;
    }
    useActivationToken(platformData);
    const QList<QByteArray> accepted = acceptedUris(uris);
    if (!accepted.isEmpty()) emit openRequested(accepted);
}

void AppBusService::activateAction(const QString& name) {
    // The desktop entry declares no actions, so a desktop never asks for one.
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("no action named %1").arg(name));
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

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(AppBusService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

void FreedesktopApplicationAdaptor::Activate(const QVariantMap& platform_data) {
    service_->activate(platform_data);
}

void FreedesktopApplicationAdaptor::Open(const QStringList& uris,
                                         const QVariantMap& platform_data) {
    service_->openUris(uris, platform_data);
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString& action_name,
                                                   const QVariantList&, const QVariantMap&) {
    service_->activateAction(action_name);
}
