#pragma once

#include "DocumentContent.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DocumentWindow;
class QSystemTrayIcon;
class StatusMenu;
class Telemetry;
class UsageTracker;

// The application: one window per document, the tray icon and its menu, usage reporting,
// the one-time desktop registrations and the relaunch after an update. Everything here runs
// on the UI thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        DocumentContentFactory makeContent; // the document view of a new window
        std::function<void()> warmUp;       // exercises rendering once; may be empty
        QString settingsFile;               // QSettings("wrenfold", "sorbak")'s file
        bool trayAvailable = false;         // whether the desktop shows tray icons
        bool telemetry = true;              // set up usage telemetry
        QString appDir;                     // the installed bundle (the updater's appURL)
        QString programDir;                 // where this program runs from (its bin/)
        QString configHome;                 // the user's XDG configuration directory
        QString relaunchProgram;            // what a relaunch starts (appDir/bin/sorbak)
        // Shows the unreadable-file alert (the file's path for people, and the sentence that
        // says why); the default is a modal message box.
        std::function<void(const QString& path, const QString& message)> alert;
        // Asks the user for files; the default is the file dialog filtered to Markdown.
        std::function<QStringList()> chooseFiles;
        // Ends the application; the default quits the event loop.
        std::function<void()> quit;
    };

    static constexpr const char* geometryKey = "SorbakDocument";

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Before files are opened: telemetry and the usage tracker.
    void willFinishLaunching();
    // After the files of the launch: tray, warm-up, registrations, first screen, heartbeats.
    // `launchedWithFiles` tells whether the command line named any file.
    void didFinishLaunching(bool launchedWithFiles);

    // Shows one document, in its existing window when it is open already. The path is the
    // file's bytes as the system names it (a name need not be UTF-8); a QString is UTF-8.
    void open(const QByteArray& path);
    void open(const QString& path);
    void openAll(const QList<QByteArray>& paths);
    void openAll(const QStringList& paths);
    // The open dialog; each chosen file is opened.
    void openDocument();
    // What the desktop's Activate asks for: the window last used to the front, or the open
    // dialog when no window is open.
    void activate();

    // The updater installed a release: relaunch now, or once the last window has closed.
    void updateInstalled();
    // Ends this copy in favour of a newly started one.
    void relaunch();
    void quit();

    // The key of a path in the window table: absolute, with "." and ".." resolved; symbolic
    // links stay as they are, so two links to one file give two windows.
    static QByteArray standardizedPath(const QByteArray& path);

    DocumentWindow* window(const QByteArray& path) const;
    DocumentWindow* window(const QString& path) const;
    int windowCount() const { return int(windows_.size()); }
    bool relaunchWhenIdle() const { return relaunchWhenIdle_; }
    bool anyWindowOnScreen() const;
    UsageTracker* usage() const { return usage_.get(); }
    Telemetry* telemetry() const { return telemetry_.get(); }
    StatusMenu* statusMenu() const { return statusMenu_; }

private:
    DocumentWindow* makeWindow(const QByteArray& key);
    QRect placement(QSize size) const;
    void saveGeometry(DocumentWindow* window);
    void windowActivated();
    void windowClosed(DocumentWindow* window);
    void forget(DocumentWindow* window);
    // An update waits for the last window to go.
    void relaunchIfIdle();
    void createTrayIcon();
    void setUpOnce();
    void quitIfIdleWithoutTray();

    Options options_;
    std::unique_ptr<Telemetry> telemetry_;
    std::unique_ptr<UsageTracker> usage_;
    QPointer<QSystemTrayIcon> tray_;
    StatusMenu* statusMenu_ = nullptr;
    // In the order the windows were made: placement cascades from the first visible one.
    std::vector<std::pair<QByteArray, QPointer<DocumentWindow>>> windows_;
    bool relaunchWhenIdle_ = false;
    bool quitting_ = false;
    bool choosing_ = false;
};
