#include "FilePath.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FilePath {

QByteArray clean(const QByteArray& path) {
    if (path.isEmpty()) return path;
    const bool rooted = path.startsWith('/');
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty() && parts.last() != "..")
                parts.removeLast();
            else if (!rooted)
                parts.append(part); // a relative path may climb above its start
            continue;
        }
        parts.append(part);
    }
    QByteArray joined = parts.join('/');
    if (rooted) return '/' + joined;
    return joined.isEmpty() ? QByteArray(".") : joined;
}

QByteArray absolute(const QByteArray& path, const QByteArray& workingDir) {
    if (path.startsWith('/')) return clean(path);
    return clean(workingDir + '/' + path);
}

QByteArray currentDirectory() {
    QByteArray buffer(4096, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size()))) return QByteArray(buffer.constData());
        if (errno != ERANGE) return QByteArrayLiteral("/");
        buffer.resize(buffer.size() * 2);
    }
}

QUrl toUrl(const QByteArray& path) {
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

std::optional<QByteArray> fromUrl(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    // The encoded form keeps every byte, also those that are not UTF-8.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QString display(const QByteArray& path) {
    return QString::fromUtf8(path);
}

QString fileName(const QByteArray& path) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    return display(trimmed.mid(trimmed.lastIndexOf('/') + 1));
}

QString reason(ReadError error) {
    switch (error) {
    case ReadError::missing:
        return QStringLiteral("dosya yok");
    case ReadError::directory:
        return QStringLiteral("bir klasör");
    case ReadError::permission:
        return QStringLiteral("okuma izni yok");
    case ReadError::other:
        break;
    }
    return QStringLiteral("okunamadı");
}

QString message(const QString& shownName, ReadError error) {
    const QString name = QStringLiteral("“%1”").arg(shownName);
    switch (error) {
    case ReadError::directory:
    case ReadError::permission:
        return name + u' ' + reason(error);
    case ReadError::missing:
    case ReadError::other:
        break;
    }
    return name + QStringLiteral(" açılamadı: ") + reason(error);
}

namespace {

ReadError fromErrno(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return ReadError::missing;
    case EISDIR:
        return ReadError::directory;
    case EACCES:
    case EPERM:
        return ReadError::permission;
    default:
        return ReadError::other;
    }
}

} // namespace

bool open(const QByteArray& path, QFile& file, ReadError& error) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = fromErrno(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        // Opening a directory for reading succeeds; reading it is no document.
        ::close(fd);
        error = ReadError::directory;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = ReadError::other;
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QByteArray& path, ReadError& error) {
    QFile file;
    if (!open(path, file, error)) return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = ReadError::other;
        return std::nullopt;
    }
    return data;
}

} // namespace FilePath
