#include "DroppedFiles.h"

#include "FilePath.h"

#include <QFile>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <sys/stat.h>

namespace {

bool isText(const QMimeType& type) {
    return type.inherits(QStringLiteral("text/plain"));
}

bool opensAsText(const QByteArray& path) {
    struct stat info;
    // A path that cannot be looked at goes on to be opened, which tells the user why not.
    if (::stat(path.constData(), &info) != 0) return true;
    if (!S_ISREG(info.st_mode)) return false;

    const QMimeDatabase types;
    const QMimeType byName =
        types.mimeTypeForFile(FilePath::fileName(path), QMimeDatabase::MatchExtension);
    if (isText(byName)) return true;
    if (!byName.isDefault()) return false;
    if (info.st_size == 0) return true;
    // A name without a telling extension (README, notes): the first bytes decide.
    QFile file;
    FilePath::ReadError error = FilePath::ReadError::other;
    if (!FilePath::open(path, file, error)) return true;
    return isText(types.mimeTypeForData(&file));
}

} // namespace

namespace DroppedFiles {

bool hasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return true;
    }
    return false;
}

QList<QByteArray> toOpen(const QMimeData* data) {
    QList<QByteArray> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        const std::optional<QByteArray> path = FilePath::fromUrl(url);
        if (path && !path->isEmpty() && opensAsText(*path)) paths.append(*path);
    }
    return paths;
}

} // namespace DroppedFiles
