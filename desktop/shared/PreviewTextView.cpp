#include "PreviewTextView.h"

#include "DocumentRetirement.h"
#include "Fonts.h"
#include "MarkdownTextView.h"
#include "RenderSession.h"
#include "TextDocumentBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

#include <algorithm>

PreviewTextView::PreviewTextView(QObject* parent) : QObject(parent), textView_(new MarkdownTextView) {
    document_ = new QTextDocument(this);
    TextDocumentBuilder::prepare(document_);
    document_->setDefaultFont(Fonts::system(13.5));
    applyInsets(document_);
    textView_->setDocument(document_);
    layoutManager_.setDocument(document_);
    textView_->setLayoutManager(&layoutManager_);
}

PreviewTextView::~PreviewTextView() {
    // The view belongs to whoever placed it in a window; if nobody did, it goes with us.
    if (textView_ && !textView_->parent()) {
        delete textView_;
    } else if (textView_) {
        // The document goes with us: the view keeps an empty one of its own.
        textView_->setLayoutManager(nullptr);
        textView_->setDocument(nullptr);
    }
}

qsizetype PreviewTextView::storageLength() const {
    return TextDocumentBuilder::length(document_);
}

bool PreviewTextView::sessionHasMore() const {
    return session_ && session_->hasMore();
}

bool PreviewTextView::isComplete() const {
    return !sessionHasMore() && laidOut_ >= storageLength();
}

void PreviewTextView::applyInsets(QTextDocument* document) const {
    QTextFrame* root = document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.leftMargin() == horizontalInset_ && format.rightMargin() == horizontalInset_ &&
        format.topMargin() == verticalInset_ && format.bottomMargin() == verticalInset_)
        return;
    format.setLeftMargin(horizontalInset_);
    format.setRightMargin(horizontalInset_);
    format.setTopMargin(verticalInset_);
    format.setBottomMargin(verticalInset_);
    root->setFrameFormat(format);
}

void PreviewTextView::setInsets(qreal horizontal, qreal vertical) {
    horizontalInset_ = horizontal;
    verticalInset_ = vertical;
    applyInsets(document_);
}

void PreviewTextView::ensureLayout(qsizetype upTo) {
    if (upTo <= 0) return;
    const QTextBlock block = document_->findBlock(int(std::min(upTo, storageLength()) - 1));
    // Asking for a block's rectangle lays the document out up to that block.
    if (block.isValid()) document_->documentLayout()->blockBoundingRect(block);
}

void PreviewTextView::start(const AttributedString& first, std::shared_ptr<RenderSession> session) {
    ++generation_;
    ++token_;
    shifts_.clear();
    session_ = std::move(session);

    // The view takes the new document while it is empty, which costs nothing to lay out;
    // the first chunk then goes in as one edit, laid out once. (Filled first, the document
    // would be laid out when the view takes it and again when the view sets its width.)
    auto* document = new QTextDocument(this);
    TextDocumentBuilder::prepare(document);
    document->setDefaultFont(Fonts::system(13.5));
    applyInsets(document);

    QTextDocument* old = document_;
    document_ = document;
    layoutManager_.setDocument(document);
    textView_->setFindMatches({}, -1);
    textView_->setFollowsEnd(false);
    textView_->setDocument(document);
    TextDocumentBuilder(document).append(first);
    // A new document opens at its top. The view's own text cursor stood at 0 of the empty
    // document, and the first chunk, inserted there, carried it to the chunk's end; a view
    // scrolls to its cursor when it is first shown. Back at 0 it stays before every later
    // chunk, which all go in at the end.
    textView_->setTextCursor(QTextCursor(document));
    textView_->verticalScrollBar()->setValue(0);
    // Taking the old document apart waits until the new one shows.
    retireDocument(old);

    emit contentsChanged();
    deliverPending();
    laidOut_ = std::min(storageLength(), firstLayout);
    ensureLayout(laidOut_);
    schedule(generation_);
}

void PreviewTextView::deliverPending() {
    if (!session_) return;
    const QList<DocumentRenderer::PendingDiagram> pending = session_->takePending();
    if (!pending.isEmpty() && onPendingDiagrams) onPendingDiagrams(pending);
}

void PreviewTextView::appendNext(qint64 minCharacters) {
    const AttributedString chunk = session_->next(minCharacters);
    TextDocumentBuilder(document_).append(chunk);
    emit contentsChanged();
    deliverPending();
}

void PreviewTextView::appendRest() {
    while (sessionHasMore())
        appendNext(RenderSession::wholeDocument);
}

void PreviewTextView::schedule(int generation) {
    if (!sessionHasMore() && laidOut_ >= storageLength()) {
        if (generation == generation_) emit completed();
        return;
    }
    // Bound to this object: a step queued for a view that is gone never runs.
    QTimer::singleShot(0, this, [this, generation] { step(generation); });
}

void PreviewTextView::step(int generation) {
    if (generation != generation_) return; // a newer chain runs
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qsizetype length = storageLength();
        if (!sessionHasMore() && laidOut_ >= length) break;
        if (clock.elapsed() >= stepMilliseconds) break;
        if (sessionHasMore() && laidOut_ >= length - layoutStep) {
            appendNext(chunkCharacters);
            // Delivering diagrams may have started a new document.
            if (generation != generation_) return;
            continue;
        }
        laidOut_ = std::min(length, laidOut_ + layoutStep);
        ensureLayout(laidOut_);
    }
    schedule(generation);
}

qsizetype PreviewTextView::storageLocation(qsizetype location) const {
    qsizetype result = location;
    for (const Shift& shift : shifts_) {
        if (shift.at >= location) break;
        result += shift.delta;
    }
    return result;
}

qsizetype PreviewTextView::documentLocation(qsizetype storage) const {
    qsizetype sum = 0;
    for (const Shift& shift : shifts_) {
        const qsizetype p = shift.at + sum;
        if (p > storage) break;
        if (p + shift.delta >= storage) return shift.at; // inside the replacement text
        sum += shift.delta;
    }
    return storage - sum;
}

bool PreviewTextView::replaceAttachment(qsizetype location, const AttributedString& text,
                                        int token) {
    const qsizetype s = storageLocation(location);
    if (token != token_) return false;
    if (s < 0 || s >= storageLength() || text.length() == 0) return false;
    TextDocumentBuilder(document_).replace(s, 1, text);
    emit contentsChanged();
    shifts_.push_back({location, text.length() - 1});
    std::stable_sort(shifts_.begin(), shifts_.end(),
                     [](const Shift& a, const Shift& b) { return a.at < b.at; });
    textView_->viewport()->update();
    laidOut_ = std::min(laidOut_, s);
    ++generation_;
    schedule(generation_);
    return true;
}

bool PreviewTextView::replaceAttachment(qsizetype location, AttachmentPtr attachment, int token) {
    const qsizetype s = storageLocation(location);
    if (token != token_) return false;
    if (s < 0 || s >= storageLength()) return false;
    DocumentObjects* objects = DocumentObjects::of(document_);
    QTextCursor cursor(document_);
    cursor.setPosition(int(s));
    cursor.setPosition(int(s + 1), QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    if (format.objectType() == TextFormats::attachmentObject &&
        format.hasProperty(TextFormats::attachmentId)) {
        // The character keeps its format; its object changes, so its line is laid out again.
        objects->setAttachment(format.intProperty(TextFormats::attachmentId), std::move(attachment));
        document_->markContentsDirty(int(s), 1);
    } else {
        format.setObjectType(TextFormats::attachmentObject);
        format.setProperty(TextFormats::attachmentId, objects->addAttachment(std::move(attachment)));
        cursor.setCharFormat(format);
    }
    textView_->viewport()->update();
    laidOut_ = std::min(laidOut_, s);
    ++generation_;
    schedule(generation_);
    return true;
}

qsizetype PreviewTextView::topLocation() const {
    if (storageLength() == 0) return 0;
    const QPointF origin = layoutManager_.containerOrigin();
    const QPointF point(origin.x(), textView_->verticalScrollBar()->value());
    const int index = document_->documentLayout()->hitTest(point, Qt::FuzzyHit);
    return documentLocation(std::max(index, 0));
}

void PreviewTextView::scroll(qsizetype toTop) {
    if (toTop < 1) return;
    while (sessionHasMore() && storageLocation(toTop) >= storageLength())
        appendNext(chunkCharacters);
    const qsizetype length = storageLength();
    if (length == 0) return;
    const qsizetype s = std::min(storageLocation(toTop), length - 1);
    if (s >= laidOut_) {
        laidOut_ = s + 1;
        ensureLayout(laidOut_);
    }
    const qreal y = layoutManager_.lineFragment(s).top();
    QScrollBar* bar = textView_->verticalScrollBar();
    // The scroll range grows with the layout: lay out further until the target can reach
    // the top of the view, or the document ends.
    while (bar->maximum() < y && laidOut_ < length) {
        laidOut_ = std::min(length, laidOut_ + layoutStep);
        ensureLayout(laidOut_);
    }
    bar->setValue(int(std::round(y)));
}
