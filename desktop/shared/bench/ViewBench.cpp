// Speed of the document view over generated real-world-style Markdown, in the real view
// (off screen): the time display() takes, the longest and typical main-thread turns while
// the rest of the document is appended and laid out, the first screen of a file too large
// to be rendered as Markdown, the peak memory once it is complete, and the turns after it
// while the next document replaces it.
//
//   sorbak_view_bench [--megabytes N]
#include "MarkdownTextView.h"
#include "MarkdownViewController.h"

#include "markdown_sample.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

double coreMs = 0;

void captureTiming(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (QByteArray(context.category) == "com.wrenfold.sorbak.preview" &&
        message.startsWith("prepare ")) {
        const qsizetype at = message.indexOf("core=");
        coreMs = message.mid(at + 5).section(' ', 0, 0).toDouble();
        return;
    }
    if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Page faults so far: on a virtual machine, first touching fresh memory can cost more than
// the work that fills it, so the figure explains much of the variation between rounds.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long peakKilobytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Turns {
    std::vector<double> ms;
    double totalMs = 0;
};

// Runs the event loop until the document is complete, measuring how long the main thread
// is away between two turns of a probe that re-queues itself.
Turns runUntilComplete(MarkdownViewController& controller) {
    Turns turns;
    QElapsedTimer total, gap;
    total.start();
    gap.start();
    QEventLoop loop;
    std::function<void()> probe = [&] {
        turns.ms.push_back(double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
        if (controller.preview().isComplete() || total.elapsed() > 120000)
            loop.quit();
        else
            QTimer::singleShot(0, &loop, probe);
    };
    QTimer::singleShot(0, &loop, probe);
    loop.exec();
    turns.totalMs = double(total.nsecsElapsed()) / 1e6;
    return turns;
}

void report(const char* name, Turns turns) {
    std::sort(turns.ms.begin(), turns.ms.end());
    const size_t n = turns.ms.size();
    if (n == 0) return;
    std::printf("%s: %zu turns until complete in %.0f ms; turn median %.2f ms, p95 %.2f ms, "
                "p99 %.2f ms, max %.2f ms; turns over 16 ms: %zu\n",
                name, n, turns.totalMs, turns.ms[n / 2], turns.ms[n * 95 / 100],
                turns.ms[n * 99 / 100], turns.ms.back(),
                size_t(std::count_if(turns.ms.begin(), turns.ms.end(),
                                     [](double ms) { return ms > 16; })));
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(captureTiming);
    // The timing line is debug output.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wrenfold.sorbak.preview.debug=true"));
    int megabytes = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--megabytes") megabytes = std::max(1, atoi(argv[i + 1]));
    QTemporaryDir dir;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    MarkdownViewController controller;
    layout->addWidget(controller.view());
    window.resize(1000, 900);
    window.show();
    QCoreApplication::processEvents();

    // Warm up fonts and caches once, as the application's warm-up does.
    controller.show(QByteArray::fromStdString(sorbak::bench::markdown_sample(20000, 3)),
                    QUrl::fromLocalFile(dir.filePath("warm.md")));
    runUntilComplete(controller);

    const QByteArray markdown =
        QByteArray::fromStdString(sorbak::bench::markdown_sample(size_t(megabytes) << 20));
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        const long faults = pageFaults();
        clock.start();
        controller.show(markdown, QUrl::fromLocalFile(dir.filePath("sample.md")));
        const double displayMs = double(clock.nsecsElapsed()) / 1e6;
        const long displayFaults = pageFaults() - faults;
        controller.preview().textView()->viewport()->repaint();
        const double paintedMs = double(clock.nsecsElapsed()) / 1e6;
        std::printf("%d MB Markdown (%lld bytes), round %d: display %.1f ms (core %.1f ms, %ld "
                    "page faults), first screen painted at %.1f ms\n",
                    megabytes, qlonglong(markdown.size()), round + 1, displayMs, coreMs,
                    displayFaults, paintedMs);
        report("  steps", runUntilComplete(controller));
    }

    // Larger than the 10 MiB limit: shown as plain text.
    QByteArray plain = QByteArray::fromStdString(sorbak::bench::markdown_sample(11010048, 11));
    plain.truncate(11010048);
    {
        QElapsedTimer clock;
        const long faults = pageFaults();
        clock.start();
        controller.show(plain, QUrl::fromLocalFile(dir.filePath("large.md")));
        const double displayMs = double(clock.nsecsElapsed()) / 1e6;
        const long displayFaults = pageFaults() - faults;
        controller.preview().textView()->viewport()->repaint();
        const double paintedMs = double(clock.nsecsElapsed()) / 1e6;
        std::printf("10.5 MB plain text (%lld bytes): display %.1f ms (core %.1f ms, %ld page "
                    "faults), first screen painted at %.1f ms\n",
                    qlonglong(plain.size()), displayMs, coreMs, displayFaults, paintedMs);
        report("  steps", runUntilComplete(controller));
        std::printf("peak memory with the 10.5 MB file complete: %.0f MB\n",
                    double(peakKilobytes()) / 1024);
    }

    // The large document is taken apart after the next one shows: that turn is among these.
    {
        QElapsedTimer clock;
        clock.start();
        controller.show(markdown, QUrl::fromLocalFile(dir.filePath("sample.md")));
        std::printf("%d MB Markdown after the plain text: display %.1f ms (core %.1f ms)\n",
                    megabytes, double(clock.nsecsElapsed()) / 1e6, coreMs);
        report("  steps", runUntilComplete(controller));
    }
    return 0;
}
