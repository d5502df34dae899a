#include "AppBus.h"

#include "AppLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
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

QVariantMap platformData() {
    QVariantMap data;
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString x11 = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!wayland.isEmpty()) data.insert(QStringLiteral("activation-token"), wayland);
    if (!x11.isEmpty()) data.insert(QStringLiteral("desktop-startup-id"), x11);
    return data;
}

bool handOff(const QStringList& absolutePaths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage standard = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath),
        QStringLiteral("org.freedesktop.Application"),
        absolutePaths.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!absolutePaths.isEmpty()) {
        QStringList uris;
        // Percent-encoded, so that any byte of a file name survives the UTF-8 of D-Bus.
        for (const QString& path : absolutePaths)
            uris.append(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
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
    if (!absolutePaths.isEmpty()) call << absolutePaths;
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

QStringList AppBusService::acceptedPaths(const QStringList& paths) {
    QStringList accepted;
    for (const QString& path : paths) {
        // Relative paths would be resolved against this process's directory, not the
        // caller's; URLs and anything else are not files to open.
        if (!path.startsWith(u'/') || path.contains(QChar(0))) continue;
        accepted.append(QDir::cleanPath(path));
    }
    return accepted;
}

QStringList AppBusService::acceptedUris(const QStringList& uris) {
    QStringList paths;
    for (const QString& uri : uris) {
        QUrl url(uri, QUrl::StrictMode);
        // Remote files are not ours to fetch; a host other than this one is not a local file.
        if (!url.isValid() || !url.isLocalFile()) continue;
        if (url.host() == QLatin1String("localhost")) url.setHost(QString());
        if (!url.host().isEmpty()) continue;
        paths.append(url.toLocalFile());
    }
    return acceptedPaths(paths);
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
    const QStringList accepted = acceptedUris(uris);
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

void AppBusService::Open(const QStringList& paths) {
    if (!callerIsThisUser()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is another user"));
        return;
    }
    const QStringList accepted = acceptedPaths(paths);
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
