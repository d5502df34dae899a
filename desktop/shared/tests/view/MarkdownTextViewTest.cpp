#include "TableRowDrawing.h"
#include "ViewTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

void click(QWidget* widget, QPoint point, QEvent::Type type = QEvent::MouseButtonPress) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The viewport point over a table cell's first character.
QPoint cellPoint(ShownPreview& shown, int row, int column) {
    DecoratingLayoutManager& manager = shown.preview.layoutManager();
    const auto runs = manager.runs({0, shown.preview.storageLength()});
    const auto& cell = runs[size_t(row)].decoration->tableRow()->cells()[column];
    const QPointF p = manager.containerOrigin() + runs[size_t(row)].rect.topLeft() +
                      cell.rect.topLeft() + QPointF(4, cell.rect.height() / 2);
    return p.toPoint() - QPoint(0, shown.preview.textView()->verticalScrollBar()->value());
}

const QByteArray table = "| Ad | Site |\n|---|---|\n| bir | [örnek](https://example.org/x) |\n";

} // namespace

TEST(MarkdownTextViewTest, SingleClickOnATableLinkGoesToTheHandler) {
    ShownPreview shown;
    shown.show(table);
    MarkdownTextView* view = shown.preview.textView();
    QList<std::pair<QUrl, int>> clicks;
    view->linkHandler = [&](const QUrl& url, int index) {
        clicks.append({url, index});
        return true;
    };
    const QPoint point = cellPoint(shown, 1, 1);
    click(view->viewport(), point);
    click(view->viewport(), point, QEvent::MouseButtonRelease);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].first, QUrl("https://example.org/x"));
    // The character under the pointer lies in the row's hidden text.
    const QTextBlock row = shown.preview.document()->findBlock(clicks[0].second);
    EXPECT_TRUE(row.text().contains("örnek"));

    // Beside the word nothing is followed.
    click(view->viewport(), cellPoint(shown, 1, 0));
    EXPECT_EQ(clicks.size(), 1);
}

TEST(MarkdownTextViewTest, PointerOverATableLinkShowsTheHand) {
    ShownPreview shown;
    shown.show(table);
    MarkdownTextView* view = shown.preview.textView();
    QMouseEvent over(QEvent::MouseMove, cellPoint(shown, 1, 1), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &over);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent away(QEvent::MouseMove, cellPoint(shown, 1, 0), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &away);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST(MarkdownTextViewTest, OrdinaryLinksFollowOnRelease) {
    ShownPreview shown;
    shown.show("Bir [bağlantı](https://example.org/b) burada.\n");
    MarkdownTextView* view = shown.preview.textView();
    QList<QUrl> clicks;
    view->linkHandler = [&](const QUrl& url, int) {
        clicks.append(url);
        return true;
    };
    const QRect word = view->cursorRect([&] {
        QTextCursor c(shown.preview.document());
        c.setPosition(int(shown.preview.document()->toPlainText().indexOf("bağlantı") + 2));
        return c;
    }());
    click(view->viewport(), word.center());
    click(view->viewport(), word.center(), QEvent::MouseButtonRelease);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0], QUrl("https://example.org/b"));
}

TEST(MarkdownTextViewTest, CopyGivesPlainTextWithTabSeparatedRows) {
    ShownPreview shown;
    shown.show("| a | b |\n|---|---|\n| c | d |\n\nSon.\n");
    MarkdownTextView* view = shown.preview.textView();
    view->selectAll();
    view->copy();
    // After the line with the word count, the rows as tab-separated cells.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith("\na\tb\nc\td\nSon.\n"))
        << QApplication::clipboard()->text().toStdString();
}

TEST(MarkdownTextViewTest, ReadingKeysMoveThroughALongDocument) {
    ShownController shown(1000, 600);
    PreviewTextView& preview = shown.controller.preview();
    MarkdownTextView* view = shown.text();
    QScrollBar* bar = view->verticalScrollBar();
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view, &event);
    };
    auto lastLineVisible = [&] {
        const QPoint bottom(10, view->viewport()->height() - 1);
        const int at = preview.document()->documentLayout()->hitTest(view->documentPoint(bottom),
                                                                     Qt::FuzzyHit);
        return at >= preview.storageLength() - 8;
    };

    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::NoModifier)}) {
        SCOPED_TRACE(int(modifiers));
        shown.controller.show(longDocumentWithAnchor(3000),
                              QUrl::fromLocalFile("/tmp/sorbak-view-test/doc.md"));
        ASSERT_TRUE(preview.sessionHasMore());
        press(Qt::Key_End, modifiers);
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "at the end at once";
        // The rest of the document comes in and is laid out; the view stays at its end.
        ASSERT_TRUE(spinUntil([&] { return preview.isComplete(); }));
        spinFor(30);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(lastLineVisible());

        press(Qt::Key_Home, modifiers);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(preview.topLocation(), 0);
    }

    // Pages and lines, forward and back.
    const int page = bar->pageStep();
    const int line = bar->singleStep();
    ASSERT_GT(page, 3 * line);
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int delta;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, page}, {Qt::Key_PageUp, Qt::NoModifier, -page},
        {Qt::Key_Space, Qt::NoModifier, page},    {Qt::Key_Space, Qt::ShiftModifier, -page},
        {Qt::Key_Down, Qt::NoModifier, line},     {Qt::Key_Up, Qt::NoModifier, -line},
    };
    bar->setValue(5 * page);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        const int before = bar->value();
        press(step.key, step.modifiers);
        EXPECT_EQ(bar->value() - before, step.delta);
    }
}
