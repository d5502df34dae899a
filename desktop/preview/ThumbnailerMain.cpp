// sorbak-thumbnailer -s SIZE INPUT OUTPUT: the thumbnailer that file managers run for
// Markdown files (see the .thumbnailer entry). Writes a SIZE × SIZE PNG of the top of the
// document to OUTPUT. It touches no network and writes nothing but OUTPUT and the diagram
// cache; after 5 seconds it gives up without output.
//
// Exit status: 0 written, 1 unreadable input or unwritable output, 2 wrong command line,
// 3 time limit reached.
#include "FilePath.h"
#include "HardLimit.h"
#include "ThumbnailRenderer.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds timeLimit{5000};
// The largest size of the thumbnail directories is 1024; a little room above that.
constexpr int maximumSize = 2048;

int usage() {
    std::fprintf(stderr, "kullanım: sorbak-thumbnailer -s BOYUT GİRDİ ÇIKTI.png\n");
    return 2;
}

// File managers hand over paths, some of them URIs; either way the name stays bytes, since
// one that is not UTF-8 would not survive decoding.
QByteArray localPath(const char* argument) {
    const QByteArray text(argument);
    if (text.startsWith("file:"))
        return FilePath::fromUrl(QUrl::fromEncoded(text)).value_or(QByteArray());
    return text;
}

} // namespace

int main(int argc, char** argv) {
    HardLimit::arm(timeLimit);

    int size = 0;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > maximumSize) return usage();
            size = int(value);
        } else if (!input) {
            input = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (size == 0 || !input || !output || localPath(input).isEmpty() || localPath(output).isEmpty())
        return usage();

    // A thumbnailer never opens a window, whatever the session it was started from.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nor does it talk to the session: the appearance is fixed, so the desktop portal has
    // nothing to tell it, and without a bus address the D-Bus library would start a bus of
    // its own through the X server ("autolaunch") for every file.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // A file manager collects what thumbnailers print; only our own failure lines belong
    // there, not the toolkit's remarks about the missing screen.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "sorbak-thumbnailer: %s\n", qUtf8Printable(text));
    });
    // Qt looks for the runtime directory while it starts, and without XDG_RUNTIME_DIR (as in
    // GNOME's thumbnailer sandbox) it makes "runtime-USER" in TMPDIR, which there is the
    // thumbnail's own folder: one left-over folder per file. It gets a private one for its
    // start instead, removed as soon as the application stands.
    QByteArray runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray temporary =
            qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        QByteArray pattern = temporary + "/.sorbak-runtime-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            runtimeDir = pattern;
            HardLimit::removeOnExpiry(runtimeDir);
            qputenv("XDG_RUNTIME_DIR", runtimeDir);
        }
    }
    QApplication app(argc, argv);
    if (!runtimeDir.isEmpty()) HardLimit::removeNow(runtimeDir);

    PreviewError error;
    const std::optional<QImage> image = ThumbnailRenderer::render(localPath(input), size, error);
    if (!image) {
        std::fprintf(stderr, "sorbak-thumbnailer: %s\n", qUtf8Printable(error.message()));
        return 1;
    }
    if (!HardLimit::writePng(*image, localPath(output))) {
        std::fprintf(stderr, "sorbak-thumbnailer: “%s” yazılamadı\n",
                     qUtf8Printable(FilePath::display(localPath(output))));
        return 1;
    }
    // Diagram tasks still running are of no use to anyone any more; end without waiting.
    std::fflush(nullptr);
    _exit(0);
}
