#include "PreviewTestSupport.h"

#include "FindBar.h"
#include "MarkdownTextView.h"
#include "PreviewWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Set SORBAK_TEST_GRAB_DIR to look at the windows as the tests see them.
void saveGrab(QWidget& window) {
    const QString grabs = qEnvironmentVariable("SORBAK_TEST_GRAB_DIR");
    if (grabs.isEmpty()) return;
    window.grab().save(grabs + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
}

// A preview window showing a file, active and ready for keys.
struct OpenWindow {
    QTemporaryDir dir;
    PreviewWindow window;

    explicit OpenWindow(const QByteArray& markdown = "# Başlık\n\nBir iki üç, bir metin.\n") {
        window.open(writeFile(dir, QStringLiteral("belge.md"), markdown));
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(spinUntil([this] { return window.prepared(); }));
        saveGrab(window);
    }

    FindBar* findBar() { return window.controller().findBar(); }
    MarkdownTextView* text() { return window.controller().preview().textView(); }
};

TEST(PreviewWindow, ShowsTheDocumentWithTheFileNameAsTitle) {
    OpenWindow open;
    EXPECT_FALSE(open.window.error());
    EXPECT_EQ(open.window.windowTitle(), QStringLiteral("belge.md"));
    EXPECT_TRUE(open.text()->isVisible());
    EXPECT_TRUE(open.text()->toPlainText().contains(QStringLiteral("Bir iki üç")));
    EXPECT_FALSE(open.window.errorLabel()->isVisible());
}

TEST(PreviewWindow, AnUnreadableFileShowsTheErrorInsteadOfAnEmptyView) {
    QTemporaryDir dir;
    PreviewWindow window;
    window.open(dir.filePath(QStringLiteral("kayıp.md")));
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.prepared(); }));
    saveGrab(window);
    ASSERT_TRUE(window.error());
    EXPECT_TRUE(window.errorLabel()->isVisible());
    EXPECT_FALSE(window.controller().preview().textView()->isVisible());
    EXPECT_EQ(window.errorLabel()->text(), QStringLiteral("“kayıp.md” açılamadı: dosya yok"));
}

TEST(PreviewWindow, FindShortcutsAreTheWindowsOwn) {
    OpenWindow open;
    QTest::keyClick(open.text(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(open.findBar()->isVisible());
    EXPECT_TRUE(open.findBar()->field()->hasFocus());
    QTest::keyClicks(open.findBar()->field(), QStringLiteral("bir"));
    ASSERT_TRUE(spinUntil([&] { return open.findBar()->matches().size() == 2; }, 3000));
    saveGrab(open.window);
    const int first = open.findBar()->current();
    QTest::keyClick(open.text(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_NE(open.findBar()->current(), first);
    QTest::keyClick(open.text(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(open.findBar()->current(), first);
}

TEST(PreviewWindow, EscClosesTheFindBarFirstAndThenTheWindow) {
    OpenWindow open;
    open.window.controller().showFind();
    ASSERT_TRUE(open.findBar()->isVisible());
    QTest::keyClick(open.findBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(open.findBar()->isVisible());
    EXPECT_TRUE(open.window.isVisible());
    QTest::keyClick(open.text(), Qt::Key_Escape);
    EXPECT_FALSE(open.window.isVisible());
}

TEST(PreviewWindow, SpaceClosesTheWindowUnlessTheFindFieldIsBeingTypedIn) {
    OpenWindow open;
    open.window.controller().showFind();
    ASSERT_TRUE(open.findBar()->field()->hasFocus());
    QTest::keyClicks(open.findBar()->field(), QStringLiteral("iki metin"));
    EXPECT_EQ(open.findBar()->field()->text(), QStringLiteral("iki metin"));
    EXPECT_TRUE(open.window.isVisible());

    // With the find bar still open but the text focused, Space closes.
    open.text()->setFocus();
    QTest::keyClick(open.text(), Qt::Key_Space);
    EXPECT_FALSE(open.window.isVisible());
}

} // namespace
