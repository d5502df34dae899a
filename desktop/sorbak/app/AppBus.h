#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The running application on the session bus: it owns the name com.wrenfold.sorbak and
// serves /com/wrenfold/sorbak (interface com.wrenfold.sorbak), so that a second launch hands
// its files over instead of opening a second copy, and it hears the updater's "updated"
// signal there.
namespace AppBus {

inline constexpr char serviceName[] = "com.wrenfold.sorbak";
inline constexpr char objectPath[] = "/com/wrenfold/sorbak";
inline constexpr char interfaceName[] = "com.wrenfold.sorbak";

enum class Claim {
    owned,       // this process is the running copy now
    taken,       // another copy owns the name: hand the launch to it
    noSessionBus // no bus at all: every launch runs on its own
};

// Asks for the name without queueing; the answer is immediate.
Claim claim();
// Gives the name up, so that a copy started next becomes the running one.
void release();

// Hands a launch to the running copy through the desktop's standard interface
// (org.freedesktop.Application): Open(file URIs) when there are paths, else Activate(), each
// with this launch's activation token so that the running copy may raise its window. A running
// copy of an older version, which lacks that interface, gets Open(paths) or ShowOpenDialog()
// on our own interface instead. Paths must be absolute, since the running copy has another
// working directory. False when the call failed (the running copy then does not answer).
bool handOff(const QList<QByteArray>& absolutePaths);

// How one path travels in Open: itself when it is UTF-8, else its file:// URI.
QString busPath(const QByteArray& absolutePath);

// The platform data of org.freedesktop.Application calls: the activation token this launch
// was given by the desktop ("activation-token" on Wayland, "desktop-startup-id" on X11).
QVariantMap platformData();

} // namespace AppBus

// The object the running copy exports. Its methods only ever open files: Open takes absolute
// paths of the caller's user and nothing else, and both refuse callers of other users.
class AppBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.wrenfold.sorbak")
public:
    explicit AppBusService(QObject* parent = nullptr);

    // Exports this object on the session bus; false when there is no bus.
    bool exportObject();

    // The paths that Open accepts, as bytes: absolute local paths and file:// URIs of this
    // machine, cleaned of "." and ".." parts.
    static QList<QByteArray> acceptedPaths(const QStringList& paths);
    // The same for org.freedesktop.Application's Open, which takes URIs only.
    static QList<QByteArray> acceptedUris(const QStringList& uris);

    // org.freedesktop.Application, called through its adaptor (QtDBus gives this object the
    // call's context, so the caller is checked here as for our own interface).
    void activate(const QVariantMap& platformData);
    void openUris(const QStringList& uris, const QVariantMap& platformData);
    void activateAction(const QString& name);

public slots:
    Q_SCRIPTABLE void Open(const QStringList& paths);
    Q_SCRIPTABLE void ShowOpenDialog();

signals:
    void openRequested(const QList<QByteArray>& paths);
    void openDialogRequested();
    // Activate() of the desktop's interface: bring the application forward (a window, or the
    // open dialog when none is open).
    void activateRequested();
    // The updater has installed a release (its "updated" signal on our path).
    void updateInstalled();

private slots:
    void onUpdated();

private:
    bool callerIsThisUser() const;
    // Hands the caller's activation token to the windowing system for the next raise.
    static void useActivationToken(const QVariantMap& platformData);
};

// org.freedesktop.Application on the same object, so that the desktop can start Sorbak by
// D-Bus activation and hand it files, and a second launch can pass its activation token.
class FreedesktopApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FreedesktopApplicationAdaptor(AppBusService* service);

public slots:
    void Activate(const QVariantMap& platform_data);
    void Open(const QStringList& uris, const QVariantMap& platform_data);
    void ActivateAction(const QString& action_name, const QVariantList& parameter,
                        const QVariantMap& platform_data);

private:
    AppBusService* service_;
};
