#include "Appearance.h"
#include "DocumentObjects.h"
#include "Palette.h"
#include "FindBar.h"
#include "TextDocumentBuilder.h"
#include "ViewTestSupport.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QUrl documentURL = QUrl::fromLocalFile(QStringLiteral("/tmp/sorbak-view-test/doc.md"));

QByteArray tableDocument(int paragraphs = 200) {
    QByteArray text = "# Tablo\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraf " + QByteArray::number(i) + " ve biraz daha metin.\n\n";
    return text;
}

QStringList captured;
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    captured.append(QString::fromUtf8(context.category) + ": " + message);
}

} // namespace

TEST(MarkdownViewControllerTest, WidthRules) {
    struct Case {
        qreal available, content, inset;
    };
    for (const Case& c : {Case{300, 240, 40}, Case{320, 240, 40}, Case{600, 520, 40},
                          Case{800, 720, 40}, Case{1000, 720, 140}, Case{1200, 720, 240}}) {
        EXPECT_EQ(MarkdownViewController::contentWidth(c.available), c.content) << c.available;
        EXPECT_EQ(MarkdownViewController::horizontalInset(c.available), c.inset) << c.available;
    }
}

TEST(MarkdownViewControllerTest, InsetsFollowTheViewAndWideningDoesNotRenderAgain) {
    ShownController shown(1000);
    shown.controller.show(tableDocument(), documentURL);
    EXPECT_EQ(shown.controller.renderedWidth(), 720);
    EXPECT_TRUE(shown.controller.widthSensitive());
    const QPointF origin = shown.controller.preview().layoutManager().containerOrigin();
    EXPECT_EQ(origin, QPointF(140, 28));
    EXPECT_EQ(shown.controller.preview().layoutManager().containerWidth(), 720);

    const int displays = shown.controller.displayCount();
    shown.setViewportWidth(1200);
    spinFor(250);
    EXPECT_EQ(shown.controller.displayCount(), displays);
    EXPECT_EQ(shown.controller.preview().layoutManager().containerOrigin().x(), 240);
}

TEST(MarkdownViewControllerTest, NarrowingRendersATableDocumentOnceAfterTheDelay) {
    ShownController shown(1000);
    shown.controller.show(tableDocument(400), documentURL);
    ASSERT_TRUE(spinUntil([&] { return shown.controller.preview().isComplete(); }));
    PreviewTextView& preview = shown.controller.preview();
    const qsizetype target = preview.session()->document().text.indexOf("Paragraf 150 ");
    preview.scroll(target);
    const qsizetype top = preview.topLocation();
    const int displays = shown.controller.displayCount();

    // A live resize: several layout passes, each within the delay of the one before.
    for (int width : {900, 800, 700, 600}) {
        shown.setViewportWidth(width);
        spinFor(40);
    }
    EXPECT_EQ(shown.controller.displayCount(), displays);
    spinFor(200);
    EXPECT_EQ(shown.controller.displayCount(), displays + 1);
    EXPECT_EQ(shown.controller.renderedWidth(), 520);
    // The paragraph that was at the top is still there.
    const QTextBlock before = preview.document()->findBlock(int(preview.storageLocation(top)));
    EXPECT_EQ(preview.topLocation(), top);
    EXPECT_TRUE(before.text().startsWith("Paragraf 150 "));
}

TEST(MarkdownViewControllerTest, LongDocumentOpensAtItsTopAndStaysThere) {
    // Front matter first, a table to make it width-sensitive, then far more than one chunk.
    const QByteArray markdown = "---\nbaşlık: Uzun\n---\n\n" + tableDocument(300);
    // As the application does it: the document goes in first, then the window is shown (at
    // a width other than the one rendered for, so that a re-render follows).
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    MarkdownViewController controller;
    layout->addWidget(controller.view());
    window.resize(700, 600);
    PreviewTextView& preview = controller.preview();
    QScrollBar* bar = preview.textView()->verticalScrollBar();
    controller.show(markdown, documentURL);
    const int displays = controller.displayCount();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(preview.topLocation(), 0);

    // The rest comes in, and the width change renders again; the top stays the top.
    ASSERT_TRUE(spinUntil([&] { return controller.displayCount() == displays + 1; }));
    ASSERT_TRUE(spinUntil([&] { return preview.isComplete(); }));
    spinFor(50);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(preview.topLocation(), 0);
    EXPECT_TRUE(preview.document()->firstBlock().text().contains("başlık"));
    EXPECT_FALSE(preview.textView()->textCursor().hasSelection()) << "nothing selected";
}

TEST(MarkdownViewControllerTest, DocumentsWithoutTablesOrImagesDoNotRenderAgain) {
    ShownController shown(1000);
    shown.controller.show("# Başlık\n\nDüz metin.\n", documentURL);
    EXPECT_FALSE(shown.controller.widthSensitive());
    const int displays = shown.controller.displayCount();
    shown.setViewportWidth(300);
    spinFor(250);
    EXPECT_EQ(shown.controller.displayCount(), displays);
    // The inset stays 40 in a narrow view.
    EXPECT_EQ(shown.controller.preview().layoutManager().containerOrigin().x(), 40);
}

TEST(MarkdownViewControllerTest, NarrowViewRendersAt240AndUnlaidViewAt720) {
    {
        ShownController shown(300);
        shown.controller.show(tableDocument(2), documentURL);
        EXPECT_EQ(shown.controller.renderedWidth(), 240);
    }
    MarkdownViewController unshown;
    unshown.show(tableDocument(2), documentURL);
    EXPECT_EQ(unshown.renderedWidth(), 720);
}

TEST(MarkdownViewControllerTest, AnchorLinkInAPartlyRenderedDocumentScrollsToItsTarget) {
    ShownController shown(1000);
    shown.controller.show(longDocumentWithAnchor(3000), documentURL);
    PreviewTextView& preview = shown.controller.preview();
    ASSERT_TRUE(preview.sessionHasMore());
    ASSERT_TRUE(shown.controller.anchors().contains("son-bolum"));
    const qsizetype target = shown.controller.anchors().value("son-bolum").location;

    EXPECT_TRUE(shown.controller.clickedOnLink(QUrl("sorbak-anchor:son-bolum"), 0));
    EXPECT_FALSE(preview.sessionHasMore());
    QScrollBar* bar = shown.text()->verticalScrollBar();
    EXPECT_GT(bar->value(), 0);
    // The target is in view and its line is highlighted.
    const qsizetype top = preview.topLocation();
    EXPECT_LE(top, target);
    ASSERT_TRUE(shown.text()->findIndicator());
    const QTextBlock block = preview.document()->findBlock(int(preview.storageLocation(target)));
    EXPECT_EQ(shown.text()->findIndicator()->location, block.position());
    EXPECT_EQ(block.text(), "Son bolum");

    // An anchor that does not exist changes nothing.
    const int value = bar->value();
    EXPECT_TRUE(shown.controller.clickedOnLink(QUrl("sorbak-anchor:yok"), 0));
    EXPECT_EQ(bar->value(), value);
}

TEST(MarkdownViewControllerTest, OtherLinksGoToTheDesktopAndRefusalsAreLogged) {
    ShownController shown(1000);
    QList<QUrl> opened;
    bool accept = true;
    shown.controller.openURL = [&](const QUrl& url) {
        opened.append(url);
        return accept;
    };
    const QUrl web("https://example.org/a?b=c");
    EXPECT_TRUE(shown.controller.clickedOnLink(web, 0));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], web);

    captured.clear();
    accept = false;
    QtMessageHandler previous = qInstallMessageHandler(capture);
    EXPECT_TRUE(shown.controller.clickedOnLink(QUrl("mailto:kisi@example.org"), 0));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(captured.contains("com.wrenfold.sorbak.preview: open failed: mailto:kisi@example.org"))
        << captured.join('\n').toStdString();
}

TEST(MarkdownViewControllerTest, DisplayLogsItsTimingOnlyWhenDebugOutputIsOn) {
    captured.clear();
    QtMessageHandler previous = qInstallMessageHandler(capture);
    MarkdownViewController controller;
    controller.show("# Bir\n", documentURL);
    EXPECT_EQ(captured, QStringList()) << "quiet by default";
    QLoggingCategory::setFilterRules("com.wrenfold.sorbak.*.debug=true");
    controller.show("# Bir\n", documentURL);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(captured.size(), 1);
    EXPECT_TRUE(QRegularExpression("^com\\.wrenfold\\.sorbak\\.preview: prepare ms=[0-9.]+ "
                                   "core=[0-9.]+ show=[0-9.]+ bytes=6$")
                    .match(captured[0])
                    .hasMatch())
        << captured[0].toStdString();
}

TEST(MarkdownViewControllerTest, DiagramOfAPreviousDocumentNeverLandsInTheNext) {
    ShownController shown(1000);
    const QByteArray diagram = "Önce\n\n```mermaid\ngraph LR\n  A[Bir] --> B[İki]\n```\n\nSonra\n";
    shown.controller.show(diagram, documentURL);
    ASSERT_EQ(shown.controller.diagramsInFlight(), 1);
    const QByteArray plain = "Bambaşka bir belge, diyagramı yok, ama yeterince uzun bir metin.\n";
    shown.controller.show(plain, documentURL);
    const QString before = shown.controller.preview().document()->toPlainText();
    ASSERT_TRUE(spinUntil([&] { return shown.controller.diagramsInFlight() == 0; }));
    spinFor(20);
    EXPECT_EQ(shown.controller.preview().document()->toPlainText(), before);
    EXPECT_TRUE(shown.controller.preview().shifts().empty());

    // Shown alone, a diagram replaces its placeholder (another one: the first is cached now).
    shown.controller.show("```mermaid\ngraph TD\n  X[Üç] --> Y[Dört]\n```\n", documentURL);
    ASSERT_EQ(shown.controller.diagramsInFlight(), 1);
    PreviewTextView& preview = shown.controller.preview();
    const qsizetype at = preview.document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0);
    QTextCursor cursor(preview.document());
    cursor.setPosition(int(at + 1));
    const int placeholder = cursor.charFormat().intProperty(TextFormats::attachmentId);
    const AttachmentPtr pending = DocumentObjects::of(preview.document())->attachment(placeholder);
    ASSERT_TRUE(spinUntil([&] { return shown.controller.diagramsInFlight() == 0; }));
    const AttachmentPtr drawn = DocumentObjects::of(preview.document())->attachment(placeholder);
    ASSERT_TRUE(drawn);
    EXPECT_NE(drawn, pending);
    EXPECT_TRUE(shown.controller.failedDiagrams().isEmpty());
}

TEST(MarkdownViewControllerTest, FindHighlightsCountsAndSteps) {
    ShownController shown(1000);
    shown.controller.show("Elma armut.\n\nELMA ve elma.\n\n| elma | x |\n|---|---|\n| y | z |\n",
                          documentURL);
    shown.controller.showFind();
    FindBar* bar = shown.controller.findBar();
    EXPECT_TRUE(bar->isVisible());
    bar->field()->setText("elma");
    EXPECT_EQ(bar->matches().size(), 4u);
    EXPECT_EQ(shown.text()->findMatches().size(), 4u);
    EXPECT_EQ(bar->countText(), "1 / 4 eşleşme");

    shown.controller.findNext();
    EXPECT_EQ(bar->current(), 1);
    shown.controller.findPrevious();
    shown.controller.findPrevious();
    EXPECT_EQ(bar->current(), 3); // wraps around
    EXPECT_EQ(bar->countText(), "4 / 4 eşleşme");

    // Enter and Shift+Enter in the field, Esc closes.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(bar->field(), &enter);
    EXPECT_EQ(bar->current(), 0);
    QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QCoreApplication::sendEvent(bar->field(), &shiftEnter);
    EXPECT_EQ(bar->current(), 3);

    bar->field()->setText("armutlar");
    EXPECT_EQ(bar->countText(), "Bulunamadı");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar->field(), &escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(shown.text()->findMatches().empty());
}

TEST(MarkdownViewControllerTest, FindIgnoresCaseAndDoesNotOverlap) {
    const std::vector<TextRange> matches = FindBar::search("aaaa Aa", "aa");
    EXPECT_EQ(matches, (std::vector<TextRange>{{0, 2}, {2, 2}, {5, 2}}));
    EXPECT_TRUE(FindBar::search("abc", "").empty());
}

TEST(MarkdownViewControllerTest, FindFoldsCaseLetterByLetterWithTurkishDottedAndDotlessI) {
    struct Case {
        QString text;
        QString query;
        std::vector<TextRange> matches;
    };
    const Case cases[] = {
        {u"bağlantı, BAĞLANTI ve Bağlantı"_s, u"BAĞLANTI"_s, {{0, 8}, {10, 8}, {22, 8}}},
        {u"İstanbul istanbul ISTANBUL ıstanbul"_s,
         u"istanbul"_s,
         {{0, 8}, {9, 8}, {18, 8}, {27, 8}}},
        {u"kısım KISIM kiSim"_s, u"KıSıM"_s, {{0, 5}, {6, 5}, {12, 5}}},
        {u"ΣΊΣΥΦΟΣ σίσυφος"_s, u"σίσυφος"_s, {{0, 7}, {8, 7}}},
        {u"ПРИВЕТ привет"_s, u"Привет"_s, {{0, 6}, {7, 6}}},
        // Offsets stay those of the text: letters outside the first plane count two.
        {u"😀 Ab 𐐀 x"_s, u"AB"_s, {{3, 2}}},
        {u"😀 Ab 𐐀 x"_s, u"𐐨 X"_s, {{6, 4}}},
        // Simple folding only: one letter never becomes two.
        {u"straße STRASSE"_s, u"STRASSE"_s, {{7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(FindBar::search(c.text, c.query), c.matches);
    }
}

TEST(MarkdownViewControllerTest, ColoursFollowTheAppearanceWithoutRenderingAgain) {
    ShownController shown(1000);
    Appearance::setOverride(false);
    shown.controller.show("Bir [bağlantı](https://example.org) ve `kod`.\n", documentURL);
    QTextDocument* document = shown.controller.preview().document();
    const qsizetype link = document->toPlainText().indexOf("bağlantı") + 1;
    const qsizetype code = document->toPlainText().indexOf("kod") + 1;
    auto formatAt = [&](qsizetype position) {
        QTextCursor cursor(document);
        cursor.setPosition(int(position));
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt(link).foreground().color(), Palette::link.resolved(false));
    const int displays = shown.controller.displayCount();
    Appearance::setOverride(true);
    EXPECT_EQ(formatAt(link).foreground().color(), Palette::link.resolved(true));
    EXPECT_EQ(formatAt(code).background().color(), Palette::inlineCodeBg.resolved(true));
    EXPECT_EQ(shown.controller.displayCount(), displays);
    EXPECT_EQ(shown.controller.preview().document(), document);
    Appearance::setOverride(std::nullopt);
}
