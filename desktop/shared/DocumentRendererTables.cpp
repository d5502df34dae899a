#include "DocumentRendererTables.h"

#include "FilePath.h"
#include "Fonts.h"
#include "ImageAttachment.h"
#include "Palette.h"
#include "TableRowDrawing.h"
#include "TextWidth.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace DocumentRenderer {

namespace {

// A cell's arg2 packs row << 16 | column << 4 | alignment << 1 | header.
qint64 rowOf(const CorePara& p) {
    return p.arg2 >> 16;
}
qint64 columnOf(const CorePara& p) {
    return (p.arg2 >> 4) & 0xFFF;
}
qint64 alignmentOf(const CorePara& p) {
    return (p.arg2 >> 1) & 0x7;
}
bool isHeader(const CorePara& p) {
    return (p.arg2 & 1) != 0;
}
bool isCellOf(const CorePara& p, qint64 table) {
    return p.kind == ParaKind::tableCell && p.arg == table;
}
bool sameRow(const CorePara& a, const CorePara& b) {
    return b.kind == ParaKind::tableCell && a.arg == b.arg && rowOf(a) == rowOf(b);
}

TextAlignment alignmentFor(qint64 code) {
    switch (code) {
    case 2:
        return TextAlignment::center;
    case 3:
        return TextAlignment::right;
    default:
        return TextAlignment::natural;
    }
}

// A cell's content without its separator, from the document text.
QString cellText(const CoreDocument& document, const CorePara& p) {
    const qint64 start = std::clamp<qint64>(p.start, 0, document.text.size());
    const qint64 length = std::clamp<qint64>(p.len - 1, 0, document.text.size() - start);
    return document.text.mid(start, length);
}

qreal widestWord(const QString& text, const QFont& font) {
    qreal widest = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space) {
            if (start < 0) start = i;
        } else if (start >= 0) {
            widest = std::max(widest, TextWidth::of(text.mid(start, i - start), font));
            start = -1;
        }
    }
    return widest;
}

// The character that stands for a picture in the text.
constexpr QChar objectReplacement(0xFFFC);

// The width a picture of the document is shown at in a text column `width` wide, before its
// cell shrinks it: file pictures by their header (nothing is decoded until the cell is
// rendered), drawn diagrams by the size they carry; 0 when it will not be shown.
qreal shownPictureWidth(const CoreDocument& document, qint64 image, qreal width) {
    if (image < 0 || image >= document.images.size()) return 0;
    const CoreImage& picture = document.images[image];
    QSizeF size;
    if (const auto* file = std::get_if<CoreImage::File>(&picture.source)) {
        const std::optional<QByteArray> path = FilePath::fromUrl(file->url);
        if (!path) return 0;
        const QSize own = FileImage::sizeOf(*path);
        if (!own.isValid()) return 0;
        size = QSizeF(own);
    } else {
        size = QSizeF(picture.width, picture.height);
    }
    return std::max<qreal>(fittedImageSize(size, width).width(), 0);
}

// The paragraph style of a cell's own text: its column's alignment, 2 pixels between lines.
ParagraphStylePtr cellStyle(TextAlignment alignment) {
    static QHash<int, ParagraphStylePtr> styles;
    auto it = styles.constFind(int(alignment));
    if (it != styles.constEnd()) return *it;
    auto style = std::make_shared<ParagraphStyle>();
    style->alignment = alignment;
    style->lineSpacing = 2;
    return *styles.insert(int(alignment), std::move(style));
}

// The height of one line of body text, which is also the least height of a row's cells.
qreal bodyLineHeight() {
    static const qreal height = std::ceil(QFontMetricsF(tableBodyFont()).height());
    return height;
}

// The paragraph style of a row's hidden line: exactly as tall as its cells plus padding, 12
// pixels after the last row of a table, and tab stops every half pixel so that the tabs
// between cells advance almost nothing and the row stays on one line (Qt has no
// per-paragraph default tab interval). The stops reach past the row's hidden text, in steps
// of 64 pixels so that rows share a few styles.
ParagraphStylePtr rowStyle(qreal lineHeight, bool isLast, qreal hiddenWidth) {
    const qreal reach = std::max<qreal>(64, std::ceil(hiddenWidth / 64 + 1) * 64);
    using Key = std::tuple<qreal, bool, qreal>;
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return qHashMulti(0, std::get<0>(k), std::get<1>(k), std::get<2>(k));
        }
    };
    // The styles are few; this spares hashing hundreds of tab stops for every row.
    static std::unordered_map<Key, ParagraphStylePtr, KeyHash> styles;
    const Key key{lineHeight, isLast, reach};
    if (auto it = styles.find(key); it != styles.end()) return it->second;
    Style s;
    s.spacing = isLast ? 12 : 0;
    s.lineHeight = 1.0;
    s.exactLineHeight = lineHeight;
    s.defaultTabInterval = 0.5;
    const int stops = int(reach * 2);
    s.tabs.reserve(stops);
    s.tabAlignments.reserve(stops);
    for (int i = 1; i <= stops; ++i) {
        s.tabs.append(i * 0.5);
        s.tabAlignments.append(TextAlignment::left);
    }
    ParagraphStylePtr result = style(s);
    styles.emplace(key, result);
    return result;
}

} // namespace

QFont tableBodyFont() {
    return Fonts::system(13.5);
}

QFont tableHeaderFont() {
    return Fonts::system(13.5, QFont::DemiBold);
}

QFont hiddenFont() {
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(1);
        return f;
    }();
    return font;
}

void prepareTables() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    for (const QFont& font : {tableHeaderFont(), tableBodyFont()}) {
        Attributes attributes;
        attributes[size_t(AttributeKey::font)] = font;
        const AttributedString sample(QStringLiteral("Ağ 1"), attributes);
        TableRowDrawing::layout(sample, 100);
        TextWidth::of(sample.string(), font);
    }
    TextWidth::of(QStringLiteral("a"), hiddenFont());
    bodyLineHeight();
}

QString tabSeparatedRows(const CoreDocument& document, IndexRange paras, qint64 base, qint64 end) {
    QString text = document.text.mid(base, end - base);
    for (qsizetype i = paras.lower; i < paras.upper && i + 1 < document.paras.size(); ++i) {
        const CorePara& p = document.paras[i];
        if (p.kind != ParaKind::tableCell || !sameRow(p, document.paras[i + 1])) continue;
        const qint64 separator = p.start + p.len - 1 - base;
        if (separator >= 0 && separator < text.size()) text[separator] = u'\t';
    }
    return text;
}

QList<qreal> columnWidths(const QList<qreal>& natural, const QList<qreal>& minimum, qreal width) {
    const qsizetype k = std::min(natural.size(), minimum.size());
    qreal n = 0;
    qreal m = 0;
    for (qsizetype i = 0; i < k; ++i) {
        n += natural[i];
        m += minimum[i];
    }
    QList<qreal> widths(k);
    if (n <= width) {
        for (qsizetype i = 0; i < k; ++i)
            widths[i] = natural[i];
    } else if (width > m) {
        qreal slackSum = 0;
        for (qsizetype i = 0; i < k; ++i)
            slackSum += std::max<qreal>(natural[i] - minimum[i], 0);
        for (qsizetype i = 0; i < k; ++i) {
            const qreal slack = std::max<qreal>(natural[i] - minimum[i], 0);
            widths[i] = minimum[i] + (width - m) * slack / std::max<qreal>(slackSum, 1);
        }
    } else {
        qreal lo = 0;
        qreal hi = 0;
        for (qsizetype i = 0; i < k; ++i)
            hi = std::max(hi, minimum[i]);
        for (int step = 0; step < 30; ++step) {
            const qreal mid = (lo + hi) / 2;
            qreal sum = 0;
            for (qsizetype i = 0; i < k; ++i)
                sum += std::min(mid, minimum[i]);
            if (sum > width)
                hi = mid;
            else
                lo = mid;
        }
        for (qsizetype i = 0; i < k; ++i)
            widths[i] = std::min(lo, minimum[i]);
    }
    return widths;
}

TableLayout tableLayout(const CoreDocument& document, qint64 table, qsizetype near, qreal width) {
    const QList<CorePara>& paras = document.paras;
    qsizetype first = std::clamp<qsizetype>(near, 0, paras.size());
    while (first > 0 && isCellOf(paras[first - 1], table))
        --first;

    const qsizetype k = table >= 0 && table < document.tables.size()
                            ? qsizetype(std::max<qint64>(document.tables[table].columns, 1))
                            : 1;
    QList<qreal> natural(k, minimumColumnWidth);
    QList<qreal> minimum(k, minimumColumnWidth);
    QList<qint64> code(k, 0);
    // Spans come paragraph by paragraph, so those of the cells follow the spans before the
    // table and each cell's spans are the ones starting before its end.
    const QList<CoreSpan>& spans = document.spans;
    const qint64 tableStart = first < paras.size() ? paras[first].start : 0;
    qsizetype span = std::partition_point(spans.begin(), spans.end(),
                                          [&](const CoreSpan& s) { return s.start < tableStart; }) -
                     spans.begin();
    for (qsizetype i = first; i < paras.size(); ++i) {
        const CorePara& p = paras[i];
        if (!isCellOf(p, table) || rowOf(p) >= measuredRows) break;
        QString text = cellText(document, p);
        const QFont font = isHeader(p) ? tableHeaderFont() : tableBodyFont();
        const qsizetype c = qsizetype(std::min<qint64>(k - 1, columnOf(p)));
        const qreal padding = 2 * cellPadding;

        // A picture is as wide as it is shown, not one character, and cannot be broken;
        // its unbreakable width stops at the table's, which the pictures are shrunk to.
        qreal pictures = 0;
        qreal widestPicture = 0;
        bool hasPictures = false;
        for (; span < spans.size() && spans[span].start < p.start + p.len; ++span) {
            const CoreSpan& s = spans[span];
            if (s.style != SpanStyle::attachment || s.start < p.start) continue;
            const qreal shown = shownPictureWidth(document, s.arg, width);
            pictures += shown;
            widestPicture = std::max(widestPicture, shown);
            hasPictures = true;
        }
        if (hasPictures) {
            const qreal rest = TextWidth::of(QString(text).remove(objectReplacement), font);
            natural[c] = std::max(natural[c], std::ceil(rest + pictures) + padding);
            minimum[c] = std::max(minimum[c], std::min(std::ceil(widestPicture) + padding, width));
            // The words are what lies between the spaces and the pictures.
            text.replace(objectReplacement, u' ');
        } else {
            natural[c] = std::max(natural[c], std::ceil(TextWidth::of(text, font)) + padding);
        }
        minimum[c] = std::max(minimum[c], std::ceil(widestWord(text, font)) + padding);
        code[c] = alignmentOf(p);
    }

    const QList<qreal> widths = columnWidths(natural, minimum, width);
    TableLayout layout;
    layout.columns.reserve(k);
    qreal x = 0;
    for (qsizetype i = 0; i < k; ++i) {
        layout.columns.append({x, widths[i], alignmentFor(code[i])});
        x += widths[i];
    }
    return layout;
}

QList<PendingRow> collectRows(const CoreDocument& document, AttributedString& text,
                              IndexRange paras, qint64 base, qreal width,
                              QHash<qint64, TableLayout>& tableLayouts) {
    QList<PendingRow> rows;
    const QList<CorePara>& all = document.paras;
    for (qsizetype a = paras.lower; a < paras.upper;) {
        const CorePara& first = all[a];
        if (first.kind != ParaKind::tableCell) {
            ++a;
            continue;
        }
        qsizetype last = a;
        while (last + 1 < paras.upper && sameRow(first, all[last + 1]))
            ++last;

        const qint64 table = first.arg;
        if (!tableLayouts.contains(table))
            tableLayouts.insert(table, tableLayout(document, table, a, width));

        PendingRow row;
        const qint64 from = std::clamp<qint64>(first.start - base, 0, text.length());
        const qint64 to =
            std::clamp<qint64>(all[last].start + all[last].len - base, from, text.length());
        row.range = {qsizetype(from), qsizetype(to - from)};
        row.table = table;
        row.header = isHeader(first);
        if (row.header && !row.range.isEmpty())
            text.add(AttributeKey::font, row.range, tableHeaderFont());
        for (qsizetype i = a; i <= last; ++i) {
            const qint64 start = std::clamp<qint64>(all[i].start - base, from, to);
            const qint64 length =
                std::clamp<qint64>(std::max<qint64>(all[i].len - 1, 0), 0, to - start);
            row.cells.append({qsizetype(start), qsizetype(length)});
        }
        row.isLast = table >= 0 && table < document.tables.size() &&
                     rowOf(first) == document.tables[table].rows - 1;
        rows.append(std::move(row));
        a = last + 1;
    }
    return rows;
}

void finishTables(AttributedString& text, const QList<PendingRow>& rows,
                  const QHash<qint64, TableLayout>& layouts) {
    if (layouts.isEmpty()) return;
    for (const PendingRow& row : rows) {
        const auto found = layouts.constFind(row.table);
        if (found == layouts.constEnd() || row.range.isEmpty()) continue;
        const TableLayout& layout = *found;

        QList<TableRowDrawing::Cell> cells;
        qreal rowHeight = 0;
        const qsizetype drawn = std::min(row.cells.size(), layout.columns.size());
        cells.reserve(drawn);
        for (qsizetype j = 0; j < drawn; ++j) {
            const TextRange c = row.cells[j];
            const TableLayout::Column& column = layout.columns[j];
            AttributedString t = text.substring(c);
            const TextRange all{0, t.length()};
            t.remove(AttributeKey::sorbakDecoration, all);
            // Links inside cells are found by the layout, not by the text view, which only
            // sees the hidden row.
            QList<std::pair<TextRange, QUrl>> links;
            t.enumerate(AttributeKey::link, all, [&](const AttributeValue* value, TextRange run) {
                if (const QUrl* url = value ? std::get_if<QUrl>(value) : nullptr)
                    links.append({run, *url});
            });
            for (const auto& [run, url] : links) {
                t.remove(AttributeKey::link, run);
                t.add(AttributeKey::sorbakCellLink, run, url);
                t.add(AttributeKey::foreground, run, Palette::link);
            }
            t.add(AttributeKey::paragraphStyle, all, cellStyle(column.alignment));

            const qreal cw = std::max<qreal>(column.width - 2 * cellPadding, 8);
            const qreal h = std::ceil(TableRowDrawing::measuredHeight(t, cw));
            cells.append({std::move(t),
                          QRectF(column.x + cellPadding, cellPadding, cw, h),
                          {column.x, column.width},
                          {c.location - row.range.location, c.length + 1}});
            rowHeight = std::max(rowHeight, h);
        }

        const DynamicColor line = row.header ? Palette::tableHeaderRule : Palette::tableRule;
        const auto drawing = std::make_shared<const TableRowDrawing>(std::move(cells), line);
        const auto decoration =
            std::make_shared<const Decoration>(drawing, 0, 0, row.isLast ? 12 : 0);

        // The row's own text stays for selection, find and copying, but shows nothing and
        // does nothing: the cells are drawn in its place.
        const TextRange hidden{row.range.location, row.range.length - 1};
        qreal hiddenWidth = 0;
        if (!hidden.isEmpty()) {
            text.remove(AttributeKey::background, hidden);
            text.remove(AttributeKey::link, hidden);
            text.remove(AttributeKey::attachment, hidden);
            text.add(AttributeKey::font, hidden, hiddenFont());
            text.add(AttributeKey::foreground, hidden, clearColor);
            hiddenWidth =
                TextWidth::of(text.string().mid(hidden.location, hidden.length), hiddenFont());
        }
        text.add(AttributeKey::sorbakDecoration, row.range, DecorationPtr(decoration));
        const qreal lineHeight = std::max(rowHeight, bodyLineHeight()) + 2 * cellPadding;
        text.add(AttributeKey::paragraphStyle, row.range,
                 rowStyle(lineHeight, row.isLast, hiddenWidth));
    }
}

} // namespace DocumentRenderer
