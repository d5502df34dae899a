/*
 * Checks EntryArguments::parse against a table of argument lists resolved from a fixed working
 * directory. It then runs the built host program with no display to see that --version, --help and
 * unknown options answer on their own with the expected exit statuses. Last, it checks that
 * README.md quotes the help text verbatim.
 */
#include "EntryArguments.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

TEST(EntryArguments, ParsesFilesOptionsAndTheUpdateCheck) {
    struct Case {
        QList<QByteArray> arguments;
        bool updateCheck;
        QList<QByteArray> files;
        QByteArray unknownOption = {};
    };
    // Relative paths are joined to /work/dir with . and .. removed, and file URIs are
    // percent-decoded to bytes. An http URL becomes a relative path with its double slash
    // collapsed. After -- a leading dash is part of a file name. unknownOption keeps the first
    // unknown option, so -x wins over --bogus, and a lone - counts as one.
    const QList<Case> cases = {
        {{}, false, {}},
        {{"a.md"}, false, {"/work/dir/a.md"}},
        {{"./a.md", "../b.md", "/abs/c.md"}, false, {"/work/dir/a.md", "/work/b.md", "/abs/c.md"}},
        {{"a.md", "--update-check"}, true, {"/work/dir/a.md"}},
        {{"--update-check"}, true, {}},
        {{"--", "-dash.md"}, false, {"/work/dir/-dash.md"}},
        {{"file:///tmp/x%20y.md"}, false, {"/tmp/x y.md"}},
        {{"http://example.com/a.md"}, false, {"/work/dir/http:/example.com/a.md"}},
        // Names that are not UTF-8 keep their bytes, given as paths or as URIs.
        {{"k\xFFz.md", "file:///tmp/%FF.md"}, false, {"/work/dir/k\xFFz.md", "/tmp/\xFF.md"}},
        // Options never become files to open.
        {{"--update-checks", "a.md"}, false, {"/work/dir/a.md"}, "--update-checks"},
        {{"-x", "--bogus"}, false, {}, "-x"},
        {{"-"}, false, {}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const EntryArguments parsed = EntryArguments::parse(c.arguments, "/work/dir");
        EXPECT_EQ(parsed.updateCheck, c.updateCheck);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.unknownOption, c.unknownOption);
        EXPECT_FALSE(parsed.help || parsed.version);
    }
    EXPECT_TRUE(EntryArguments::parse({"--help"}, "/").help);
    EXPECT_TRUE(EntryArguments::parse({"-h"}, "/").help);
    EXPECT_TRUE(EntryArguments::parse({"--version"}, "/").version);
    // After -- the word --version is a file name, not an option.
    EXPECT_FALSE(EntryArguments::parse({"--", "--version"}, "/").version);
}

TEST(EntryArguments, VersionHelpAndUnknownOptionsAnswerWithoutADisplay) {
    struct Run {
        int status;
        QString out;
        QString err;
    };
    // Returns the exit code, or -1 when the process did not exit normally, along with both outputs
    // decoded as UTF-8.
    auto run = [](const QStringList& arguments) {
        QProcess host;
        // Forces the xcb platform with both display variables removed, so any attempt to start the
        // GUI would fail, and a clean answer proves it comes first.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display at all: these answers must not need one.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        host.setProcessEnvironment(environment);
        host.start(SORBAK_TEST_HOST, arguments);
        // A 20-second limit makes a hung start fail the test instead of blocking it.
        EXPECT_TRUE(host.waitForFinished(20000));
        return Run{host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                   QString::fromUtf8(host.readAllStandardOutput()),
                   QString::fromUtf8(host.readAllStandardError())};
    };

    const Run version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Sorbak " SORBAK_VERSION "\n");

    const Run help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Kullanım: sorbak")) << help.out.toStdString();
    for (const char* option : {"--update-check", "--version", "--help", "DOSYA"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    // An unknown option exits with status 2 and names itself on stderr even when a file follows
    // it.
    const Run unknown = run({"--bogus", "a.md"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_EQ(unknown.err, "sorbak: bilinmeyen seçenek: --bogus\nSeçenekler için: sorbak --help\n");
}

TEST(EntryArguments, TheReadmeShowsWhatHelpSays) {
    QFile readme(SORBAK_SOURCE_TREE "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The comparison is exact, so any change to the help text must also be copied into README.md.
    EXPECT_TRUE(text.contains(EntryArguments::helpText()))
        << "README.md must quote the --help text as it is:\n"
        << EntryArguments::helpText().toStdString();
}
