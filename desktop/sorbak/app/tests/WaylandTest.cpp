// The application on a Wayland desktop: a headless Weston compositor, the real program through
// Qt's Wayland platform plugin (no X server, no fallback), and a screenshot of what the
// compositor shows.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        QThread::msleep(100);
    }
    return done();
}

// Dark pixels inside the box of the document's white page: text drawn on it.
int textPixelsOnThePage(const QImage& shot) {
    QRect page;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) page |= QRect(x, y, 1, 1);
    if (page.width() < 200 || page.height() < 200) return 0;
    int dark = 0;
    for (int y = page.top(); y <= page.bottom(); ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 90) ++dark;
    return dark;
}

class Process {
public:
    ~Process() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

TEST(WaylandTest, TheWindowOpensAndShowsTheDocument) {
    const QString weston = QStandardPaths::findExecutable("weston");
    const QString screenshooter = QStandardPaths::findExecutable("weston-screenshooter");
    if (weston.isEmpty() || screenshooter.isEmpty())
        GTEST_SKIP() << "Weston is not installed (scripts/setup installs it)";

    QTemporaryDir dir;
    const QString runtime = dir.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("WAYLAND_DISPLAY", "sorbak-test");
    environment.remove("DISPLAY");

    Process compositor;
    compositor.process.setProcessEnvironment(environment);
    compositor.process.setProcessChannelMode(QProcess::MergedChannels);
    // Pixman draws into memory, so the screenshot holds real pixels; --debug allows taking it.
    compositor.process.start(weston, {"--backend=headless-backend.so", "--use-pixman",
                                      "--socket=sorbak-test", "--debug", "--width=1000",
                                      "--height=800", "--idle-time=0"});
    ASSERT_TRUE(compositor.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(runtime + "/sorbak-test"); }, 10000))
        << compositor.process.readAll().toStdString();

    QFile document(dir.filePath("wayland.md"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("# Wayland\n\n");
    for (int i = 0; i < 20; ++i)
        document.write("Bu paragraf Wayland üzerinde, Weston'un içinde gösterilir. ");
    document.close();

    QProcessEnvironment appEnvironment = environment;
    appEnvironment.insert("QT_QPA_PLATFORM", "wayland");
    appEnvironment.insert("SORBAK_APPEARANCE", "light");
    appEnvironment.insert("HOME", dir.filePath("home"));
    appEnvironment.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
    appEnvironment.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
    appEnvironment.insert("XDG_CACHE_HOME", dir.filePath("home/.cache"));
    // No session bus: the program runs on its own instead of handing the file elsewhere.
    appEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Process app;
    app.process.setProcessEnvironment(appEnvironment);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(SORBAK_APP, {document.fileName()});
    ASSERT_TRUE(app.process.waitForStarted());

    int text = 0;
    const bool shown = waitFor(
        [&] {
            if (app.process.state() == QProcess::NotRunning) return true;
            for (const QString& old : QDir(dir.path()).entryList({"wayland-screenshot*.png"}))
                QFile::remove(dir.filePath(old));
            QProcess shooter;
            shooter.setProcessEnvironment(environment);
            shooter.setWorkingDirectory(dir.path());
            shooter.start(screenshooter, {});
            if (!shooter.waitForFinished(5000)) return false;
            const QStringList shots = QDir(dir.path()).entryList({"wayland-screenshot*.png"});
            if (shots.isEmpty()) return false;
            text = textPixelsOnThePage(QImage(dir.filePath(shots.first())));
            return text > 500;
        },
        20000);
    ASSERT_EQ(app.process.state(), QProcess::Running)
        << "the program ended: " << app.process.readAll().toStdString();
    EXPECT_TRUE(shown) << "no document on screen; text pixels: " << text << "\n"
                       << app.process.readAll().toStdString();
}

} // namespace
