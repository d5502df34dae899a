#include "CoreBridge.h"
#include "DocumentRenderer.h"
#include "DocumentRendererTables.h"
#include "Palette.h"
#include "RenderSession.h"
#include "SessionFixture.h"
#include "TableRowDrawing.h"
#include "TextWidth.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <cmath>

namespace {

using namespace DocumentRenderer;
using K = AttributeKey;

DecorationPtr decorationAt(const AttributedString& text, qsizetype position) {
    const DecorationPtr* d = text.value<DecorationPtr>(K::sorbakDecoration, position);
    return d ? *d : nullptr;
}

const ParagraphStyle* styleAt(const AttributedString& text, qsizetype position) {
    const ParagraphStylePtr* s = text.value<ParagraphStylePtr>(K::paragraphStyle, position);
    return s ? s->get() : nullptr;
}

Chunk renderAll(const CoreDocument& doc, qreal width, QHash<qint64, TableLayout>& layouts) {
    return chunk(doc, {0, doc.paras.size()}, {0, doc.spans.size()}, width, layouts);
}

TEST(TableLayoutTest, ColumnWidthsByTheThreeRules) {
    // Natural widths that fit are kept.
    EXPECT_EQ(columnWidths({100, 36, 80}, {50, 36, 80}, 400), (QList<qreal>{100, 36, 80}));

    // The missing space comes from each column in proportion to how much it can shrink.
    const QList<qreal> shared = columnWidths({200, 300}, {100, 100}, 400);
    ASSERT_EQ(shared.size(), 2);
    EXPECT_NEAR(shared[0], 100 + 200.0 * 100 / 300, 1e-9);
    EXPECT_NEAR(shared[1], 100 + 200.0 * 200 / 300, 1e-9);
    EXPECT_NEAR(shared[0], 166.67, 0.005);
    EXPECT_NEAR(shared[1], 233.33, 0.005);

    // Longest words that do not fit: one common cap, narrow columns keep their width. The
    // cap approaches 150 from below.
    const QList<qreal> capped = columnWidths({400, 60}, {300, 50}, 200);
    ASSERT_EQ(capped.size(), 2);
    EXPECT_LE(capped[0], 150);
    EXPECT_NEAR(capped[0], 150, 1e-6);
    EXPECT_EQ(capped[1], 50);
}

TEST(TableLayoutTest, MeasuresTheFirstFiftyRowsWithTheirFonts) {
    SessionFixture f;
    f.para(ParaKind::body, "intro");
    QList<QStringList> rows{{"Name", "Note"}};
    for (int r = 1; r < 70; ++r)
        rows.append({QStringLiteral("row %1").arg(r), r == 60 ? QString(300, u'w') : QString()});
    const qint64 t = f.table(rows, {0, 3});
    const qsizetype near = 1 + 2 * 30; // a cell of row 30: the layout looks back to row 0

    const TableLayout layout = tableLayout(f.doc, t, near, 700);
    ASSERT_EQ(layout.columns.size(), 2);
    const qreal first = std::max(std::ceil(TextWidth::of("Name", tableHeaderFont())),
                                 std::ceil(TextWidth::of("row 49", tableBodyFont()))) +
                        12;
    EXPECT_EQ(layout.columns[0].width, first);
    EXPECT_EQ(layout.columns[0].x, 0);
    EXPECT_EQ(layout.columns[0].alignment, TextAlignment::natural);
    // Row 60's long cell does not count; the empty cells count 36.
    EXPECT_EQ(layout.columns[1].width,
              std::max<qreal>(36, std::ceil(TextWidth::of("Note", tableHeaderFont())) + 12));
    EXPECT_EQ(layout.columns[1].x, first);
    EXPECT_EQ(layout.columns[1].alignment, TextAlignment::right);

    // A table number the document does not know gives one column.
    EXPECT_EQ(tableLayout(f.doc, 7, near, 700).columns.size(), 1);
}

TEST(TableLayoutTest, RowsBecomeHiddenTabSeparatedLinesWithDrawnCells) {
    SessionFixture f;
    f.para(ParaKind::body, "before");
    const qint64 t = f.table({{"Ad", "Değer"}, {"a", "see docs"}, {"b", "c"}}, {0, 2});
    f.para(ParaKind::body, "after");
    const qint64 link = f.doc.links.size();
    f.doc.links.append("https://example.org/docs");
    f.span(4, SpanStyle::link, "docs", link);

    QHash<qint64, TableLayout> layouts;
    const Chunk c = renderAll(f.doc, 700, layouts);
    EXPECT_EQ(c.text.string(), "before\nAd\tDeğer\na\tsee docs\nb\tc\nafter\n");
    ASSERT_TRUE(layouts.contains(t));
    const TableLayout& layout = layouts[t];

    const qsizetype header = c.text.string().indexOf("Ad");
    const qsizetype body = c.text.string().indexOf("a\t");
    const qsizetype last = c.text.string().indexOf("b\t");
    const DecorationPtr headerRow = decorationAt(c.text, header);
    const DecorationPtr bodyRow = decorationAt(c.text, body);
    const DecorationPtr lastRow = decorationAt(c.text, last);
    ASSERT_TRUE(headerRow && bodyRow && lastRow);
    EXPECT_NE(headerRow, bodyRow);
    EXPECT_EQ(decorationAt(c.text, body + 10), bodyRow) << "the line feed belongs to the row";
    EXPECT_EQ(decorationAt(c.text, body + 11), lastRow);
    EXPECT_EQ(decorationAt(c.text, 0), nullptr);

    // The header's grid line is the darker one; only the last row has space below.
    ASSERT_EQ(headerRow->kind(), Decoration::Kind::tableRow);
    EXPECT_EQ(headerRow->tableRow()->line(), Palette::tableHeaderRule);
    EXPECT_EQ(bodyRow->tableRow()->line(), Palette::tableRule);
    EXPECT_EQ(bodyRow->bottomGap(), 0);
    EXPECT_EQ(lastRow->bottomGap(), 12);
    EXPECT_EQ(styleAt(c.text, body)->paragraphSpacing, 0);
    EXPECT_EQ(styleAt(c.text, last)->paragraphSpacing, 12);

    // Cells: semibold header text, column bands, rectangles padded by 6, character ranges
    // that include the separator.
    const auto& headerCells = headerRow->tableRow()->cells();
    ASSERT_EQ(headerCells.size(), 2);
    EXPECT_EQ(headerCells[0].text.string(), "Ad");
    EXPECT_EQ(headerCells[0].text.value<QFont>(K::font, 0)->weight(), QFont::DemiBold);
    EXPECT_EQ(headerCells[1].text.string(), "Değer");
    EXPECT_EQ(headerCells[1].characters, (TextRange{3, 6}));
    EXPECT_EQ(headerCells[1].column,
              (TableRowDrawing::Column{layout.columns[1].x, layout.columns[1].width}));
    EXPECT_EQ(headerCells[1].rect.x(), layout.columns[1].x + 6);
    EXPECT_EQ(headerCells[1].rect.y(), 6);
    EXPECT_EQ(headerCells[1].rect.width(), layout.columns[1].width - 12);
    EXPECT_EQ((*headerCells[1].text.value<ParagraphStylePtr>(K::paragraphStyle, 0))->alignment,
              TextAlignment::center);
    EXPECT_EQ(headerCells[1].text.value<DecorationPtr>(K::sorbakDecoration, 0), nullptr);

    // The row line is exactly one body line plus padding tall, and its tabs advance half a
    // pixel at a time.
    const ParagraphStyle* rowStyle = styleAt(c.text, body);
    const qreal line = std::ceil(QFontMetricsF(tableBodyFont()).height());
    EXPECT_EQ(headerCells[0].rect.height(), line);
    EXPECT_EQ(rowStyle->minimumLineHeight, line + 12);
    EXPECT_EQ(rowStyle->maximumLineHeight, line + 12);
    EXPECT_EQ(rowStyle->defaultTabInterval, 0.5);
    ASSERT_GE(rowStyle->tabStops.size(), 2);
    EXPECT_EQ(rowStyle->tabStops[0].location, 0.5);
    EXPECT_EQ(rowStyle->tabStops[1].location, 1.0);

    // The row's own text is a transparent one-pixel font, without its link.
    const QFont* hidden = c.text.value<QFont>(K::font, body + 2);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->pixelSize(), 1);
    EXPECT_EQ(c.text.value<DynamicColor>(K::foreground, body + 2)->resolved(false).alpha(), 0);
    EXPECT_EQ(c.text.value<QUrl>(K::link, c.text.string().indexOf("docs")), nullptr);

    // The link lives on in the cell, in the link colour.
    const TableRowDrawing::Cell& linked = bodyRow->tableRow()->cells()[1];
    const qsizetype docs = linked.text.string().indexOf("docs");
    ASSERT_NE(linked.text.value<QUrl>(K::sorbakCellLink, docs), nullptr);
    EXPECT_EQ(*linked.text.value<QUrl>(K::sorbakCellLink, docs), QUrl("https://example.org/docs"));
    EXPECT_EQ(*linked.text.value<DynamicColor>(K::foreground, docs), Palette::link);
    EXPECT_EQ(linked.text.value<QUrl>(K::link, docs), nullptr);
    EXPECT_EQ(linked.text.value<QUrl>(K::sorbakCellLink, 0), nullptr);

    // Finding the link under a point: on "docs" yes, on "see" and beside the cells no.
    const auto laidOut = TableRowDrawing::layout(linked.text, linked.rect.width());
    const QTextLine textLine = laidOut.text->lineAt(0);
    const qreal docsX = (textLine.cursorToX(docs) + textLine.cursorToX(docs + 1)) / 2;
    const qreal seeX = (textLine.cursorToX(0) + textLine.cursorToX(1)) / 2;
    const qreal y = linked.rect.y() + textLine.height() / 2;
    EXPECT_EQ(bodyRow->tableRow()->link({linked.rect.x() + docsX, y}),
              QUrl("https://example.org/docs"));
    EXPECT_TRUE(bodyRow->tableRow()->link({linked.rect.x() + seeX, y}).isEmpty());
    EXPECT_TRUE(bodyRow->tableRow()->link({linked.rect.x() + docsX, y + 40}).isEmpty());
}

TEST(TableLayoutTest, TallCellsRowsBeyondTheColumnsAndOneRowTables) {
    SessionFixture f;
    // Narrow column: the long cell wraps and makes its row taller.
    f.table({{"h"}, {"word word word word word word word word word word word"}});
    // A row with more cells than the table has columns draws only the first.
    f.doc.tables.append({1, 2});
    f.para(ParaKind::tableCell, "x", 0, 1, 0 << 16 | 1);
    f.para(ParaKind::tableCell, "y", 0, 1, 1 << 16 | 0 << 4);
    f.para(ParaKind::tableCell, "extra", 0, 1, 1 << 16 | 1 << 4);
    // A one-row table: its header row is its last row.
    f.table({{"only"}});

    QHash<qint64, TableLayout> layouts;
    const Chunk c = renderAll(f.doc, 120, layouts);
    const QString& s = c.text.string();

    const DecorationPtr tall = decorationAt(c.text, s.indexOf("word"));
    ASSERT_TRUE(tall);
    const auto& cell = tall->tableRow()->cells()[0];
    EXPECT_LE(layouts[0].columns[0].width, 120);
    EXPECT_GT(cell.rect.height(), 2 * std::ceil(QFontMetricsF(tableBodyFont()).height()));
    EXPECT_EQ(styleAt(c.text, s.indexOf("word"))->maximumLineHeight, cell.rect.height() + 12);

    const DecorationPtr wide = decorationAt(c.text, s.indexOf("y\t"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->tableRow()->cells().size(), 1);
    EXPECT_EQ(s.mid(s.indexOf("y\t"), 8), "y\textra\n");
    EXPECT_EQ(c.text.value<QFont>(K::font, s.indexOf("extra"))->pixelSize(), 1);

    const DecorationPtr only = decorationAt(c.text, s.indexOf("only"));
    ASSERT_TRUE(only);
    EXPECT_EQ(only->tableRow()->line(), Palette::tableHeaderRule);
    EXPECT_EQ(only->bottomGap(), 12);
}

// The parser pads short rows with empty cells only within a budget; past it a row keeps its
// own cells. Such a row draws the cells it has in their columns, and the columns it lacks
// stay empty.
TEST(TableLayoutTest, AShortRowLeavesTheColumnsItLacksEmpty) {
    SessionFixture f;
    const qint64 t = f.table({{"Ad", "Değer", "Not"}, {"kısa"}, {"a", "b", "c"}});
    QHash<qint64, TableLayout> layouts;
    const Chunk c = renderAll(f.doc, 700, layouts);
    const QString& s = c.text.string();
    EXPECT_TRUE(s.contains("\nkısa\na\tb\tc\n")) << s.toStdString();
    ASSERT_EQ(layouts[t].columns.size(), 3);
    const DecorationPtr shortRow = decorationAt(c.text, s.indexOf("kısa"));
    ASSERT_TRUE(shortRow);
    const auto& cells = shortRow->tableRow()->cells();
    ASSERT_EQ(cells.size(), 1);
    EXPECT_EQ(cells[0].text.string(), "kısa");
    EXPECT_EQ(cells[0].column.x, layouts[t].columns[0].x);
    const DecorationPtr fullRow = decorationAt(c.text, s.indexOf("a\tb"));
    ASSERT_TRUE(fullRow);
    EXPECT_EQ(fullRow->tableRow()->cells().size(), 3);
    EXPECT_EQ(fullRow->tableRow()->cells()[2].column.x, layouts[t].columns[2].x);
}

TEST(TableLayoutTest, AWideRowStaysOneLineOfItsExactHeight) {
    SessionFixture f;
    QStringList header;
    QStringList cells;
    for (int i = 0; i < 8; ++i) {
        header.append(QStringLiteral("Sütun %1").arg(i));
        cells.append(QString(90, QChar(u'a' + i)));
    }
    f.table({header, cells});
    QHash<qint64, TableLayout> layouts;
    const Chunk c = renderAll(f.doc, 700, layouts);
    const qsizetype row = c.text.string().indexOf("aaa");
    const ParagraphStyle* style = styleAt(c.text, row);
    ASSERT_NE(style, nullptr);

    // Lay the row's line out as the text view will: its hidden font and the block format's
    // tab stops, in the column width.
    const QString line = c.text.string().mid(row, 8 * 91 - 1);
    ASSERT_EQ(line.count(u'\t'), 7);
    QTextLayout layout(line, hiddenFont());
    QTextOption option;
    option.setTabs(style->blockFormat().tabPositions());
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(700);
        ++lines;
    }
    layout.endLayout();
    EXPECT_EQ(lines, 1);
    // Tabs advance to the next half pixel, not to the next 80.
    EXPECT_LT(layout.lineAt(0).naturalTextWidth(), TextWidth::of(line, hiddenFont()) + 8);
    EXPECT_EQ(style->blockFormat().lineHeight(), style->maximumLineHeight);
    EXPECT_EQ(style->blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    EXPECT_TRUE(style->blockFormat().nonBreakableLines()) << "even a longer row never wraps";
    EXPECT_FALSE(DocumentRenderer::style(Style{}).get()->blockFormat().nonBreakableLines());
}

TEST(TableLayoutTest, CellsThatFitTheirColumnStayOnOneLine) {
    // The widest cell of a column sets its width by the sum of its advances; the last
    // glyph's overhang must not wrap it (it did for "Kimlik", whose k overhangs).
    SessionFixture f;
    f.table({{"Kimlik", "Öncelik", "Tarih"}, {"1", "görev adı", "2024-01-10"}}, {0, 2, 3});
    QHash<qint64, TableLayout> layouts;
    const Chunk c = renderAll(f.doc, 700, layouts);
    const qreal line = std::ceil(QFontMetricsF(tableBodyFont()).height());
    for (const char* needle : {"Kimlik", "1\t"}) {
        const DecorationPtr row = decorationAt(c.text, c.text.string().indexOf(needle));
        ASSERT_TRUE(row);
        for (const auto& cell : row->tableRow()->cells()) {
            EXPECT_EQ(cell.rect.height(), line) << cell.text.string().toStdString();
            EXPECT_EQ(TableRowDrawing::layout(cell.text, cell.rect.width()).text->lineCount(), 1);
        }
    }
}

TEST(TableLayoutTest, CellsDrawAtTheGivenOriginInTheirColours) {
    Attributes attributes;
    attributes[size_t(K::font)] = tableBodyFont();
    attributes[size_t(K::foreground)] = fixedColor(0x0000FF);
    const TableRowDrawing::Cell cell{
        AttributedString("MMMM", attributes), QRectF(300, 6, 80, 17), {294, 92}, {0, 5}};
    QImage canvas(60, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    TableRowDrawing::draw(cell, painter, {2, 2});
    painter.end();
    int blue = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            blue += c.blue() > 200 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(blue, 20);
}

TEST(TableLayoutTest, PicturesInCellsTakeRoomAndAreDrawn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("rozet.png")));
    const QByteArray markdown = "| Rozet | Ad |\n|---|---|\n| ![r](rozet.png) yeşil | x |\n";
    const CoreDocument doc = CoreBridge::render(markdown, dir.filePath("doc.md"), QUrl());
    RenderSession session(doc, 700);
    const AttributedString text = session.next(RenderSession::wholeDocument);
    const qsizetype at = text.string().indexOf(QChar(0xFFFC));
    ASSERT_GE(at, 0);
    EXPECT_EQ(text.value<AttachmentPtr>(K::attachment, at), nullptr) << "hidden in the row";
    const DecorationPtr row = decorationAt(text, at);
    ASSERT_TRUE(row);
    const TableRowDrawing::Cell& cell = row->tableRow()->cells()[0];
    const auto laidOut = TableRowDrawing::layout(cell.text, cell.rect.width());
    ASSERT_EQ(laidOut.objects.size(), 1);
    const QRectF image = laidOut.objects[0].rect;
    EXPECT_EQ(image.size(), QSizeF(40, 30));
    EXPECT_GE(image.top(), 0);
    // The image sits on the baseline and the text after it starts beyond it.
    const QTextLine line = laidOut.text->lineAt(0);
    EXPECT_NEAR(image.bottom(), line.y() + line.ascent(), 1e-6);
    EXPECT_GE(line.cursorToX(int(laidOut.objects[0].position) + 1), image.right() - 1e-6);
    EXPECT_GE(cell.rect.height(), 30 + line.descent());
    EXPECT_EQ(styleAt(text, at)->maximumLineHeight, cell.rect.height() + 12);

    QImage canvas(200, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    TableRowDrawing::draw(cell, painter, {0, 0});
    painter.end();
    EXPECT_EQ(canvas.pixelColor(image.center().toPoint()), QColor(Qt::red));
}

TEST(TableLayoutTest, PicturesWiderThanTheirCellAreShownSmaller) {
    // Screenshots side by side in a table: each must stay inside its own column.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("genis.png")));
    const QByteArray markdown =
        "| Açık | Koyu |\n|---|---|\n| ![a](genis.png) | ![b](genis.png) |\n";
    const CoreDocument doc = CoreBridge::render(markdown, dir.filePath("doc.md"), QUrl());
    RenderSession session(doc, 700);
    const AttributedString text = session.next(RenderSession::wholeDocument);
    const DecorationPtr row = decorationAt(text, text.string().indexOf(QChar(0xFFFC)));
    ASSERT_TRUE(row);
    const auto& cells = row->tableRow()->cells();
    ASSERT_EQ(cells.size(), 2);
    for (const TableRowDrawing::Cell& cell : cells) {
        const auto laidOut = TableRowDrawing::layout(cell.text, cell.rect.width());
        ASSERT_EQ(laidOut.objects.size(), 1);
        const QRectF image = laidOut.objects[0].rect;
        EXPECT_LE(image.width(), cell.rect.width() + 1e-6);
        EXPECT_NEAR(image.width() / image.height(), 2.0, 1e-6); // proportions kept
        EXPECT_GE(cell.rect.height(), image.height());
    }
    EXPECT_LE(cells[0].rect.right(), cells[1].rect.left() + 1e-6);
}

// The layout of the only table of a Markdown document rendered in a column `width` wide,
// with the drawn cells of the row holding the first picture.
struct RenderedTable {
    TableLayout layout;
    QList<TableRowDrawing::Cell> pictureRow;
};
RenderedTable renderTable(const QByteArray& markdown, const QString& dir, qreal width) {
    const CoreDocument doc = CoreBridge::render(markdown, dir + "/doc.md", QUrl());
    RenderSession session(doc, width);
    const AttributedString text = session.next(RenderSession::wholeDocument);
    RenderedTable table{session.tableLayouts().value(0), {}};
    if (const DecorationPtr row = decorationAt(text, text.string().indexOf(QChar(0xFFFC))))
        table.pictureRow = row->tableRow()->cells();
    return table;
}

qreal drawnPictureWidth(const TableRowDrawing::Cell& cell) {
    const auto laidOut = TableRowDrawing::layout(cell.text, cell.rect.width());
    return laidOut.objects.size() == 1 ? laidOut.objects[0].rect.width() : -1;
}

TEST(TableLayoutTest, PicturesCountAtTheirShownWidth) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage screenshot(720, 450, QImage::Format_RGB32);
    screenshot.fill(Qt::gray);
    ASSERT_TRUE(screenshot.save(dir.filePath("ekran.png")));

    // Two screenshots side by side share the width: neither fits beside the other, so both
    // are capped at half of it.
    const RenderedTable pair = renderTable(
        "| Açık | Koyu |\n|---|---|\n| ![a](ekran.png) | ![b](ekran.png) |\n", dir.path(), 700);
    ASSERT_EQ(pair.layout.columns.size(), 2);
    for (const TableLayout::Column& column : pair.layout.columns)
        EXPECT_NEAR(column.width, 350, 1e-6);
    ASSERT_EQ(pair.pictureRow.size(), 2);
    for (const TableRowDrawing::Cell& cell : pair.pictureRow)
        EXPECT_NEAR(drawnPictureWidth(cell), 350 - 12, 1e-6);

    // Alone, a screenshot shown at the whole column width does not make its column wider
    // than the table by its padding; in a wider column it is shown at most 680 wide.
    const QByteArray alone = "| Ekran |\n|---|\n| ![a](ekran.png) |\n";
    const TableLayout narrow = renderTable(alone, dir.path(), 600).layout;
    ASSERT_EQ(narrow.columns.size(), 1);
    EXPECT_LE(narrow.columns[0].width, 600);
    EXPECT_NEAR(narrow.columns[0].width, 600, 1e-6);
    const TableLayout wide = renderTable(alone, dir.path(), 900).layout;
    ASSERT_EQ(wide.columns.size(), 1);
    EXPECT_EQ(wide.columns[0].width, 680 + 12);
}

TEST(TableLayoutTest, ABadgeKeepsItsColumnWide) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage badge(90, 20, QImage::Format_RGB32);
    badge.fill(Qt::green);
    ASSERT_TRUE(badge.save(dir.filePath("rozet.png")));

    // Where the table fits, the badge's column is its text without the picture's character,
    // plus the badge, plus padding.
    const TableLayout fits =
        renderTable("| Durum | Ad |\n|---|---|\n| ![ci](rozet.png) yeşil | x |\n", dir.path(), 700)
            .layout;
    ASSERT_EQ(fits.columns.size(), 2);
    EXPECT_EQ(fits.columns[0].width, std::ceil(TextWidth::of(" yeşil", tableBodyFont()) + 90) + 12);

    // Beside a long column that must shrink, the badge cannot: its column keeps the badge
    // and its padding, and the badge is drawn at its own width.
    QByteArray markdown = "| CI | Açıklama |\n|---|---|\n| ![ci](rozet.png) | ";
    for (int i = 0; i < 80; ++i)
        markdown += "uzun ";
    markdown += "|\n";
    const RenderedTable squeezed = renderTable(markdown, dir.path(), 400);
    ASSERT_EQ(squeezed.layout.columns.size(), 2);
    EXPECT_GE(squeezed.layout.columns[0].width, 90 + 12);
    ASSERT_FALSE(squeezed.pictureRow.isEmpty());
    EXPECT_EQ(drawnPictureWidth(squeezed.pictureRow[0]), 90);
}

TEST(TableLayoutTest, MeasuredHeightsAgreeWithTheTextLayout) {
    Attributes body;
    body[size_t(K::font)] = tableBodyFont();
    const QString texts[] = {"",
                             "kısa",
                             "Çalışma ağacı güncel",
                             "a line long enough to wrap at least once in a narrow cell",
                             "emoji 😀 and 漢字",
                             "exactly"};
    for (const QString& s : texts)
        for (qreal width : {24.0, 60.0, 120.0, 400.0}) {
            AttributedString t(s, body);
            EXPECT_EQ(TableRowDrawing::measuredHeight(t, width),
                      TableRowDrawing::layout(t, width).height)
                << s.toStdString() << " at " << width;
            if (s.size() > 4) {
                t.add(K::font, {0, 3}, tableHeaderFont());
                EXPECT_EQ(TableRowDrawing::measuredHeight(t, width),
                          TableRowDrawing::layout(t, width).height)
                    << "mixed " << s.toStdString() << " at " << width;
            }
        }
}

TEST(TableLayoutTest, TablesFromMarkdown) {
    const QByteArray markdown = "Önce.\n\n"
                                "| Ad | Sayı | Bağlantı |\n"
                                "|:--:|---:|---|\n"
                                "| **kalın** | 12 | [belge](https://example.org/belge) |\n"
                                "| b | 3 | yok |\n\n"
                                "Sonra.\n";
    const CoreDocument doc =
        CoreBridge::render(markdown, QStringLiteral("/tmp/sorbak-test/doc.md"), QUrl());
    RenderSession session(doc, 700);
    const AttributedString text = session.next(RenderSession::wholeDocument);
    const QString& s = text.string();
    EXPECT_TRUE(s.contains("Ad\tSayı\tBağlantı\n")) << s.toStdString();
    EXPECT_TRUE(s.contains("kalın\t12\tbelge\n"));
    ASSERT_EQ(session.tableLayouts().size(), 1);
    const TableLayout& layout = session.tableLayouts().begin().value();
    ASSERT_EQ(layout.columns.size(), 3);
    EXPECT_EQ(layout.columns[0].alignment, TextAlignment::center);
    EXPECT_EQ(layout.columns[1].alignment, TextAlignment::right);
    EXPECT_EQ(layout.columns[2].alignment, TextAlignment::natural);

    const DecorationPtr row = decorationAt(text, s.indexOf("kalın"));
    ASSERT_TRUE(row);
    const auto& cells = row->tableRow()->cells();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0].text.value<QFont>(K::font, 0)->weight(), QFont::Bold);
    EXPECT_EQ(*cells[2].text.value<QUrl>(K::sorbakCellLink, 0), QUrl("https://example.org/belge"));
    EXPECT_EQ(decorationAt(text, s.indexOf("b\t3"))->bottomGap(), 12);
    EXPECT_EQ(decorationAt(text, s.indexOf("Sonra")), nullptr);
}

TEST(TableLayoutTest, LongTableSpansChunksWithOneLayout) {
    SessionFixture f;
    f.para(ParaKind::body, "intro");
    QList<QStringList> rows{{"Kimlik", "Açıklama", "Durum"}};
    for (int r = 1; r <= 1000; ++r)
        rows.append({QString::number(r), QStringLiteral("satır %1 açıklaması").arg(r),
                     r == 700 ? QString(80, u'W') : QStringLiteral("tamam")});
    f.table(rows);
    f.para(ParaKind::body, "outro");

    RenderSession session(f.doc, 700);
    int chunks = 0;
    QList<TableRowDrawing::Column> firstBands;
    QString all;
    while (session.hasMore()) {
        const AttributedString text = session.next(4000);
        ++chunks;
        all += text.string();
        // Chunks break between rows only: each ends with a row's line feed or a paragraph.
        EXPECT_TRUE(text.string().endsWith(u'\n'));
        for (qsizetype i = 0; i < text.length(); ++i) {
            TextRange run;
            const AttributeValue* v = text.attribute(K::sorbakDecoration, i, &run);
            const DecorationPtr* d = v ? std::get_if<DecorationPtr>(v) : nullptr;
            if (d && *d) {
                EXPECT_EQ(text.string().at(run.end() - 1), u'\n') << "a whole row";
                QList<TableRowDrawing::Column> bands;
                for (const auto& cell : (*d)->tableRow()->cells())
                    bands.append(cell.column);
                if (firstBands.isEmpty()) firstBands = bands;
                EXPECT_EQ(bands, firstBands);
            }
            i = run.end() - 1;
        }
    }
    EXPECT_GT(chunks, 3);
    EXPECT_EQ(session.tableLayouts().size(), 1);
    EXPECT_EQ(all.count(u'\t'), 2002);
}

} // namespace
