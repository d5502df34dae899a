#include "RecentFiles.h"

#include "FilePath.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

namespace {

bool exists(const QByteArray& path) {
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

} // namespace

QList<QByteArray> RecentFiles::paths() const {
    const QVariant value =
        QSettings(settingsFile_, QSettings::NativeFormat).value(QLatin1String(key));
    // A single string is a one-element list in QSettings' text format; anything else is not ours.
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QString) return {};
    QList<QByteArray> paths;
    for (const QString& entry : value.toStringList()) {
        const QUrl url(entry, QUrl::StrictMode);
        if (!url.isValid()) continue;
        const std::optional<QByteArray> path = FilePath::fromUrl(url);
        if (!path || !path->startsWith('/') || paths.contains(*path)) continue;
        paths.append(*path);
        if (paths.size() == limit) break;
    }
    return paths;
}

void RecentFiles::add(const QByteArray& path) {
    QList<QByteArray> paths = this->paths();
    paths.removeAll(path);
    paths.prepend(path);
    store(paths.mid(0, limit));
}

QList<QByteArray> RecentFiles::existing() {
    const QList<QByteArray> all = paths();
    QList<QByteArray> kept;
    for (const QByteArray& path : all) {
        if (exists(path)) kept.append(path);
    }
    if (kept != all) store(kept);
    return kept;
}

void RecentFiles::clear() {
    QSettings(settingsFile_, QSettings::NativeFormat).remove(QLatin1String(key));
}

void RecentFiles::store(const QList<QByteArray>& paths) {
    QStringList entries;
    for (const QByteArray& path : paths)
        entries.append(FilePath::toUrl(path).toString(QUrl::FullyEncoded));
    QSettings(settingsFile_, QSettings::NativeFormat).setValue(QLatin1String(key), entries);
}
