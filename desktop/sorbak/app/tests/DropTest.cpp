/*
 * Drops lists of URLs on a DocumentWindow by sending drag-enter and drop events directly, then
 * checks which files the delegate opens, which window comes forward and what is reported through
 * alert. The fixture fills a temporary directory with text files under various extensions or none,
 * an empty file, two files of binary bytes and a directory with a markdown name. Only paths are
 * kept from alerts.
 */
#include "AppDelegate.h"
#include "DocumentWindow.h"
#include "FakeContent.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Files dropped on a document window, through the delegate with a stand-in view.
class DropTest : public ::testing::Test {
protected:
    // Removes settings from earlier tests so window placement starts the same each time.
    void SetUp() override {
        QFile::remove(TestEnvironment::settingsFile());
        write("a.md", "# A\n");
        write("b.markdown", "# B\n");
        write("NOTES", "Düz metin, uzantısız.\n");
        write("empty.md", "");
        // Explicit lengths are needed because the contents hold zero bytes, which would otherwise
        // end the literal early.
        write("photo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        // The literal is split after the first escape so the hex escape does not swallow the
        // letters that follow.
        write("blob", QByteArray("\x7f"
                                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                 16));
        // A directory whose name looks like a markdown file must be passed over without an alert.
        QDir(dir.path()).mkdir("folder.md");
    }

    void write(const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }

    AppDelegate::Options options() {
        AppDelegate::Options o;
        o.makeContent = [this] { return std::make_unique<FakeContent>(&log); };
        o.settingsFile = TestEnvironment::settingsFile();
        o.trayAvailable = true;
        o.telemetry = false;
        o.appDir = dir.filePath("installed");
        o.programDir = dir.filePath("elsewhere/bin");
        o.configHome = TestEnvironment::configHome();
        // Keeps desktopRecentFile inside the temporary directory.
        o.desktopRecentFile = dir.filePath("recently-used.xbel");
        o.alert = [this](const QString& path, const QString&) { alerts.append(path); };
        o.quit = [] {};
        return o;
    }

    // Builds a file URL for a name inside the temporary directory.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // A drag entering the window and, when the window takes it, its drop.
    static bool drop(QWidget* window, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint centre = window->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        // A refused enter means the window never sees the drop, so the helper reports false.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        // The files open once the drop has been answered.
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    QTemporaryDir dir;
    FakeContent::Log log;
    QStringList alerts;
};

// Of the eight dropped URLs, b.markdown, NOTES and empty.md open new windows. The binary files,
// the directory and the https URL are skipped without an alert, and a.md keeps its existing
// window, which makes four windows in all.
TEST_F(DropTest, DroppedTextFilesOpenAndAnOpenOneComesToTheFront) {
    AppDelegate delegate(options());
    delegate.open(dir.filePath("a.md"));
    DocumentWindow* a = delegate.window(dir.filePath("a.md"));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a));

    EXPECT_TRUE(
        drop(a, {url("b.markdown"), url("NOTES"), url("empty.md"), url("photo.png"), url("blob"),
                 url("folder.md"), QUrl("https://example.org/c.md"), url("a.md")}));
    EXPECT_NE(delegate.window(dir.filePath("b.markdown")), nullptr);
    EXPECT_NE(delegate.window(dir.filePath("NOTES")), nullptr);
    EXPECT_NE(delegate.window(dir.filePath("empty.md")), nullptr);
    EXPECT_EQ(delegate.window(dir.filePath("photo.png")), nullptr);
    EXPECT_EQ(delegate.window(dir.filePath("blob")), nullptr);
    EXPECT_EQ(delegate.windowCount(), 4);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();

    EXPECT_EQ(delegate.window(dir.filePath("a.md")), a);

    // Dropped on another window, an open file's own window comes to the front.
    DocumentWindow* b = delegate.window(dir.filePath("b.markdown"));
    b->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    // Dropping a.md on b's window activates a's window rather than opening another one.
    EXPECT_TRUE(drop(b, {url("a.md")}));
    EXPECT_TRUE(QTest::qWaitForWindowActive(a));
    EXPECT_EQ(delegate.windowCount(), 4);
}

// A dropped file that does not exist gives the same path alert as opening it directly, and the
// drop still counts as accepted.
TEST_F(DropTest, AFileThatCannotBeReadIsReportedAsFromTheMenu) {
    AppDelegate delegate(options());
    delegate.open(dir.filePath("a.md"));
    DocumentWindow* a = delegate.window(dir.filePath("a.md"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(drop(a, {url("gone.md")}));
    EXPECT_EQ(alerts, QStringList{dir.filePath("gone.md")});
    EXPECT_EQ(delegate.windowCount(), 1);
}

// A drag carrying only a web URL, or no URLs at all, is refused at the enter event.
TEST_F(DropTest, ADragWithoutLocalFilesIsRefused) {
    AppDelegate delegate(options());
    delegate.open(dir.filePath("a.md"));
    DocumentWindow* a = delegate.window(dir.filePath("a.md"));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(drop(a, {QUrl("https://example.org/c.md")}));
    EXPECT_FALSE(drop(a, {}));
    EXPECT_EQ(delegate.windowCount(), 1);
}

} // namespace
