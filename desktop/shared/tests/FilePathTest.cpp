#include "FilePath.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FilePath, CleansAndMakesAbsoluteByteForByte) {
    struct Case {
        QByteArray path;
        QByteArray absolute;
    };
    const Case cases[] = {
        {"a.md", "/w/d/a.md"},
        {"./x/../a.md", "/w/d/a.md"},
        {"../../../a.md", "/a.md"},
        {"//abs///b.md/", "/abs/b.md"},
        {"k\xFF/./z\xFE.md", "/w/d/k\xFF/z\xFE.md"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FilePath::absolute(c.path, "/w/d"), c.absolute);
    }
    EXPECT_EQ(FilePath::clean("a/../../b"), "../b");
}

TEST(FilePath, UrlsKeepEveryByte) {
    for (const QByteArray& path : {QByteArray("/tmp/k\xFFz.md"), QByteArray("/a b/%41#?.md"),
                                   QByteArray("/ç/ğ.md"), QByteArray("/x/\xEF\xBF\xBD.md")}) {
        SCOPED_TRACE(path.toStdString());
        const QUrl url = FilePath::toUrl(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(FilePath::fromUrl(url), path);
        // Also after a trip through text, as URLs cross D-Bus and command lines.
        EXPECT_EQ(FilePath::fromUrl(QUrl(url.toString(QUrl::FullyEncoded))), path);
    }
    // The bytes that are not UTF-8 and their replacement character are different files.
    EXPECT_NE(FilePath::toUrl("/x/\xFF.md"), FilePath::toUrl("/x/\xEF\xBF\xBD.md"));
    EXPECT_EQ(FilePath::toUrl("/tmp/a.md"), QUrl::fromLocalFile("/tmp/a.md"));
    EXPECT_FALSE(FilePath::fromUrl(QUrl("https://example.org/a.md")));
    EXPECT_EQ(FilePath::fileName("/tmp/k\xFFz.md"), QString::fromUtf8("k\uFFFDz.md"));
}

TEST(FilePath, ReadsByBytesAndSaysWhyNotInTurkish) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray odd = folder + "/k\xFFz.md";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "# Bir\n", 6), 6);
    ::close(fd);

    FilePath::ReadError error = FilePath::ReadError::other;
    EXPECT_EQ(FilePath::read(odd, error), QByteArray("# Bir\n"));

    struct Case {
        QByteArray path;
        FilePath::ReadError error;
        QString message;
    };
    std::vector<Case> cases = {
        {folder + "/yok.md", FilePath::ReadError::missing, "“yok.md” açılamadı: dosya yok"},
        {folder, FilePath::ReadError::directory,
         "“" + dir.path().section('/', -1) + "” bir klasör"},
        {odd + "/alt.md", FilePath::ReadError::missing, "“alt.md” açılamadı: dosya yok"},
    };
    // Permissions do not hold back the superuser.
    if (::geteuid() != 0) {
        const QByteArray locked = folder + "/kilitli.md";
        ASSERT_EQ(::close(::open(locked.constData(), O_WRONLY | O_CREAT, 0000)), 0);
        cases.push_back({locked, FilePath::ReadError::permission, "“kilitli.md” okuma izni yok"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(FilePath::read(c.path, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(FilePath::message(FilePath::fileName(c.path), error), c.message);
    }
}
