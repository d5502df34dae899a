#include "DocumentObjects.h"
#include "Palette.h"
#include "TextDocumentBuilder.h"
#include "ViewTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Plain text with a placeholder character at each of the given positions.
AttributedString textWithPlaceholders(qsizetype length, std::initializer_list<qsizetype> at) {
    QString text(length, QLatin1Char('x'));
    for (qsizetype p = 79; p < length; p += 80)
        text[p] = QLatin1Char('\n');
    for (qsizetype p : at)
        text[p] = QChar::ObjectReplacementCharacter;
    return AttributedString(text);
}

AttributedString notice(qsizetype length) {
    return AttributedString(QString(length, QLatin1Char('n')));
}

QString storageText(PreviewTextView& preview) {
    return preview.document()->toPlainText();
}

} // namespace

TEST(PreviewTextViewTest, ShortDocumentIsLaidOutByStartAndQueuesNoStep) {
    ShownPreview shown;
    int completed = 0;
    QObject::connect(&shown.preview, &PreviewTextView::completed, [&] { ++completed; });
    auto session = shown.show("# Kısa\n\nBir paragraf.\n");
    EXPECT_FALSE(session->hasMore());
    EXPECT_EQ(shown.preview.laidOut(), shown.preview.storageLength());
    EXPECT_TRUE(shown.preview.isComplete());
    EXPECT_EQ(completed, 1);
    const int generation = shown.preview.generation();
    spinFor(30);
    EXPECT_EQ(shown.preview.generation(), generation);
    EXPECT_EQ(completed, 1);
}

TEST(PreviewTextViewTest, LongDocumentIsCompletedInStepsWithTheWholeText) {
    ShownPreview shown;
    const QByteArray markdown = longDocumentWithAnchor(1500);
    auto session = shown.show(markdown);
    EXPECT_TRUE(session->hasMore());
    EXPECT_EQ(shown.preview.laidOut(), PreviewTextView::firstLayout);
    ASSERT_TRUE(spinUntil([&] { return shown.preview.isComplete(); }));
    EXPECT_EQ(storageText(shown.preview), session->document().text);
}

TEST(PreviewTextViewTest, LongDocumentStaysAtTheTopWhileChunksAndDiagramsArrive) {
    // The document first, then the window, as an application window is shown.
    PreviewTextView preview;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview.textView());
    window.resize(900, 600);
    QList<DocumentRenderer::PendingDiagram> pending;
    preview.onPendingDiagrams = [&](const auto& list) { pending += list; };
    auto session = sessionFor("```mermaid\ngraph TD\nA-->B\n```\n\n" + longDocumentWithAnchor(300));
    preview.start(session->next(PreviewTextView::firstLayout), session);
    window.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = preview.textView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);

    ASSERT_TRUE(spinUntil([&] { return preview.isComplete(); }));
    ASSERT_FALSE(pending.isEmpty());
    EXPECT_TRUE(preview.replaceAttachment(pending[0].location, notice(40), preview.token()));
    ASSERT_TRUE(spinUntil([&] { return preview.isComplete(); }));
    spinFor(30);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(preview.topLocation(), 0);
    EXPECT_FALSE(preview.textView()->textCursor().hasSelection()) << "nothing selected";
}

TEST(PreviewTextViewTest, LocationsMapAroundReplacements) {
    ShownPreview shown;
    shown.preview.start(textWithPlaceholders(300, {100, 200}), nullptr);
    const int token = shown.preview.token();
    ASSERT_TRUE(shown.preview.replaceAttachment(100, notice(40), token));
    EXPECT_EQ(shown.preview.storageLocation(150), 189);
    EXPECT_EQ(shown.preview.storageLocation(100), 100);
    EXPECT_EQ(shown.preview.documentLocation(120), 100);
    EXPECT_EQ(shown.preview.documentLocation(189), 150);
    EXPECT_EQ(shown.preview.storageLength(), 339);
}

TEST(PreviewTextViewTest, ReplacementsInReverseOrderMapLikeInOrder) {
    ShownPreview shown;
    shown.preview.start(textWithPlaceholders(300, {100, 200}), nullptr);
    const int token = shown.preview.token();
    ASSERT_TRUE(shown.preview.replaceAttachment(200, notice(11), token));
    ASSERT_TRUE(shown.preview.replaceAttachment(100, notice(21), token));
    ASSERT_EQ(shown.preview.shifts().size(), 2u);
    EXPECT_EQ(shown.preview.shifts()[0].at, 100);
    // Each placeholder landed where the document put it.
    const QString text = storageText(shown.preview);
    EXPECT_EQ(text.mid(100, 21), QString(21, 'n'));
    EXPECT_EQ(text.mid(shown.preview.storageLocation(200), 11), QString(11, 'n'));
    EXPECT_EQ(shown.preview.storageLocation(250), 250 + 20 + 10);
    EXPECT_EQ(shown.preview.documentLocation(250 + 30), 250);
    EXPECT_EQ(shown.preview.documentLocation(shown.preview.storageLocation(200) + 5), 200);
}

TEST(PreviewTextViewTest, RefusesStaleTokensLocationsPastTheEndAndEmptyTexts) {
    ShownPreview shown;
    shown.preview.start(textWithPlaceholders(300, {100}), nullptr);
    const int old = shown.preview.token();
    shown.preview.start(textWithPlaceholders(300, {100}), nullptr);
    const QString before = storageText(shown.preview);
    const int generation = shown.preview.generation();
    auto attachment = std::make_shared<TextAttachment>();

    EXPECT_FALSE(shown.preview.replaceAttachment(100, notice(40), old));
    EXPECT_FALSE(shown.preview.replaceAttachment(100, attachment, old));
    const int token = shown.preview.token();
    EXPECT_FALSE(shown.preview.replaceAttachment(300, notice(5), token));
    EXPECT_FALSE(shown.preview.replaceAttachment(300, attachment, token));
    EXPECT_FALSE(shown.preview.replaceAttachment(100, AttributedString(), token));
    EXPECT_EQ(storageText(shown.preview), before);
    EXPECT_EQ(shown.preview.generation(), generation);
    EXPECT_TRUE(shown.preview.shifts().empty());

    // The last character is a valid place.
    EXPECT_TRUE(shown.preview.replaceAttachment(299, attachment, token));
    EXPECT_GT(shown.preview.generation(), generation);
}

TEST(PreviewTextViewTest, AttachmentReplacementKeepsTheCharacterAndItsLength) {
    ShownPreview shown;
    shown.preview.start(textWithPlaceholders(300, {100}), nullptr);
    auto attachment = std::make_shared<TextAttachment>();
    attachment->bounds = QRectF(0, 0, 200, 120);
    ASSERT_TRUE(shown.preview.replaceAttachment(100, attachment, shown.preview.token()));
    EXPECT_EQ(shown.preview.storageLength(), 300);
    EXPECT_TRUE(shown.preview.shifts().empty());
    // The line of the attachment grows to its height.
    const QTextBlock block = shown.preview.document()->findBlock(100);
    ASSERT_TRUE(spinUntil([&] { return shown.preview.isComplete(); }));
    EXPECT_GE(block.layout()->lineForTextPosition(100 - block.position()).height(), 120);
}

TEST(PreviewTextViewTest, ScrollToTopAppendsUntilTheTargetExists) {
    ShownPreview shown;
    auto session = shown.show(longDocumentWithAnchor(3000));
    const qsizetype target = session->document().text.indexOf(QStringLiteral("Paragraf 2500 "));
    ASSERT_GT(target, shown.preview.storageLength());
    shown.preview.scroll(target);
    EXPECT_GT(shown.preview.storageLength(), target);
    EXPECT_EQ(shown.preview.topLocation(), target);

    // Past the end: the last character comes to the top as far as the view can scroll.
    shown.preview.scroll(1 << 30);
    EXPECT_FALSE(session->hasMore());
    QScrollBar* bar = shown.preview.textView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(PreviewTextViewTest, ScrollingWithoutTargetOrTextDoesNothing) {
    ShownPreview shown;
    shown.show(longDocumentWithAnchor(200));
    QScrollBar* bar = shown.preview.textView()->verticalScrollBar();
    bar->setValue(300);
    shown.preview.scroll(0);
    EXPECT_EQ(bar->value(), 300);
    shown.preview.start(AttributedString(), nullptr);
    shown.preview.scroll(50);
    EXPECT_EQ(bar->value(), 0);
}

TEST(PreviewTextViewTest, BuilderKeepsPositionsFormatsAndSpacing) {
    AttributedString text(QStringLiteral("başlık\n\nkod\r\nsatır\u2028iki\n"));
    auto heading = std::make_shared<ParagraphStyle>();
    heading->paragraphSpacing = 4;
    auto code = std::make_shared<ParagraphStyle>();
    code->paragraphSpacingBefore = 16;
    code->paragraphSpacing = 24;
    text.add(AttributeKey::paragraphStyle, {0, 7}, ParagraphStylePtr(heading));
    text.add(AttributeKey::paragraphStyle, {7, text.length() - 7}, ParagraphStylePtr(code));
    text.add(AttributeKey::foreground, {0, 6}, Palette::link);
    text.add(AttributeKey::link, {8, 3}, QUrl("https://example.org/k"));

    QTextDocument document;
    TextDocumentBuilder(&document).append(text);
    // One position per character: line breaks of every kind are blocks or line separators.
    EXPECT_EQ(TextDocumentBuilder::length(&document), text.length());
    const QTextBlock second = document.findBlock(7);
    // The space between two paragraphs is the first one's "after" plus the second's
    // "before", all on one side.
    EXPECT_EQ(second.blockFormat().topMargin(), 4 + 16);
    EXPECT_EQ(document.findBlock(8).blockFormat().topMargin(), 24 + 16);
    QTextCursor cursor(&document);
    cursor.setPosition(9);
    EXPECT_EQ(cursor.charFormat().anchorHref(), "https://example.org/k");
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Palette::link.resolved(false));

    TextDocumentBuilder::recolor(&document, true);
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Palette::link.resolved(true));
}

// A large document the view has let go is taken apart from its end over several turns of
// the event loop, and is gone at the end; a small one goes in the next turn.
TEST(PreviewTextViewTest, ReplacedDocumentsAreFreedInLaterTurns) {
    PreviewTextView preview;
    preview.textView()->resize(600, 400);
    preview.start(textWithPlaceholders(400'000, {}), nullptr);
    QPointer<QTextDocument> large = preview.document();
    large->documentLayout()->documentSize(); // laid out, as a shown document would be

    preview.start(notice(10), nullptr);
    ASSERT_TRUE(large) << "freed inside start";
    const int before = large->characterCount();
    QCoreApplication::processEvents();
    ASSERT_TRUE(large) << "freed in one turn";
    EXPECT_LT(large->characterCount(), before);
    EXPECT_EQ(large->toPlainText(), textWithPlaceholders(400'000, {}).string().left(
                                        large->characterCount() - 1))
        << "the text goes from the end";
    QElapsedTimer clock;
    clock.start();
    while (large && clock.elapsed() < 10'000) {
        QThread::msleep(1); // later turns come once a frame
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(large);

    QPointer<QTextDocument> small = preview.document();
    preview.start(notice(20), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(small);
}

// The view going away while an old document is still being taken apart takes it along.
TEST(PreviewTextViewTest, ViewGoingAwayTakesARetiringDocumentAlong) {
    QPointer<QTextDocument> large;
    {
        PreviewTextView preview;
        preview.start(textWithPlaceholders(400'000, {}), nullptr);
        large = preview.document();
        preview.start(notice(10), nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(large);
    }
    EXPECT_FALSE(large);
    QCoreApplication::processEvents(); // a step still queued for it finds nothing to do
}
