#include "FindBar.h"

#include "MarkdownTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <unicode/uchar.h>

namespace {
// More matches than anyone can step through; keeps a one-letter query over a huge file cheap.
constexpr size_t matchLimit = 100000;

// The text with every letter replaced by its case-folded form, one code point for one, so
// that each offset of the folded text is the same character of the original. The Turkish
// I, ı, İ and i are one class: a Turkish reader types either pair, and other languages lose
// nothing by it. Every other letter folds by Unicode's simple case folding.
QString foldCase(const QString& text) {
    QString folded(text.size(), Qt::Uninitialized);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t unit = in[i];
        if (unit < 0x80) {
            out[i++] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            continue;
        }
        if (unit == 0x130 || unit == 0x131) {
            out[i++] = u'i';
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            const UChar32 c = UChar32(QChar::surrogateToUcs4(unit, in[i + 1]));
            const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            // Simple folding keeps a letter in its plane; should it ever not, keep the letter.
            const bool keeps = QChar::requiresSurrogates(char32_t(f));
            out[i] = keeps ? QChar::highSurrogate(char32_t(f)) : unit;
            out[i + 1] = keeps ? QChar::lowSurrogate(char32_t(f)) : in[i + 1];
            i += 2;
            continue;
        }
        const UChar32 f = u_foldCase(UChar32(unit), U_FOLD_CASE_DEFAULT);
        out[i++] = f <= 0xFFFF ? char16_t(f) : unit;
    }
    return folded;
}

} // namespace

FindBar::FindBar(MarkdownTextView* view, QWidget* parent) : QWidget(parent), view_(view) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);

    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Bul"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(220);
    field_->installEventFilter(this);

    auto* previous = new QPushButton(QStringLiteral("Önceki"), this);
    auto* next = new QPushButton(QStringLiteral("Sonraki"), this);
    previous->setFocusPolicy(Qt::NoFocus);
    next->setFocusPolicy(Qt::NoFocus);
    previous->setToolTip(QStringLiteral("Önceki eşleşme (Shift+Enter)"));
    next->setToolTip(QStringLiteral("Sonraki eşleşme (Enter)"));

    count_ = new QLabel(this);
    count_->setMinimumWidth(110);

    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Kapat (Esc)"));

    layout->addWidget(field_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(count_);
    layout->addStretch(0);
    layout->addWidget(close);

    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(150);
    connect(refresh_, &QTimer::timeout, this, [this] { research(true); });

    connect(field_, &QLineEdit::textChanged, this, [this] { research(false); });
    connect(previous, &QPushButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QPushButton::clicked, this, &FindBar::findNext);
    connect(close, &QToolButton::clicked, this, &FindBar::hideBar);
    hide();
}

std::vector<TextRange> FindBar::search(const QString& text, const QString& query) {
    std::vector<TextRange> result;
    if (query.isEmpty()) return result;
    // Folding keeps lengths, so offsets into the folded text are offsets into the document.
    const QString haystack = foldCase(text);
    const QString needle = foldCase(query);
    qsizetype from = 0;
    while (result.size() < matchLimit) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) break;
        result.push_back({at, query.size()});
        from = at + query.size();
    }
    return result;
}

void FindBar::showBar() {
    const bool wasHidden = isHidden();
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    if (wasHidden) research(false);
}

void FindBar::hideBar() {
    hide();
    refresh_->stop();
    matches_.clear();
    current_ = -1;
    view_->setFindMatches({}, -1);
    view_->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext() {
    if (isHidden()) showBar();
    move(1);
}

void FindBar::findPrevious() {
    if (isHidden()) showBar();
    move(-1);
}

void FindBar::documentChanged() {
    if (isHidden() || field_->text().isEmpty()) return;
    if (!refresh_->isActive()) refresh_->start();
}

void FindBar::research(bool keepPosition) {
    const QString query = field_->text();
    const qsizetype previous =
        current_ >= 0 && size_t(current_) < matches_.size() ? matches_[size_t(current_)].location : -1;
    // The plain text has the document's positions: block breaks are one character each.
    matches_ = search(view_->document()->toPlainText(), query);
    current_ = -1;
    if (!matches_.empty()) {
        // Stay on the same match while the document grows; a new query starts at the
        // first match from the top of the view.
        qsizetype from = previous;
        if (!keepPosition || from < 0) {
            const QPointF top = view_->documentPoint(QPoint(0, 0));
            from = std::max(view_->document()->documentLayout()->hitTest(top, Qt::FuzzyHit), 0);
        }
        auto it = std::lower_bound(matches_.begin(), matches_.end(), from,
                                   [](const TextRange& m, qsizetype p) { return m.location < p; });
        current_ = it == matches_.end() ? 0 : int(it - matches_.begin());
    }
    view_->setFindMatches(matches_, current_);
    updateCount();
    if (!keepPosition) showCurrent();
}

void FindBar::move(int step) {
    if (matches_.empty()) return;
    const int n = int(matches_.size());
    current_ = current_ < 0 ? (step > 0 ? 0 : n - 1) : ((current_ + step) % n + n) % n;
    view_->setFindMatches(matches_, current_);
    updateCount();
    showCurrent();
}

void FindBar::showCurrent() {
    if (current_ < 0 || size_t(current_) >= matches_.size()) return;
    const TextRange match = matches_[size_t(current_)];
    QTextDocument* document = view_->document();
    const QTextBlock block = document->findBlock(int(match.location));
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextLine line =
        block.layout()->lineForTextPosition(int(match.location - block.position()));
    const qreal top = blockRect.top() + (line.isValid() ? line.y() : 0);
    const qreal bottom = top + (line.isValid() ? line.height() : blockRect.height());
    QScrollBar* bar = view_->verticalScrollBar();
    const int height = view_->viewport()->height();
    // Only when out of sight; then a third from the top, as readers expect after a jump.
    if (top < bar->value() || bottom > bar->value() + height)
        bar->setValue(int(top - height / 3.0));
}

QString FindBar::countText() const {
    return count_->text();
}

void FindBar::updateCount() {
    if (field_->text().isEmpty())
        count_->clear();
    else if (matches_.empty())
        count_->setText(QStringLiteral("Bulunamadı"));
    else
        count_->setText(QStringLiteral("%1 / %2 eşleşme").arg(current_ + 1).arg(matches_.size()));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hideBar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
