#include "Entry.h"

#include "AppBus.h"
#include "AppDelegate.h"
#include "AppLog.h"
#include "EntryArguments.h"
#include "FilePath.h"
#include "Telemetry.h"
#include "Updater.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QIcon>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// As bytes: a file name that is not UTF-8 must reach open() unchanged.
QList<QByteArray> argumentsOf(int argc, char** argv) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

// Runs from a timer without any display: a core application is enough, and the outcome,
// which the updater logs itself, never changes the exit status.
int runUpdateCheck(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Updater updater = Updater::live();
    QFutureWatcher<UpdateOutcome> watcher;
    QObject::connect(&watcher, &QFutureWatcher<UpdateOutcome>::finished, &app,
                     [] { QCoreApplication::exit(0); });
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
    const EntryArguments arguments =
        EntryArguments::parse(argumentsOf(argc, argv), FilePath::currentDirectory());
    // Answered before any display is needed, so they work on a plain terminal too.
    if (!arguments.unknownOption.isEmpty()) {
        std::fputs(qUtf8Printable(EntryArguments::unknownOptionText(arguments.unknownOption)),
                   stderr);
        return 2;
    }
    if (arguments.help) {
        std::fputs(qUtf8Printable(EntryArguments::helpText()), stdout);
        return 0;
    }
    if (arguments.version) {
        std::fputs(qUtf8Printable(EntryArguments::versionText()), stdout);
        return 0;
    }
    if (arguments.updateCheck) return runUpdateCheck(argc, argv);

    // The command line is ours alone: Qt is given the program's name and nothing it could
    // take for an option of its own (its settings come from the environment).
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("sorbak"));
    // The desktop entry id without ".desktop": Wayland compositors match windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.wrenfold.sorbak"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sorbak/sorbak.svg")));
    if (!loadQtTranslation(app)) qCWarning(lcApp, "Qt's Turkish translation is not installed");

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
    QObject::connect(&service, &AppBusService::openRequested, &delegate,
                     qOverload<const QList<QByteArray>&>(&AppDelegate::openAll),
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
