#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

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

// Hands a launch to the running copy: Open(paths) when there are paths, else
// ShowOpenDialog(). Paths must be absolute, since the running copy has another working
// directory. D-Bus strings are UTF-8: a path that is not goes as a percent-encoded file://
// URI. False when the call failed (the running copy then does not answer).
bool handOff(const QList<QByteArray>& absolutePaths);

// How one path travels in Open: itself when it is UTF-8, else its file:// URI.
QString busPath(const QByteArray& absolutePath);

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

public slots:
    Q_SCRIPTABLE void Open(const QStringList& paths);
    Q_SCRIPTABLE void ShowOpenDialog();

signals:
    void openRequested(const QList<QByteArray>& paths);
    void openDialogRequested();
    // The updater has installed a release (its "updated" signal on our path).
    void updateInstalled();

private slots:
    void onUpdated();

private:
    bool callerIsThisUser() const;
};
