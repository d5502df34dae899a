#include "HardLimit.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The watchdog thread and the writer agree through this lock: either the rename happens and
// the watchdog then only ends the process, or the watchdog removes the temporary file and no
// rename follows.
std::mutex writing;
bool committed = false;
QByteArray temporaryPath; // the file being written, empty when none
QByteArray scratchDirectory; // an empty directory to remove, empty when none

// The process's umask, read without changing it (umask() can only be read by setting it,
// which other threads creating files at that moment would notice).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(mask & 0777);
        }
    }
    return 022;
}

[[noreturn]] void expire() {
    std::lock_guard lock(writing);
    if (!scratchDirectory.isEmpty()) ::rmdir(scratchDirectory.constData());
    if (committed) _exit(0);
    if (!temporaryPath.isEmpty()) ::unlink(temporaryPath.constData());
    static const char message[] = "sorbak-thumbnailer: time limit reached\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    _exit(HardLimit::timedOutStatus);
}

} // namespace

namespace HardLimit {

void removeOnExpiry(const QByteArray& directory) {
    std::lock_guard lock(writing);
    scratchDirectory = directory;
}

void removeNow(const QByteArray& directory) {
    std::lock_guard lock(writing);
    ::rmdir(directory.constData());
    if (scratchDirectory == directory) scratchDirectory.clear();
}

void arm(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::thread([deadline] {
        std::this_thread::sleep_until(deadline);
        expire();
    }).detach();
}

bool writePng(const QImage& image, const QByteArray& output) {
    const qsizetype slash = output.lastIndexOf('/');
    const QByteArray dir = slash < 0    ? QByteArray(".")
                           : slash == 0 ? QByteArray("/")
                                        : output.left(slash);
    const QByteArray name = output.mid(slash + 1);
    QByteArray pattern = dir + "/." + name + ".XXXXXX";
    int fd = -1;
    {
        std::lock_guard lock(writing);
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return false;
        temporaryPath = pattern;
    }
    // mkostemp makes the file private (0600); a thumbnail is an ordinary file of the user.
    ::fchmod(fd, 0666 & ~currentUmask());
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!written) ::close(fd);
    written = written && image.save(&file, "PNG") && file.flush();
    file.close();

    std::lock_guard lock(writing);
    const QByteArray from = temporaryPath;
    temporaryPath.clear();
    if (written && ::rename(from.constData(), output.constData()) == 0) {
        committed = true;
        return true;
    }
    ::unlink(from.constData());
    return false;
}

} // namespace HardLimit
