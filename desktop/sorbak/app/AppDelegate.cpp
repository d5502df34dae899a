/*
 * Drives the application around a table of document windows keyed by standardized path. A launch
 * calls willFinishLaunching to create telemetry and the usage tracker, opens its files, then calls
 * didFinishLaunching for the tray, registrations and first screen. open reuses or makes the window
 * for a key, reads the file and shows it, or drops the window and alerts. Window signals route
 * back here, and each path that removes a window then checks whether to relaunch for a pending
 * update or, without a tray, to quit; quitting_ silences both checks once shutdown has begun.
 */
#include "AppDelegate.h"

#include "AppBus.h"
#include "AppLog.h"
#include "BundleFiles.h"
#include "DocumentWindow.h"
#include "FilePath.h"
#include "StatusMenu.h"
#include "SystemSetup.h"
#include "Telemetry.h"
#include "UsageTracker.h"
#include "WidgetAppearance.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace {

// Blocks in a modal dialog; a cancelled dialog gives an empty list, which openAll turns into no
// work.
QStringList chooseMarkdownFiles() {
    return QFileDialog::getOpenFileNames(
        nullptr, QStringLiteral("Markdown Aç"), QString(),
        QStringLiteral("Markdown (*.md *.markdown *.mdown *.mkd *.mkdn)"));
}

void showUnreadableAlert(const QString& path, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sorbak"), message, QMessageBox::Ok);
    box.setInformativeText(path);
    box.exec();
}

} // namespace

// Each callback left empty in Options gets its default here; one the caller set is kept.
AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.alert) options_.alert = showUnreadableAlert;
    if (!options_.chooseFiles) options_.chooseFiles = chooseMarkdownFiles;
    if (!options_.quit) {
        options_.quit = [] {
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        };
    }
    if (options_.relaunchProgram.isEmpty())
        options_.relaunchProgram = options_.appDir + QStringLiteral("/bin/sorbak");
    // Qt would also count dialogs and alerts as last windows (a file dialog closing before
    // the chosen file's window exists would end the application): the delegate decides.
    QApplication::setQuitOnLastWindowClosed(false);
    // Windows, menus and dialogs in the documents' appearance, with readable text.
    WidgetAppearance::follow();
}

// quitting_ is set first so relaunchIfIdle and quitIfIdleWithoutTray do nothing during teardown; a
// QPointer whose window is already gone yields null, and deleting null does nothing.
AppDelegate::~AppDelegate() {
    quitting_ = true;
    for (auto& [key, window] : windows_)
        delete window.data();
    delete tray_.data();
    delete statusMenu_;
}

// A relative path is made absolute against the process's current directory: run from /home/u,
// "a.md" keys as "/home/u/a.md", so both spellings share one window.
QByteArray AppDelegate::standardizedPath(const QByteArray& path) {
    return FilePath::absolute(path, FilePath::currentDirectory());
}

DocumentWindow* AppDelegate::window(const QString& path) const {
    return window(QFile::encodeName(path));
}

// A linear search; the argument is standardized again, so raw and already standardized paths both
// match, and a window deleted elsewhere comes back as a null QPointer.
DocumentWindow* AppDelegate::window(const QByteArray& path) const {
    const QByteArray key = standardizedPath(path);
    for (const auto& [k, window] : windows_) {
        if (k == key) return window;
    }
    return nullptr;
}

bool AppDelegate::anyWindowOnScreen() const {
    for (const auto& [key, window] : windows_) {
        if (window && window->isOnScreen()) return true;
    }
    return false;
}

// With telemetry off, telemetry_ and usage_ both stay null, and every later use of usage_ checks
// for that.
void AppDelegate::willFinishLaunching() {
    if (!options_.telemetry) return;
    telemetry_ = std::make_unique<Telemetry>(TelemetryApp::fromBuildSettings(),
                                             options_.settingsFile, Telemetry::runsAsRelease());
    usage_ = std::make_unique<UsageTracker>(
        *telemetry_, QStringLiteral("/menu"), QStringLiteral("Menü"),
        [this] { return anyWindowOnScreen(); }, &UsageTracker::primaryScreenSize);
}

void AppDelegate::didFinishLaunching(bool launchedWithFiles) {
    if (options_.trayAvailable) createTrayIcon();
    if (options_.warmUp) options_.warmUp();
    SystemSetup::migrateDesktopIdOnce(options_.settingsFile, options_.configHome);
    if (SystemSetup::runsFromInstalledLocation(options_.programDir, options_.appDir)) {
        // Installs made before the desktop got copies of its own link into the bundle, whose
        // files name the programs without a directory.
        BundleFiles::writeCopies(
            options_.appDir, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
            options_.configHome, BundleFiles::Replace::OnlyLinksIntoBundle);
        setUpOnce();
    }
    if (windows_.empty() && usage_) usage_->show(QStringLiteral("/menu"), QStringLiteral("Menü"));
    if (usage_) usage_->start();
    if (!options_.trayAvailable) {
        // Without a tray nothing would be left on screen: ask for a file instead.
        if (!launchedWithFiles)
            openDocument();
        else
            quitIfIdleWithoutTray();
    }
}

// The status menu receives telemetry_ and usage_ even when they are null; statusMenu_ is a raw
// pointer deleted in the destructor, while tray_ is a QPointer.
void AppDelegate::createTrayIcon() {
    statusMenu_ = new StatusMenu(telemetry_.get(), usage_.get());
    connect(statusMenu_, &StatusMenu::openRequested, this, &AppDelegate::openDocument);
    connect(statusMenu_, &StatusMenu::quitRequested, this, &AppDelegate::quit);
    tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/sorbak/sorbak.svg")));
    tray_->setToolTip(QStringLiteral("Sorbak"));
    tray_->setContextMenu(statusMenu_->menu());
    // A left click opens the same menu, as the menu bar's item does.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) statusMenu_->menu()->popup(QCursor::pos());
    });
    tray_->show();
}

void AppDelegate::setUpOnce() {
    auto* setup =
        new SystemSetup(options_.settingsFile, options_.appDir + QStringLiteral("/bin/sorbak"),
                        options_.configHome, options_.trayAvailable, this);
    connect(setup, &SystemSetup::finished, setup, &QObject::deleteLater);
    setup->setUpOnce();
}

void AppDelegate::openAll(const QStringList& paths) {
    for (const QString& path : paths)
        open(path);
}

void AppDelegate::openAll(const QList<QByteArray>& paths) {
    for (const QByteArray& path : paths)
        open(path);
}

void AppDelegate::open(const QString& path) {
    open(QFile::encodeName(path));
}

// The window is looked up or made before reading, so a failed read also tears down a window that
// already showed this path.
void AppDelegate::open(const QByteArray& path) {
    const QByteArray key = standardizedPath(path);
    DocumentWindow* window = this->window(key);
    if (!window) window = makeWindow(key);

    FilePath::ReadError error = FilePath::ReadError::other;
    const std::optional<QByteArray> data = FilePath::read(key, error);
    if (!data) {
        // The same Turkish sentence on the terminal as in the alert, never the system's text.
        qCCritical(lcApp, "%s", qUtf8Printable(FilePath::message(FilePath::display(key), error)));
        window->hide();
        forget(window);
        // The alert's subject is the full display path and its sentence names only the file name,
        // whereas the log line above names the full path.
        options_.alert(FilePath::display(key), FilePath::message(FilePath::fileName(key), error));
        // A failed open may have removed the last window, so the pending-update and no-tray checks
        // run just as after a close.
        relaunchIfIdle();
        quitIfIdleWithoutTray();
        return;
    }

    window->content().show(*data, FilePath::toUrl(key));
    if (usage_) usage_->show(QStringLiteral("/viewer"), QStringLiteral("Görüntüleyici"));
    // Restored from minimized first; show, raise and activateWindow then bring it forward whether
    // it was new or already open.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

DocumentWindow* AppDelegate::makeWindow(const QByteArray& key) {
    auto* window = new DocumentWindow(options_.makeContent());
    window->setWindowTitle(FilePath::fileName(key));
    window->setWindowFilePath(FilePath::display(key));
    // Its palette (background, menu bar, menus) follows the appearance: WidgetAppearance.
    window->setAutoFillBackground(true);

    // The menu bar is part of a Qt window: the sizes are those of the document area below it.
    const int menuHeight = window->menuBar()->sizeHint().height();
    // With a 24-pixel menu bar, for example, the minimum becomes 360 by 264, keeping the document
    // area at least 360 by 240.
    window->setMinimumSize(360, 240 + menuHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> available =
        screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    const QSize content = WindowPlacement::contentSize(available);
    window->setGeometry(placement(QSize(content.width(), content.height() + menuHeight)));

    connect(window, &DocumentWindow::geometryChanged, this, &AppDelegate::saveGeometry);
    connect(window, &DocumentWindow::activated, this, &AppDelegate::windowActivated);
    connect(window, &DocumentWindow::closed, this, &AppDelegate::windowClosed);
    connect(window, &DocumentWindow::openRequested, this, &AppDelegate::openDocument);
    connect(window, &DocumentWindow::quitRequested, this, &AppDelegate::quit);
    windows_.emplace_back(key, window);
    return window;
}

// Gathers what WindowPlacement::place needs: the first visible window in creation order, any valid
// saved geometry, the primary screen's available area (0,0 1280 by 900 without one) and each
// screen's available area.
QRect AppDelegate::placement(QSize size) const {
    WindowPlacement::Inputs inputs;
    inputs.size = size;
    for (const auto& [key, window] : windows_) {
        if (window && window->isOnScreen()) {
            inputs.firstVisible = window->geometry();
            break;
        }
    }
    const QVariant saved =
        QSettings(options_.settingsFile, QSettings::NativeFormat).value(QLatin1String(geometryKey));
    if (saved.canConvert<QRect>() && saved.toRect().isValid()) inputs.saved = saved.toRect();
    const QScreen* primary = QGuiApplication::primaryScreen();
    inputs.available = primary ? primary->availableGeometry() : QRect(0, 0, 1280, 900);
    for (const QScreen* screen : QGuiApplication::screens())
        inputs.screens.append(screen->availableGeometry());
    return WindowPlacement::place(inputs);
}

void AppDelegate::saveGeometry(DocumentWindow* window) {
    // All windows share one saved place: the last one moved or resized sets where the next
    // first window appears.
    if (window->isMinimized() || window->isMaximized() || window->isFullScreen()) return;
    // Reached only for a normal window, so a maximized, minimized or full-screen geometry never
    // becomes the next window's place.
    QSettings(options_.settingsFile, QSettings::NativeFormat)
        .setValue(QLatin1String(geometryKey), window->geometry());
}

// Reports the viewer screen only when the tracker is on another path, so switching between
// document windows sends no repeated shows.
void AppDelegate::windowActivated() {
    if (usage_ && usage_->path() != u"/viewer")
        usage_->show(QStringLiteral("/viewer"), QStringLiteral("Görüntüleyici"));
}

// Removes each entry for this window, then defers deletion, because forget can run from the
// window's own closed signal and a direct delete would free the sender while it emits.
void AppDelegate::forget(DocumentWindow* window) {
    std::erase_if(windows_, [&](const auto& entry) { return entry.second == window; });
    window->deleteLater();
}

void AppDelegate::windowClosed(DocumentWindow* window) {
    forget(window);
    relaunchIfIdle();
    quitIfIdleWithoutTray();
}

void AppDelegate::relaunchIfIdle() {
    // An update waits while any window remains; the removal of the last one relaunches unless
    // shutdown has begun.
    if (!quitting_ && relaunchWhenIdle_ && windows_.empty()) relaunch();
}

void AppDelegate::activate() {
    // Walks from the newest entry, so the window made last comes forward, skipping null entries;
    // with none usable the open dialog appears instead.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        DocumentWindow* window = it->second;
        if (!window) continue;
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    openDocument();
}

void AppDelegate::openDocument() {
    // One dialog at a time: a second request (a launch, the tray) finds it already open.
    if (choosing_) return;
    // chooseFiles runs a modal dialog whose nested loop can deliver bus requests or tray clicks;
    // choosing_ makes them no-ops until it returns and keeps quitIfIdleWithoutTray from quitting
    // meanwhile.
    choosing_ = true;
    const QStringList chosen = options_.chooseFiles();
    choosing_ = false;
    openAll(chosen);
    // A cancelled choice, or one where every file failed to read, leaves no window; without a tray
    // that ends the application.
    quitIfIdleWithoutTray();
}

void AppDelegate::quitIfIdleWithoutTray() {
    if (!quitting_ && !options_.trayAvailable && windows_.empty() && !choosing_) quit();
}

void AppDelegate::updateInstalled() {
    if (!windows_.empty())
        relaunchWhenIdle_ = true;
    else
        relaunch();
}

void AppDelegate::relaunch() {
    // The name goes first, or the new copy would hand itself over to this one and exit.
    AppBus::release();
    QProcess process;
    process.setProgram(options_.relaunchProgram);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        qCCritical(lcApp, "relaunch failed: %s", qUtf8Printable(process.errorString()));
        // Still the running copy: take the name back so later launches find it.
        AppBus::claim();
        return;
    }
    quit();
}

void AppDelegate::quit() {
    // Set before the quit callback, so windows closing as the loop ends trigger neither a relaunch
    // nor a second quit.
    quitting_ = true;
    options_.quit();
}
