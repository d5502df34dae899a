#include "TreeCopy.h"

#include "UpdateOutcome.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString text(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

[[noreturn]] void fail(const fs::path& from, const fs::path& to, int error) {
    throw UpdateFailure{QStringLiteral("cannot copy %1 to %2: %3")
                            .arg(text(from), text(to), QString::fromLocal8Bit(strerror(error)))};
}

struct Item {
    fs::path relative;
    bool directory;
    mode_t mode;
    qint64 size;
};

std::vector<Item> listTree(const fs::path& root) {
    std::vector<Item> items;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0) fail(it->path(), {}, errno);
        if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))
            throw UpdateFailure{
                QStringLiteral("cannot copy %1: not a file or directory").arg(text(it->path()))};
        items.push_back({fs::relative(it->path(), root), S_ISDIR(status.st_mode),
                         static_cast<mode_t>(status.st_mode & 07777), qint64(status.st_size)});
    }
    if (error)
        throw UpdateFailure{QStringLiteral("cannot copy %1: %2")
                                .arg(text(root), QString::fromStdString(error.message()))};
    return items;
}

void checkRoom(const fs::path& target, const std::vector<Item>& items) {
    struct statvfs status {};
    if (::statvfs(target.parent_path().c_str(), &status) != 0) return; // nothing to judge by
    const qint64 block = std::max<qint64>(qint64(status.f_frsize), 1);
    qint64 needed = 0;
    for (const Item& item : items)
        needed += item.size + block;
    const qint64 available = qint64(status.f_bavail) * block;
    if (available < needed)
        throw UpdateFailure{QStringLiteral("cannot copy to %1: not enough space: the copy needs %2 "
                                           "bytes, %3 are free")
                                .arg(text(target.parent_path()))
                                .arg(needed)
                                .arg(available)};
}

void copyFile(const fs::path& from, const fs::path& to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) fail(from, to, errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        fail(from, to, error);
    }
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = errno;
                break;
            }
            done += w;
        }
        if (error) break;
    }
    if (!error && ::fchmod(out, mode) != 0) error = errno;
    ::close(in);
    if (::close(out) != 0 && !error && errno != EINTR) error = errno;
    if (error) fail(from, to, error);
}

} // namespace

void TreeCopy::copy(const QString& fromText, const QString& toText) {
    const fs::path from(QFile::encodeName(fromText).toStdString());
    const fs::path to(QFile::encodeName(toText).toStdString());
    const std::vector<Item> items = listTree(from);
    checkRoom(to, items);
    if (::mkdir(to.c_str(), 0700) != 0) fail(from, to, errno);
    for (const Item& item : items) {
        const fs::path source = from / item.relative;
        const fs::path target = to / item.relative;
        if (item.directory) {
            if (::mkdir(target.c_str(), 0700) != 0) fail(source, target, errno);
        } else {
            copyFile(source, target, item.mode);
        }
    }
    // Directories last, so that a read-only one does not stop its own contents.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->directory && ::chmod((to / it->relative).c_str(), it->mode) != 0)
            fail(from / it->relative, to / it->relative, errno);
    }
    struct stat status {};
    if (::stat(from.c_str(), &status) == 0 && ::chmod(to.c_str(), status.st_mode & 07777) != 0)
        fail(from, to, errno);
}
