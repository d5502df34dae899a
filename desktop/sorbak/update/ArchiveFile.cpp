#include "ArchiveFile.h"

#include "UpdateOutcome.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

ArchiveFile::ArchiveFile(const QString& path) : path_(path) {
    fd_ =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw UpdateFailure{failure(errno)};
}

ArchiveFile::~ArchiveFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<QString> ArchiveFile::write(const QByteArray& piece) {
    const char* data = piece.constData();
    qsizetype left = piece.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(errno);
        data += n;
        left -= n;
    }
    return std::nullopt;
}

void ArchiveFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throw UpdateFailure{failure(errno)};
}

QString ArchiveFile::failure(int error) const {
    return QStringLiteral("archive: cannot write %1: %2")
        .arg(path_, QString::fromLocal8Bit(strerror(error)));
}
