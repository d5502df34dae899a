/*
 * Exercises AppDelegate, which opens files into DocumentWindow objects, one per file, looked up
 * later by path. The fixture builds Options whose callbacks only record or count: alerts collect
 * each path and message, the file dialog and quit bump counters, and rendered content goes into
 * log. Each test builds its own delegate, drives it through open, updateInstalled, the launch
 * hooks or quit, and then checks windows, log fields and the settings file. Counters and alerts
 * belong to the fixture, so they add up over every delegate a single test creates.
 */
#include "AppDelegate.h"
#include "Appearance.h"
#include "DocumentWindow.h"
#include "FakeContent.h"
#include "FilePath.h"
#include "Palette.h"
#include "TestEnvironment.h"
#include "UsageTracker.h"
#include "WidgetAppearance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// A delegate with stand-in view, alert, file dialog and quit, over a fresh settings file.
class AppDelegateTest : public ::testing::Test {
protected:
    // Deletes settings left by an earlier test, so a window place saved there cannot change where
    // this test's windows appear.
    void SetUp() override {
        QFile::remove(TestEnvironment::settingsFile());
        // docs/sub lets tests reach a.md through a path that goes down into sub and back up, and
        // gives a directory to try opening.
        QDir(dir.path()).mkpath("docs/sub");
        write("docs/a.md", "# A\n");
        write("docs/b.md", "# B\n");
    }

    // Replaces any earlier contents, so tests also use it to change a file that is already open in
    // a window.
    void write(const QString& relative, const QByteArray& data) {
        QFile file(dir.filePath(relative));
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }

    // Each call returns fresh Options; a test that needs no tray, telemetry or a relaunch program
    // edits its copy before constructing the delegate.
    AppDelegate::Options options() {
        AppDelegate::Options o;
        // Every window's content writes to the one log, so its fields reflect the latest render of
        // any window.
        o.makeContent = [this] { return std::make_unique<FakeContent>(&log); };
        o.settingsFile = TestEnvironment::settingsFile();
        o.trayAvailable = true;
        o.telemetry = false;
        o.appDir = dir.filePath("installed");
        o.programDir = dir.filePath("elsewhere/bin");
        o.configHome = TestEnvironment::configHome();
        // Records both the path and the message so tests can compare them exactly.
        o.alert = [this](const QString& path, const QString& error) {
            alerts.append({path, error});
        };
        // Returns whatever chosen holds at call time; left empty, the launch test treats it as a
        // cancelled dialog.
        o.chooseFiles = [this] {
            ++dialogs;
            return chosen;
        };
        o.quit = [this] { ++quits; };
        return o;
    }

    QTemporaryDir dir;
    FakeContent::Log log;
    QList<std::pair<QString, QString>> alerts;
    QStringList chosen;
    int dialogs = 0;
    int quits = 0;
};

// Three spellings of a.md must map to the first window: the absolute path, one with ./ and sub/..
// in it, and a relative byte path. Each open renders again, so the log counts three shows and
// holds the rewritten contents.
TEST_F(AppDelegateTest, SameFileThroughDifferentPathsKeepsOneWindowAndRendersAgain) {
    AppDelegate delegate(options());
    const QString a = dir.filePath("docs/a.md");
    delegate.open(a);
    DocumentWindow* first = delegate.window(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "a.md");
    EXPECT_EQ(log.lastUrl, QUrl::fromLocalFile(a));

    write("docs/a.md", "# A changed\n");
    delegate.open(dir.filePath("docs/./sub/../a.md"));
    // The working directory is process-wide, so it is saved here and restored right after the
    // relative open, before later steps resolve paths.
    const QString workingDir = QDir::currentPath();
    // The byte overload gets ../a.md, which reaches docs/a.md only when read against docs/sub as
    // the current directory.
    QDir::setCurrent(dir.filePath("docs/sub"));
    delegate.open(QByteArray("../a.md"));
    QDir::setCurrent(workingDir);
    EXPECT_EQ(delegate.windowCount(), 1);
    EXPECT_EQ(delegate.window(a), first);
    EXPECT_EQ(log.shows, 3);
    EXPECT_EQ(log.lastData, "# A changed\n");
    EXPECT_TRUE(first->isVisible());

    // A different file gets its own window, raising the count from one to two.
    delegate.open(dir.filePath("docs/b.md"));
    EXPECT_EQ(delegate.windowCount(), 2);
}

TEST_F(AppDelegateTest, ANameThatIsNotUtf8OpensByItsBytes) {
    // 0xFF never occurs in valid UTF-8, so the name is kept as bytes and cannot round-trip through
    // QString.
    const QByteArray path = QFile::encodeName(dir.filePath("docs")) + "/k\xFFz.md";
    QFile file;
    // Created with POSIX open on the raw bytes; O_EXCL fails the test instead of reusing an
    // existing file, and AutoCloseHandle makes QFile close the descriptor on close().
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    file.write("# Bayt\n");
    file.close();

    AppDelegate delegate(options());
    delegate.open(path);
    EXPECT_TRUE(alerts.isEmpty());
    DocumentWindow* window = delegate.window(path);
    ASSERT_NE(window, nullptr);
    // The title shows the undecodable byte as U+FFFD, while the window lookup and the URL given to
    // the content keep the original byte.
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("k\uFFFDz.md"));
    EXPECT_EQ(log.lastData, "# Bayt\n");
    EXPECT_EQ(FilePath::fromUrl(log.lastUrl), path);
    // Its neighbour with U+FFFD in the name is another file.
    EXPECT_EQ(delegate.window(dir.filePath("docs/k\uFFFDz.md")), nullptr);
}

// Switches dark, light, dark, so the last pass checks that returning to dark after light takes
// effect again. For the window, its menu bar, its second menu and a new message box, the Window
// colour must equal Palette::bg for the mode, and each text role must reach contrast 4.5 against
// its background in both the Active and Disabled groups.
TEST_F(AppDelegateTest, WindowWidgetsFollowTheAppearanceWithReadableText) {
    AppDelegate delegate(options());
    delegate.open(dir.filePath("docs/a.md"));
    DocumentWindow* window = delegate.window(dir.filePath("docs/a.md"));
    // The window must be shown before its menu bar and menus are read and grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMenuBar* bar = window->menuBar();
    QMenu* menu = bar->actions().at(1)->menu();
    ASSERT_NE(menu, nullptr);

    for (bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::setOverride(dark);
        // Built inside the loop after the override, so the dialog is polished for the current
        // mode.
        QMessageBox dialog(QMessageBox::Information, "Sorbak", "Bilgi");
        // ensurePolished applies the style now rather than at first show, so the palettes read
        // below belong to this mode.
        menu->ensurePolished();
        dialog.ensurePolished();
        for (QWidget* widget : {static_cast<QWidget*>(window), static_cast<QWidget*>(bar),
                                static_cast<QWidget*>(menu), static_cast<QWidget*>(&dialog)}) {
            SCOPED_TRACE(widget->metaObject()->className());
            const QPalette p = widget->palette();
            EXPECT_EQ(p.color(QPalette::Window), Palette::bg.resolved(dark));
            using Pair = std::pair<QPalette::ColorRole, QPalette::ColorRole>;
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                for (auto [fore, back] : {Pair{QPalette::WindowText, QPalette::Window},
                                          Pair{QPalette::ButtonText, QPalette::Button},
                                          Pair{QPalette::Text, QPalette::Base},
                                          Pair{QPalette::PlaceholderText, QPalette::Base},
                                          Pair{QPalette::HighlightedText, QPalette::Highlight},
                                          Pair{QPalette::ToolTipText, QPalette::ToolTipBase}})
                    EXPECT_GE(
                        WidgetAppearance::contrast(p.color(group, fore), p.color(group, back)), 4.5)
                        << group << " " << fore << " on " << back;
            }
        }
        // As drawn: the titles of the menu bar and the items of a menu stand out from their
        // background.
        menu->adjustSize();
        // The pixel three columns in from the right edge at mid-height is taken as background; its
        // lightness, on QColor's 0 to 255 scale, must be under 128 exactly when dark.
        for (QWidget* drawn : {static_cast<QWidget*>(bar), static_cast<QWidget*>(menu)}) {
            const QImage image = drawn->grab().toImage();
            const QColor background = image.pixelColor(image.width() - 3, image.height() / 2);
            EXPECT_EQ(background.lightness() < 128, dark) << drawn->metaObject()->className();
            // Starts at 1 and keeps the highest contrast any pixel has against that background, so
            // at least one drawn pixel must reach 4.5.
            double strongest = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    strongest = std::max(
                        strongest, WidgetAppearance::contrast(image.pixelColor(x, y), background));
            EXPECT_GE(strongest, 4.5) << drawn->metaObject()->className();
        }
    }
    // Clears the override so later tests see the default appearance.
    Appearance::setOverride(std::nullopt);
}

// The first window is exposed and moved to a known rect, and the second must open 28 pixels right
// and down from it.
TEST_F(AppDelegateTest, SecondWindowCascadesFromTheFirstVisibleOne) {
    AppDelegate delegate(options());
    delegate.open(dir.filePath("docs/a.md"));
    DocumentWindow* first = delegate.window(dir.filePath("docs/a.md"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    first->setGeometry(QRect(100, 80, 880, 700));
    delegate.open(dir.filePath("docs/b.md"));
    const QRect second = delegate.window(dir.filePath("docs/b.md"))->geometry();
    EXPECT_EQ(second.topLeft(), first->geometry().topLeft() + QPoint(28, 28));
    EXPECT_GE(delegate.window(dir.filePath("docs/b.md"))->minimumWidth(), 360);
}

// With no window on screen, a new window is centred on the primary screen when nothing is saved
// and otherwise takes the saved rect. Moving a window stores its rect, and minimizing the only
// window leaves none visible to cascade from.
TEST_F(AppDelegateTest, WithoutVisibleWindowsUsesTheSavedPlaceElseCentres) {
    {
        AppDelegate delegate(options());
        delegate.open(dir.filePath("docs/a.md"));
        DocumentWindow* window = delegate.window(dir.filePath("docs/a.md"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(window->geometry().center(), screen.center()) << "nothing saved: centred";

        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->setGeometry(QRect(40, 60, 700, 500)); // the move is saved
        window->showMinimized();
        delegate.open(dir.filePath("docs/b.md"));
        EXPECT_EQ(delegate.window(dir.filePath("docs/b.md"))->geometry(), QRect(40, 60, 700, 500))
            << "the only other window is minimized";
    }
    // Read after the inner block has destroyed the delegate, so this checks what the settings file
    // holds once it is gone.
    EXPECT_EQ(QSettings(TestEnvironment::settingsFile(), QSettings::NativeFormat)
                  .value(AppDelegate::geometryKey)
                  .toRect(),
              QRect(40, 60, 700, 500));
}

// A missing file and a directory each give one alert with the path and a Turkish message, and no
// window.
TEST_F(AppDelegateTest, UnreadableFileLeavesNoWindowAndSaysWhyInTurkish) {
    AppDelegate delegate(options());
    struct Case {
        QString path;
        QString message;
    };
    const QList<Case> cases = {
        {dir.filePath("docs/missing.md"), "“missing.md” açılamadı: dosya yok"},
        {dir.filePath("docs/sub"), "“sub” bir klasör"},
    };
    for (const Case& c : cases) {
        // Cleared per case so the size check counts only this case's alerts.
        alerts.clear();
        delegate.open(c.path);
        EXPECT_EQ(delegate.window(c.path), nullptr);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].first, c.path);
        EXPECT_EQ(alerts[0].second, c.message);
    }

    // A file that was open and vanished: its window goes too, the others stay.
    delegate.open(dir.filePath("docs/a.md"));
    delegate.open(dir.filePath("docs/b.md"));
    QFile::remove(dir.filePath("docs/a.md"));
    // Opening an open file again reads it anew; now that it is gone, the open fails and its window
    // is closed.
    delegate.open(dir.filePath("docs/a.md"));
    // Runs deferred deletions so the closed window is destroyed and drops out of the top-level
    // widget list.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate.window(dir.filePath("docs/a.md")), nullptr);
    EXPECT_EQ(delegate.windowCount(), 1);
    // Any DocumentWindow still alive must be b.md's.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<DocumentWindow*>(widget)) {
            EXPECT_EQ(window->windowTitle(), "b.md");
        }
    }
    EXPECT_EQ(quits, 0) << "with a tray the application stays";
}

// After updateInstalled, closing a.md's window does nothing, while closing the last one calls quit
// once and starts the relaunch program, whose script writes the marker.
TEST_F(AppDelegateTest, RelaunchesOnlyOnceTheLastWindowHasClosed) {
    const QString marker = dir.filePath("relaunched");
    TestEnvironment::writeScript(dir.filePath("new-sorbak"),
                                 "echo started > '" + QFile::encodeName(marker) + "'\n");
    auto o = options();
    o.relaunchProgram = dir.filePath("new-sorbak");
    AppDelegate delegate(o);
    delegate.open(dir.filePath("docs/a.md"));
    delegate.open(dir.filePath("docs/b.md"));

    delegate.updateInstalled();
    EXPECT_TRUE(delegate.relaunchWhenIdle());
    delegate.window(dir.filePath("docs/a.md"))->close();
    EXPECT_EQ(quits, 0);
    delegate.window(dir.filePath("docs/b.md"))->close();
    EXPECT_EQ(delegate.windowCount(), 0);
    EXPECT_EQ(quits, 1);
    // The program runs as a separate process, so the marker is polled for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
}

// With no window open, updateInstalled tries to relaunch at once; the program does not exist, the
// start fails and quit is not called.
TEST_F(AppDelegateTest, RelaunchesAtOnceWhenIdleAndKeepsRunningWhenTheStartFails) {
    auto o = options();
    o.relaunchProgram = dir.filePath("no-such-program");
    AppDelegate delegate(o);
    delegate.updateInstalled(); // no window: at once, and it fails
    EXPECT_EQ(quits, 0);

    // The flag stays: the next time the last window closes it tries again.
    delegate.open(dir.filePath("docs/a.md"));
    delegate.updateInstalled();
    // The script exists only after the second updateInstalled, so a successful start shows it is
    // attempted when the last window closes.
    TestEnvironment::writeScript(o.relaunchProgram, "exit 0\n");
    delegate.window(dir.filePath("docs/a.md"))->close();
    EXPECT_EQ(quits, 1);
}

// Calling quit() while a window is open cancels the pending relaunch, so closing that window
// afterwards must not start the program.
TEST_F(AppDelegateTest, QuittingWithWindowsOpenDoesNotRelaunch) {
    const QString marker = dir.filePath("relaunched");
    TestEnvironment::writeScript(dir.filePath("new-sorbak"),
                                 "touch '" + QFile::encodeName(marker) + "'\n");
    auto o = options();
    o.relaunchProgram = dir.filePath("new-sorbak");
    AppDelegate delegate(o);
    delegate.open(dir.filePath("docs/a.md"));
    delegate.updateInstalled();
    delegate.quit();
    delegate.window(dir.filePath("docs/a.md"))->close(); // as the event loop's end does
    // Gives a started program 200 ms to create the marker before checking that it is absent.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(marker));
}

// Three delegates share the fixture counters, so each expectation is cumulative. Without a tray,
// didFinishLaunching(false) shows the dialog once and quits when it returns nothing. When a file
// is chosen it opens, and closing its window calls quit. With a tray no dialog appears and closing
// the window does not quit.
TEST_F(AppDelegateTest, WithoutATrayALaunchWithoutFilesAsksAndQuitsWhenNothingIsOpen) {
    auto o = options();
    o.trayAvailable = false;
    {
        AppDelegate delegate(o);
        delegate.willFinishLaunching();
        delegate.didFinishLaunching(false);
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(quits, 1) << "the dialog was cancelled";
    }
    {
        // Set before the second delegate, so its dialog returns a.md.
        chosen = {dir.filePath("docs/a.md")};
        AppDelegate delegate(o);
        delegate.didFinishLaunching(false);
        EXPECT_EQ(dialogs, 2);
        EXPECT_EQ(delegate.windowCount(), 1);
        EXPECT_EQ(quits, 1);
        delegate.window(dir.filePath("docs/a.md"))->close();
        EXPECT_EQ(quits, 2) << "without a tray the last window ends the application";
    }
    {
        AppDelegate delegate(options());
        delegate.didFinishLaunching(false);
        EXPECT_EQ(dialogs, 2) << "with a tray the launch shows no dialog";
        delegate.open(dir.filePath("docs/a.md"));
        delegate.window(dir.filePath("docs/a.md"))->close();
        EXPECT_EQ(quits, 2) << "with a tray the application stays";
    }
    // Ending the application is left to the delegate's quit callback, so Qt's own
    // quit-on-last-window-closed stays off.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

// With telemetry on, willFinishLaunching creates a tracker that starts at /menu, and showing a
// window moves it to /viewer. anyWindowOnScreen is false for minimized or hidden windows.
// Activating the window again after another one had focus must bring the tracker back to /viewer.
TEST_F(AppDelegateTest, UsageTrackerSeesVisibleWindowsAndTheViewerScreen) {
    auto o = options();
    o.telemetry = true;
    AppDelegate delegate(o);
    delegate.willFinishLaunching();
    ASSERT_NE(delegate.usage(), nullptr);
    EXPECT_EQ(delegate.usage()->path(), "/menu");
    EXPECT_FALSE(delegate.anyWindowOnScreen());

    delegate.open(dir.filePath("docs/a.md"));
    DocumentWindow* window = delegate.window(dir.filePath("docs/a.md"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(delegate.usage()->path(), "/viewer");
    EXPECT_EQ(delegate.usage()->title(), "Görüntüleyici");
    EXPECT_TRUE(delegate.anyWindowOnScreen());

    window->showMinimized();
    EXPECT_FALSE(delegate.anyWindowOnScreen());
    window->showNormal();
    delegate.usage()->show("/menu", "Menü");
    QWidget other; // the user works elsewhere, then comes back
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    // Activation arrives asynchronously, so the path is polled for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.usage()->path() == "/viewer"; }, 2000));
    window->hide();
    EXPECT_FALSE(delegate.anyWindowOnScreen());
}

} // namespace
