#include "Entry.h"

#include "AppBus.h"
#include "AppDelegate.h"
#include "AppLog.h"
#include "BundleFiles.h"
#include "EntryArguments.h"
#include "Telemetry.h"
#include "Updater.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QIcon>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Runs from a timer without any display: a core application is enough, and the outcome,
// which the updater logs itself, never changes the exit status.
int runUpdateCheck(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Updater updater = Updater::live();
    QFutureWatcher<UpdateOutcome> watcher;
    QObject::connect(&watcher, &QFutureWatcher<UpdateOutcome>::finished, &app, [&] {
        // The new bundle names its programs without a directory; point its desktop files
        // at the place it was installed to.
        if (watcher.result().kind == UpdateOutcome::Kind::Updated)
            BundleFiles::localize(updater.appURL.toLocalFile());
        QCoreApplication::exit(0);
    });
    watcher.setFuture(updater.run());
    app.exec();
    return 0;
}

} // namespace

bool Entry::loadQtTranslation(QCoreApplication& app) {
    // Qt's own texts (file dialog, message box buttons, context menus) in Turkish.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

int Entry::main(int argc, char** argv, const DocumentContentFactory& makeContent,
                const std::function<void()>& warmUp) {
    const EntryArguments early =
        EntryArguments::parse(argumentsOf(argc, argv), QDir::currentPath());
    if (early.updateCheck) return runUpdateCheck(argc, argv);
    if (early.help) {
        std::fputs("usage: sorbak [FILE…]\n       sorbak --update-check\n", stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("sorbak"));
    // The desktop entry id without ".desktop": Wayland compositors match windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.wrenfold.sorbak"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sorbak/sorbak.svg")));
    if (!loadQtTranslation(app)) qCWarning(lcApp, "Qt's Turkish translation is not installed");
    // Qt took its own options out of argv.
    const EntryArguments arguments =
        EntryArguments::parse(argumentsOf(argc, argv), QDir::currentPath());

    const AppBus::Claim claim = AppBus::claim();
    if (claim == AppBus::Claim::taken) {
        if (AppBus::handOff(arguments.files)) return 0;
        // The running copy does not answer: better a second copy than nothing at all.
    }
    AppBusService service;
    if (claim == AppBus::Claim::owned) service.exportObject();

    const Updater updater = Updater::live();
    AppDelegate::Options options;
    options.makeContent = makeContent;
    options.warmUp = warmUp;
    options.settingsFile = Telemetry::standardSettingsFile();
    options.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    options.appDir = updater.appURL.toLocalFile();
    options.programDir = QCoreApplication::applicationDirPath();
    options.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    AppDelegate delegate(options);

    // Queued: the caller gets its answer before an alert or the dialog can hold this copy up.
    QObject::connect(&service, &AppBusService::openRequested, &delegate, &AppDelegate::openAll,
                     Qt::QueuedConnection);
    QObject::connect(&service, &AppBusService::openDialogRequested, &delegate,
                     &AppDelegate::openDocument, Qt::QueuedConnection);
    QObject::connect(&service, &AppBusService::updateInstalled, &delegate,
                     &AppDelegate::updateInstalled);

    QObject::connect(&service, &AppBusService::activateRequested, &delegate,
                     &AppDelegate::activate, Qt::QueuedConnection);

    delegate.willFinishLaunching();
    delegate.openAll(arguments.files);
    if (arguments.dbusActivated && claim == AppBus::Claim::owned) {
        // Started by the bus for the desktop's Activate or Open call, which arrives next: that
        // call says what to show, and only then is the launch finished. Without it, this is
        // an ordinary launch without files.
        auto* pending = new QTimer(&app);
        pending->setSingleShot(true);
        auto finish = [pending, &delegate] {
            if (!pending->isActive()) return;
            pending->stop();
            delegate.didFinishLaunching(true);
        };
        QObject::connect(&service, &AppBusService::openRequested, pending, finish,
                         Qt::QueuedConnection);
        QObject::connect(&service, &AppBusService::activateRequested, pending, finish,
                         Qt::QueuedConnection);
        QObject::connect(pending, &QTimer::timeout, &delegate,
                         [&delegate] { delegate.didFinishLaunching(false); });
        pending->start(10000);
    } else {
        delegate.didFinishLaunching(!arguments.files.isEmpty());
    }
    return app.exec();
}
