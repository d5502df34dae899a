#include "ArchiveExtractor.h"
#include "TestBundle.h"
#include "UpdateOutcome.h"
#include "ZipWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Entry = ZipWriter::Entry;

Entry file(const QByteArray& name, const QByteArray& data, int mode = 0644) {
    return {name, Entry::Type::File, data, {}, mode};
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(29);
    for (char& c : bytes)
        c = static_cast<char>(generator.bounded(256));
    return bytes;
}

class ArchiveTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString write(const QList<Entry>& entries) {
        QString error;
        const auto bytes = ZipWriter::pack(entries, &error);
        EXPECT_TRUE(bytes) << error.toStdString();
        const QString path = dir_.filePath("update.zip");
        TestBundle::writeFile(path, bytes.value_or(QByteArray()));
        return path;
    }

    // The failure text, or "ok".
    QString extract(const QString& archive, const ArchiveExtractor::Limits& limits = {}) {
        QDir().mkpath(target());
        try {
            ArchiveExtractor::extract(archive, target(), limits);
        } catch (const UpdateFailure& failure) {
            return failure.description;
        }
        return QStringLiteral("ok");
    }

    QString target() const { return dir_.filePath("out"); }
    int modeOf(const QString& relative) const {
        struct stat status {};
        if (::lstat(QFile::encodeName(target() + u'/' + relative).constData(), &status) != 0)
            return -1;
        return static_cast<int>(status.st_mode & 07777);
    }

    QTemporaryDir dir_;
};

TEST_F(ArchiveTest, ModesFollowTheFixedRuleNotTheArchive) {
    const mode_t oldMask = ::umask(077); // the rule holds under any umask
    const QString archive = write({
        {"Sorbak/", Entry::Type::Directory, {}, {}, 0700},
        file("Sorbak/bin/sorbak", "#!/bin/sh\n", 0644),
        file("Sorbak/bin/helper", "#!/bin/sh\n", 04777),
        file("Sorbak/bundle.json", "{}", 0755),
        file("Sorbak/share/deep/x.txt", "x", 0600), // its folders have no entries
        file("Sorbak/share/bin/not-a-program", "x", 0755),
    });
    const QString outcome = extract(archive);
    ::umask(oldMask);
    ASSERT_EQ(outcome, "ok");
    const struct {
        const char* path;
        int mode;
    } expected[] = {
        {"Sorbak", 0755},
        {"Sorbak/bin", 0755},
        {"Sorbak/bin/sorbak", 0755},
        {"Sorbak/bin/helper", 0755},
        {"Sorbak/bundle.json", 0644},
        {"Sorbak/share", 0755},
        {"Sorbak/share/deep", 0755},
        {"Sorbak/share/deep/x.txt", 0644},
        {"Sorbak/share/bin/not-a-program", 0644},
    };
    for (const auto& e : expected)
        EXPECT_EQ(modeOf(e.path), e.mode) << e.path;
}

TEST_F(ArchiveTest, RefusesAnArchiveThatWouldInflateBeyondItsLimitBeforeWritingAnything) {
    const QString archive = write(
        {file("Sorbak/bundle.json", "{}"), file("Sorbak/share/zeros", QByteArray(4 << 20, '\0'))});
    const qint64 archiveSize = QFileInfo(archive).size();
    ASSERT_LT(archiveSize * 20, 4 << 20);
    EXPECT_EQ(extract(archive),
              QStringLiteral("unpack refused: the archive would unpack to %1 bytes, more than its "
                             "limit of %2 bytes (20 times its size, at most 2147483648)")
                  .arg((4 << 20) + 2)
                  .arg(archiveSize * 20));
    EXPECT_TRUE(QDir(target()).isEmpty());

    // The absolute cap, whatever the ratio.
    ArchiveExtractor::Limits limits;
    limits.maxRatio = 1'000'000;
    limits.maxBytes = 1 << 20;
    EXPECT_TRUE(
        extract(archive, limits)
            .startsWith(
                "unpack refused: the archive would unpack to 4194306 bytes, more than its limit of "
                "1048576 bytes"));
    limits.maxBytes = 8 << 20;
    EXPECT_EQ(extract(archive, limits), "ok");
}

// The central directory, the local header and the data descriptor all claim less than the
// entry's data inflates to.
QByteArray understated(QByteArray zip, const QByteArray& name, quint32 claimed) {
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = static_cast<char>((claimed >> (8 * i)) & 0xff);
    };
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        if (zip.mid(at + 46, name.size()) == name) put(at + 24);
    }
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0;
         at = zip.indexOf("PK\x03\x04", at + 4)) {
        if (zip.mid(at + 30, name.size()) == name) put(at + 22);
    }
    for (qsizetype at = zip.indexOf("PK\x07\x08"); at >= 0; at = zip.indexOf("PK\x07\x08", at + 4))
        put(at + 12);
    return zip;
}

TEST_F(ArchiveTest, StopsAnEntryThatBringsMoreThanItsHeaderAnnounced) {
    QString error;
    const auto zip = ZipWriter::pack(
        {file("Sorbak/bundle.json", "{}"), file("Sorbak/share/zeros", QByteArray(1 << 20, '\0'))},
        &error);
    ASSERT_TRUE(zip);
    const QString archive = dir_.filePath("lying.zip");
    TestBundle::writeFile(archive, understated(*zip, "Sorbak/share/zeros", 1000));
    ArchiveExtractor::Limits limits;
    limits.maxRatio = 1'000'000; // the survey believes the header, so only the data can tell
    const QString outcome = extract(archive, limits);
    EXPECT_TRUE(outcome.startsWith("unpack refused: Sorbak/share/zeros: more data than the 1000 "
                                   "bytes its header announces"))
        << outcome.toStdString();
    EXPECT_LE(QFileInfo(target() + "/Sorbak/share/zeros").size(), 1000);
}

TEST_F(ArchiveTest, AFailedWriteFailsTheUnpackingWithItsReason) {
    // A file-size limit stands in for a full disk: the write fails with a reason of its own
    // (EFBIG instead of ENOSPC) once the signal that would end the process is ignored.
    const QString archive =
        write({file("Sorbak/bundle.json", "{}"), file("Sorbak/bin/sorbak", randomBytes(1 << 20))});
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 256 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString outcome = extract(archive);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(
        outcome.startsWith(QStringLiteral("unpack failed: cannot write Sorbak/bin/sorbak: ") +
                           QString::fromLocal8Bit(strerror(EFBIG))))
        << outcome.toStdString();
}

TEST_F(ArchiveTest, ADiskThatFillsWhileUnpackingFailsTheUnpacking) {
    // The bundle's folder is a small file system of its own inside the target, so the free
    // space of the target looks ample and the writes themselves run out of room. libarchive
    // reports such a write as a warning and still sizes the file (a hole on tmpfs), which must
    // not pass for success. Mounting needs a private mount namespace: this thread gets one.
    const QString bundle = target() + "/Sorbak";
    QDir().mkpath(bundle);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(bundle).constData(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "no private mount namespace here: " << strerror(errno);
    const QString archive =
        write({file("Sorbak/bundle.json", "{}"), file("Sorbak/bin/sorbak", randomBytes(1 << 20))});
    const QString outcome = extract(archive);
    ::umount2(QFile::encodeName(bundle).constData(), MNT_DETACH);
    EXPECT_EQ(outcome, QStringLiteral("unpack failed: cannot write Sorbak/bin/sorbak: %1 (Write "
                                      "failed)")
                           .arg(QString::fromLocal8Bit(strerror(ENOSPC))));
}

TEST_F(ArchiveTest, ADamagedArchiveSaysSo) {
    const QString archive = dir_.filePath("damaged.zip");
    TestBundle::writeFile(archive, "PK\x03\x04 this is not a zip");
    EXPECT_TRUE(extract(archive).startsWith("unpack failed: damaged archive: "))
        << extract(archive).toStdString();
}

} // namespace
