#include "TestBundle.h"
#include "TreeCopy.h"
#include "UpdateOutcome.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & 07777)
               : -1;
}

QString copyText(const QString& from, const QString& to) {
    try {
        TreeCopy::copy(from, to);
    } catch (const UpdateFailure& failure) {
        return failure.description;
    }
    return QStringLiteral("ok");
}

TEST(TreeCopy, CopiesFilesAndFoldersWithTheirModes) {
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    TestBundle::writeFile(from + "/bin/sorbak", "#!/bin/sh\n");
    TestBundle::writeFile(from + "/share/a/b.txt", "b");
    ::chmod(QFile::encodeName(from + "/bin/sorbak").constData(), 0755);
    ::chmod(QFile::encodeName(from + "/share/a").constData(), 0750);
    ASSERT_EQ(copyText(from, dir.filePath("to")), "ok");
    EXPECT_EQ(TestBundle::readFile(dir.filePath("to/share/a/b.txt")), "b");
    EXPECT_EQ(modeOf(dir.filePath("to/bin/sorbak")), 0755);
    EXPECT_EQ(modeOf(dir.filePath("to/share/a")), 0750);
    EXPECT_EQ(modeOf(dir.filePath("to/share/a/b.txt")), modeOf(from + "/share/a/b.txt"));
}

TEST(TreeCopy, AFailedWriteNamesTheFileAndTheReason) {
    // A file-size limit stands in for a full disk (EFBIG instead of ENOSPC).
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    TestBundle::writeFile(from + "/bin/sorbak", QByteArray(1 << 20, 'x'));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString outcome = copyText(from, dir.filePath("to"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome, QStringLiteral("cannot copy %1 to %2: %3")
                           .arg(from + "/bin/sorbak", dir.filePath("to/bin/sorbak"),
                                QString::fromLocal8Bit(strerror(EFBIG))));
}

} // namespace
