#include "PreviewTestSupport.h"

#include "ThumbnailRenderer.h"
#include "markdown_sample.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct ThumbnailRun {
    int exitCode = -1;
    qint64 milliseconds = 0;
};

// Runs the thumbnailer as a file manager does, with a private diagram cache.
ThumbnailRun thumbnail(const QStringList& arguments, const QTemporaryDir& cacheHome) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome.path());
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(SORBAK_THUMBNAILER_PATH), arguments);
    const bool finished = process.waitForFinished(30000);
    EXPECT_TRUE(finished);
    if (!finished) process.kill();
    ThumbnailRun run;
    run.milliseconds = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Everything in dir apart from the inputs: outputs and any left-over temporary file.
QStringList producedFiles(const QTemporaryDir& dir, const QStringList& inputs) {
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& input : inputs)
        files.removeAll(input);
    return files;
}

TEST(Thumbnailer, WritesASquarePngOfTheRequestedSize) {
    QTemporaryDir dir, cache;
    const QString input = writeFile(
        dir, "belge.md",
        QByteArray::fromStdString(sorbak::bench::markdown_sample(8000)).prepend("# Başlık\n\n"));
    for (int size : {128, 256, 1024}) {
        SCOPED_TRACE(size);
        const QString output = dir.filePath(QStringLiteral("kucuk-%1.png").arg(size));
        ASSERT_EQ(thumbnail({"-s", QString::number(size), input, output}, cache).exitCode, 0);
        QImage image;
        ASSERT_TRUE(image.load(output, "PNG"));
        EXPECT_EQ(image.size(), QSize(size, size));
        // A light page with dark text on it.
        EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
        int dark = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qGray(image.pixel(x, y)) < 160) ++dark;
        EXPECT_GT(dark, size * size / 500);
    }
    EXPECT_EQ(producedFiles(dir, {"belge.md"}).size(), 3);
}

TEST(Thumbnailer, FailsWithoutOutputForFilesItCannotRead) {
    QTemporaryDir dir, cache;
    QDir(dir.path()).mkdir("klasor.md");
    for (const QString& input : {dir.filePath("yok.md"), dir.filePath("klasor.md")}) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(thumbnail({"-s", "256", input, dir.filePath("out.png")}, cache).exitCode, 1);
    }
    // Output into a folder that does not exist.
    const QString input = writeFile(dir, "var.md", "# Var\n");
    EXPECT_EQ(thumbnail({"-s", "256", input, dir.filePath("yok/out.png")}, cache).exitCode, 1);
    EXPECT_TRUE(producedFiles(dir, {"var.md"}).isEmpty())
        << producedFiles(dir, {"var.md"}).join(' ').toStdString();
}

TEST(Thumbnailer, RefusesWrongCommandLines) {
    QTemporaryDir dir, cache;
    const QString input = writeFile(dir, "a.md", "# A\n");
    const QString output = dir.filePath("a.png");
    const QList<QStringList> wrong = {{input, output},
                                      {"-s", "0", input, output},
                                      {"-s", "12x", input, output},
                                      {"-s", "99999", input, output},
                                      {"-s", "256", input},
                                      {"-s", "256", input, output, "x"}};
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(thumbnail(arguments, cache).exitCode, 2);
    }
    EXPECT_FALSE(QFile::exists(output));
}

TEST(Thumbnailer, AVeryLargeFileEndsWithinTheTimeLimit) {
    QTemporaryDir dir, cache;
    QByteArray big = QByteArray::fromStdString(sorbak::bench::markdown_sample(11010048, 11));
    big.truncate(11010048);
    const QString input = writeFile(dir, "buyuk.md", big);
    const QString output = dir.filePath("buyuk.png");
    const ThumbnailRun run = thumbnail({"-s", "256", input, output}, cache);
    // Either a whole picture in time, or nothing at all.
    EXPECT_LT(run.milliseconds, 12000);
    if (run.exitCode == 0) {
        EXPECT_EQ(QImage(output).size(), QSize(256, 256));
    } else {
        EXPECT_TRUE(producedFiles(dir, {"buyuk.md"}).isEmpty());
    }
}

TEST(Thumbnailer, GivesUpAfterItsTimeLimitAndLeavesNothing) {
    // Reading a pipe nobody writes to never ends: only the time limit ends the run.
    QTemporaryDir dir, cache;
    const QString input = dir.filePath("boru.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    const ThumbnailRun run = thumbnail({"-s", "256", input, dir.filePath("boru.png")}, cache);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_GE(run.milliseconds, 4500);
    EXPECT_LT(run.milliseconds, 12000);
    EXPECT_TRUE(producedFiles(dir, {"boru.md"}).isEmpty());
}

} // namespace

namespace {

TEST(Thumbnailer, StartsNoSessionBusEvenWithADisplayAndNoBusAddress) {
    // The D-Bus library starts a bus through "dbus-launch" when it finds a display but no bus;
    // a stand-in on the PATH notes whether it was started.
    QTemporaryDir dir, cache;
    const QString marker = dir.filePath("launched");
    const QString launcher = writeFile(
        dir, "dbus-launch", "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\nexit 1\n");
    QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString input = writeFile(dir, "a.md", "# A\n");

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", cache.path());
    environment.insert("PATH", dir.path() + ":" + environment.value("PATH"));
    environment.insert("DISPLAY", ":77");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SORBAK_THUMBNAILER_PATH),
                  {"-s", "64", input, dir.filePath("a.png")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace

namespace {

// Runs a shell command line in which "$0" is the thumbnailer (names that are not UTF-8 are
// written there as printf escapes); returns the exit status.
int runShell(const QString& command, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start("/bin/sh", {"-c", command, QStringLiteral(SORBAK_THUMBNAILER_PATH)});
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(Thumbnailer, ReadsAndWritesNamesThatAreNotUtf8) {
    QTemporaryDir dir, cache;
    const QByteArray folder = QFile::encodeName(dir.path());
    QFile input;
    const QByteArray inputName = folder + "/belge\xFF.md";
    const int fd = ::open(inputName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(input.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    input.write("# Başlık\n\nBir paragraf.\n");
    input.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", cache.path());
    environment.insert("D", dir.path());
    // As a path, and as the file URI a file manager may hand over.
    EXPECT_EQ(runShell("exec \"$0\" -s 64 \"$D/$(printf 'belge\\377.md')\" "
                       "\"$D/$(printf 'k\\377.png')\"",
                       environment),
              0);
    // Read back by its bytes: a QString cannot name it.
    QFile output;
    const int out = ::open((folder + "/k\xFF.png").constData(), O_RDONLY);
    ASSERT_GE(out, 0) << "the output keeps its byte";
    ASSERT_TRUE(output.open(out, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(QImage::fromData(output.readAll(), "PNG").size(), QSize(64, 64));

    const QString uri =
        "file://" + QString::fromLatin1(folder.toPercentEncoding("/")) + "/belge%FF.md";
    const QString second = dir.filePath("uri.png");
    EXPECT_EQ(thumbnail({"-s", "64", uri, second}, cache).exitCode, 0);
    EXPECT_EQ(QImage(second).size(), QSize(64, 64));
}

TEST(Thumbnailer, InASandboxLeavesNothingButItsPicture) {
    // As GNOME's sandbox runs it: no runtime directory, TMPDIR is the output folder, and the
    // cache directory is not there. A diagram would otherwise go into the cache.
    QTemporaryDir inputs, out;
    const QString input =
        writeFile(inputs, "a.md", "# A\n\n```mermaid\ngraph TD\n  A --> B\n```\n\nMetin.\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", out.path());
    environment.insert("XDG_CACHE_HOME", out.path() + "/cache");
    environment.insert("IN", input);
    environment.insert("OUT", out.path() + "/a.png");
    EXPECT_EQ(runShell("umask 022; exec \"$0\" -s 128 \"$IN\" \"$OUT\"", environment), 0);
    const QStringList left =
        QDir(out.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList({"a.png"}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(out.path() + "/a.png").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // With a cache directory of its own that exists, the diagram is cached there.
    QTemporaryDir cache;
    environment.insert("XDG_CACHE_HOME", cache.path());
    EXPECT_EQ(runShell("exec \"$0\" -s 128 \"$IN\" \"$OUT\"", environment), 0);
    EXPECT_FALSE(QDir(cache.path() + "/com.wrenfold.sorbak/diagrams").isEmpty(QDir::Files));
    EXPECT_EQ(QDir(out.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"a.png"}));
}

TEST(Thumbnailer, TheCacheRuleKeepsOutOfTheTemporaryDirectory) {
    QTemporaryDir temporary, caches;
    EXPECT_TRUE(ThumbnailRenderer::diagramCache(caches.path(), temporary.path(), false).isValid());
    EXPECT_TRUE(ThumbnailRenderer::diagramCache(caches.path(), QString(), false).isValid());
    EXPECT_TRUE(
        ThumbnailRenderer::diagramCache(temporary.path(), temporary.path(), false).isEmpty());
    QDir(temporary.path()).mkdir("cache");
    EXPECT_TRUE(
        ThumbnailRenderer::diagramCache(temporary.path() + "/cache", temporary.path(), false)
            .isEmpty());
    EXPECT_TRUE(
        ThumbnailRenderer::diagramCache(caches.path() + "/yok", QString(), false).isEmpty());
    EXPECT_TRUE(ThumbnailRenderer::diagramCache(QString(), QString(), false).isEmpty());
}

} // namespace
