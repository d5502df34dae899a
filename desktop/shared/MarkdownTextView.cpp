#include "MarkdownTextView.h"

#include "Appearance.h"
#include "DecoratingLayoutManager.h"
#include "DynamicColor.h"
#include "Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVariantAnimation>

namespace {

// Selection and find colours; the text keeps its own colour over them.
constexpr DynamicColor selectionColor{0xB4D5FE, 0x35557A};
constexpr DynamicColor matchColor{0xFCEFA1, 0x5A4B14};
constexpr DynamicColor currentMatchColor{0xFFD54A, 0x9C7A00};
constexpr DynamicColor indicatorColor{0xFFE266, 0x8A6D00};

// The parts of range that lie inside within.
std::optional<TextRange> intersect(TextRange range, TextRange within) {
    const qsizetype from = std::max(range.location, within.location);
    const qsizetype to = std::min(range.end(), within.end());
    if (to <= from) return std::nullopt;
    return TextRange{from, to - from};
}

} // namespace

MarkdownTextView::MarkdownTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);

    // The scroller sits on the document's background, so it follows the document's
    // appearance rather than the application's palette.
    auto followAppearance = [this] {
        QScrollBar* bar = verticalScrollBar();
        QPalette palette = bar->palette();
        const QColor bg = Palette::bg.resolved();
        const bool dark = Appearance::isDark();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::Base, bg);
        palette.setColor(QPalette::Button, dark ? bg.lighter(160) : bg.darker(108));
        palette.setColor(QPalette::Light, dark ? bg.lighter(200) : bg);
        palette.setColor(QPalette::Mid, dark ? bg.lighter(140) : bg.darker(120));
        palette.setColor(QPalette::Dark, dark ? bg.lighter(120) : bg.darker(140));
        palette.setColor(QPalette::Shadow, dark ? bg.darker(150) : bg.darker(160));
        palette.setColor(QPalette::ButtonText, Palette::muted.resolved());
        palette.setColor(QPalette::WindowText, Palette::muted.resolved());
        bar->setPalette(palette);
        viewport()->update();
    };
    followAppearance();
    connect(&Appearance::instance(), &Appearance::changed, this, followAppearance);

    // After End the view stays at the end while the rest of the document is laid out; any
    // other scroll (keys, wheel, the scroll bar, a link) lets go of it.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followsEnd_) bar->setValue(maximum);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (followsEnd_ && value != bar->maximum()) followsEnd_ = false;
    });

    indicatorAnimation_ = new QVariantAnimation(this);
    // Held for a moment, then faded out.
    indicatorAnimation_->setDuration(1400);
    indicatorAnimation_->setKeyValueAt(0, 1.0);
    indicatorAnimation_->setKeyValueAt(0.45, 1.0);
    indicatorAnimation_->setKeyValueAt(1, 0.0);
    connect(indicatorAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        indicatorOpacity_ = v.toReal();
        viewport()->update();
    });
    connect(indicatorAnimation_, &QVariantAnimation::finished, this, [this] {
        indicator_.reset();
        viewport()->update();
    });
}

void MarkdownTextView::setFindMatches(std::vector<TextRange> matches, int current) {
    matches_ = std::move(matches);
    currentMatch_ = current;
    viewport()->update();
}

void MarkdownTextView::showFindIndicator(TextRange range) {
    indicator_ = range;
    indicatorOpacity_ = 1;
    indicatorAnimation_->stop();
    indicatorAnimation_->start();
    viewport()->update();
}

QPointF MarkdownTextView::documentPoint(QPoint viewportPoint) const {
    return QPointF(viewportPoint) +
           QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

TextRange MarkdownTextView::visibleRange(const QRectF& rect) const {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int from = std::max(layout->hitTest(rect.topLeft(), Qt::FuzzyHit), 0);
    const int to = std::max(layout->hitTest(rect.bottomRight(), Qt::FuzzyHit), from);
    // Whole blocks at both ends, so that a line cut by the edge is covered.
    const QTextBlock first = document()->findBlock(from);
    const QTextBlock last = document()->findBlock(to);
    const qsizetype start = first.isValid() ? first.position() : from;
    const qsizetype end = last.isValid() ? last.position() + last.length() : to + 1;
    return {start, end - start};
}

void MarkdownTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, Palette::bg.resolved());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    const QRectF clip = QRectF(exposed).translated(offset);
    painter.setClipRect(clip);

    const TextRange visible = visibleRange(clip);
    const QPointF origin = layout_ ? layout_->containerOrigin() : QPointF();

    // Ornaments first: fills and text go over them, so a selection stays visible in a code
    // block.
    if (layout_) layout_->drawDecorations(painter, visible, origin, false);

    if (indicator_ && layout_) {
        QColor color = indicatorColor.resolved();
        color.setAlphaF(0.75 * indicatorOpacity_);
        const QRectF first = layout_->lineFragment(indicator_->location, false);
        const QRectF last = layout_->lineFragment(std::max(indicator_->end() - 1, indicator_->location), false);
        const QRectF line = QRectF(first).united(last);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(line.adjusted(-4, 0, 4, 0), 4, 4);
        painter.restore();
    }

    // Fills: the selection and the find matches; inside table rows they become cell bands.
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.cursorPosition = -1;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, Palette::fg.resolved());
    auto addFill = [&](std::vector<TextRange> parts, const QColor& color) {
        if (layout_) parts = layout_->fillTableBands(painter, parts, color, origin);
        QTextCharFormat format;
        format.setBackground(color);
        for (const TextRange& part : parts) {
            QTextCursor cursor(document());
            cursor.setPosition(int(part.location));
            cursor.setPosition(int(part.end()), QTextCursor::KeepAnchor);
            context.selections.append({cursor, format});
        }
    };
    if (!matches_.empty()) {
        auto first = std::lower_bound(
            matches_.begin(), matches_.end(), visible.location,
            [](const TextRange& m, qsizetype position) { return m.end() <= position; });
        std::vector<TextRange> shown;
        std::optional<TextRange> current;
        for (auto it = first; it != matches_.end() && it->location < visible.end(); ++it) {
            if (currentMatch_ >= 0 && it - matches_.begin() == currentMatch_)
                current = *it;
            else
                shown.push_back(*it);
        }
        addFill(shown, matchColor.resolved());
        if (current) addFill({*current}, currentMatchColor.resolved());
    }
    const QTextCursor selection = textCursor();
    if (selection.hasSelection()) {
        const TextRange selected{selection.selectionStart(),
                                 selection.selectionEnd() - selection.selectionStart()};
        if (auto part = intersect(selected, visible)) addFill({*part}, selectionColor.resolved());
    }

    // Table rows over their bands, then the text.
    if (layout_) layout_->drawDecorations(painter, visible, origin, true);
    document()->documentLayout()->draw(&painter, context);
}

std::optional<std::pair<QUrl, int>> MarkdownTextView::tableLink(QPoint viewportPoint) const {
    if (!layout_) return std::nullopt;
    const QPointF point = documentPoint(viewportPoint) - layout_->containerOrigin();
    const QUrl url = layout_->tableLink(point);
    if (url.isEmpty()) return std::nullopt;
    const int index = document()->documentLayout()->hitTest(documentPoint(viewportPoint),
                                                           Qt::FuzzyHit);
    return std::pair{url, index};
}

void MarkdownTextView::updateCursorShape(QPoint viewportPoint) {
    const bool overLink = !anchorAt(viewportPoint).isEmpty() || tableLink(viewportPoint);
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void MarkdownTextView::mousePressEvent(QMouseEvent* event) {
    pressedAnchor_.clear();
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if (auto link = tableLink(point); link && linkHandler) {
            if (linkHandler(link->first, link->second)) {
                event->accept();
                return;
            }
        }
        pressedAnchor_ = anchorAt(point);
        pressPoint_ = point;
    }
    QTextEdit::mousePressEvent(event);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    updateCursorShape(event->position().toPoint());
}

void MarkdownTextView::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    const QString anchor = std::exchange(pressedAnchor_, QString());
    if (event->button() != Qt::LeftButton || anchor.isEmpty() || !linkHandler) return;
    // A drag that started on a link selects text instead of following it.
    if ((point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) return;
    if (anchorAt(point) != anchor) return;
    linkHandler(QUrl(anchor, QUrl::StrictMode), cursorForPosition(point).position());
}

void MarkdownTextView::setFollowsEnd(bool follows) {
    followsEnd_ = follows;
    if (follows) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MarkdownTextView::keyPressEvent(QKeyEvent* event) {
    // The keys of a reader: the text cannot be edited, so they move the view, not a cursor.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    QScrollBar* bar = verticalScrollBar();
    auto scroll = [&](QAbstractSlider::SliderAction action) {
        followsEnd_ = false;
        bar->triggerAction(action);
        event->accept();
    };
    switch (event->key()) {
    case Qt::Key_Home:
        if (plain || modifiers == Qt::ControlModifier)
            return scroll(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        if (plain || modifiers == Qt::ControlModifier) {
            setFollowsEnd(true);
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageDown:
        if (plain) return scroll(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_PageUp:
        if (plain) return scroll(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_Space:
        if (plain) return scroll(QAbstractSlider::SliderPageStepAdd);
        if (modifiers == Qt::ShiftModifier) return scroll(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_Down:
        if (plain) return scroll(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        if (plain) return scroll(QAbstractSlider::SliderSingleStepSub);
        break;
    default:
        break;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        viewport()->update();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

QMimeData* MarkdownTextView::createMimeDataFromSelection() const {
    // Plain text only: rich text would carry the hidden text of table rows and the inline
    // objects, which mean nothing outside this view.
    QString text = textCursor().selection().toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}
