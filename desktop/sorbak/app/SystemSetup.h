#pragma once

#include <QObject>
#include <QString>

// The two registrations an installed copy makes once: the default handler for text/markdown
// (through xdg-mime) and a login item (an XDG autostart entry). Each is remembered in the
// settings after it succeeded and never attempted again; a failure is logged and retried at
// the next launch.
class SystemSetup : public QObject {
    Q_OBJECT
public:
    static constexpr const char* claimedKey = "claimedMarkdown";
    static constexpr const char* loginItemKey = "registeredLoginItem";
    static constexpr const char* migratedIdKey = "migratedDesktopId";
    // The desktop entry's id; the first versions shipped it as "sorbak.desktop".
    static constexpr const char* desktopId = "com.wrenfold.sorbak.desktop";
    static constexpr const char* oldDesktopId = "sorbak.desktop";

    // `executable` is the installed program the autostart entry starts; `configHome` the
    // user's XDG configuration directory. Without a tray the application would quit with its
    // last window, so a login item makes no sense: `loginItemAllowed` is false then.
    SystemSetup(QString settingsFile, QString executable, QString configHome, bool loginItemAllowed,
                QObject* parent = nullptr);

    // Starts what is still missing; returns at once. finished() follows when both are done.
    void setUpOnce();

    // Moves what earlier versions registered under the old desktop id to the current one, once:
    // the file-type claims in mimeapps.list and the login item. Any copy does it, since the
    // old id names no file any more once a newer version is installed.
    static void migrateDesktopIdOnce(const QString& settingsFile, const QString& configHome);

    // The bundle root of a program in `programDir` (its bin/ directory), compared with the
    // installed location: only that copy registers itself.
    static bool runsFromInstalledLocation(const QString& programDir, const QString& appDir);

    // The autostart entry for `executable`.
    static QByteArray autostartEntry(const QString& executable);

    // An Exec= argument: quoted and escaped as desktop entries require.
    static QString quoteExecArgument(const QString& argument);

signals:
    void finished();

private:
    void claimMarkdown();
    void registerLoginItem();
    void setFlag(const char* key);
    bool flag(const char* key) const;
    void partDone();

    const QString settingsFile_;
    const QString executable_;
    const QString configHome_;
    const bool loginItemAllowed_;
    int pending_ = 0;
};
