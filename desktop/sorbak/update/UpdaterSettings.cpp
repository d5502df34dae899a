#include "Updater.h"

#include <QDir>

// The build settings arrive as compile definitions (see CMakeLists.txt).
#ifndef SORBAK_UPDATE_HOST
#error "SORBAK_UPDATE_HOST must be defined by the build"
#endif
#ifndef SORBAK_APP_DIR
#error "SORBAK_APP_DIR must be defined by the build"
#endif
#ifndef SORBAK_UPDATE_PUBLIC_KEY
#error "SORBAK_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace {

QString setting(const char* variable, const QString& built) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? built : value;
}

// "~/…" is the user's home, so the default per-user location works for every user.
QString expandHome(const QString& path) {
    if (path == u"~") return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

// A time limit from the environment; it may only shorten the built-in one.
void shorten(const char* variable, qint64& limitMs) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(variable).toLongLong(&ok);
    if (ok && value > 0 && value < limitMs) limitMs = value;
}

} // namespace

Updater Updater::live() {
    Updater updater;
    updater.manifestURL =
        QUrl(setting("SORBAK_UPDATE_MANIFEST_URL",
                     QStringLiteral("https://" SORBAK_UPDATE_HOST "/sorbak/releases/latest.json")));
    updater.appURL =
        QUrl::fromLocalFile(expandHome(setting("SORBAK_APP_DIR", QStringLiteral(SORBAK_APP_DIR))));
    updater.teamID = setting("SORBAK_UPDATE_PUBLIC_KEY", QStringLiteral(SORBAK_UPDATE_PUBLIC_KEY));
    updater.touchesSystem = true;
    shorten("SORBAK_UPDATE_MANIFEST_TIME_LIMIT_MS", updater.limits.manifestTimeLimitMs);
    shorten("SORBAK_UPDATE_ARCHIVE_MIN_TIME_LIMIT_MS", updater.limits.archiveMinTimeLimitMs);
    return updater;
}
