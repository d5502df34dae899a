// sorbak-preview FILE: a glance at a Markdown file, for a file manager's preview action
// or a keyboard shortcut. Exits with 0 when the window closes, 1 when the file could not be
// read, 2 on a wrong command line.
#include "FilePath.h"
#include "PreviewWindow.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    // One file, as a path or a file URI (what file managers hand over); "--" ends options
    // for names that begin with a dash. Names stay bytes: one that is not UTF-8 must reach
    // open() unchanged.
    QList<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    if (!args.isEmpty() && args.first() == "--")
        args.removeFirst();
    else if (!args.isEmpty() && args.first().startsWith('-'))
        args.clear();
    std::optional<QByteArray> path;
    if (args.size() == 1)
        path = args.first().startsWith("file:") ? FilePath::fromUrl(QUrl::fromEncoded(args.first()))
                                                : args.first();
    if (!path || path->isEmpty()) {
        std::fprintf(stderr, "kullanım: sorbak-preview DOSYA\n");
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorbak-preview"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorbak Önizleme"));
    QApplication::setDesktopFileName(QStringLiteral("com.wrenfold.sorbak"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("sorbak")));

    // Qt's own texts (the text view's context menu) speak Turkish as well.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Turkish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    PreviewWindow window;
    window.open(*path);
    window.show();
    const int status = QApplication::exec();
    if (status != 0) return status;
    return window.error() ? 1 : 0;
}
