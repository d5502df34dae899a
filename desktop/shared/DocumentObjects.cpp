#include "DocumentObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

void DecorationRuns::replace(qsizetype at, qsizetype removed, const AttributedString& text) {
    const qsizetype end = at + removed;
    const qsizetype delta = text.length() - removed;
    std::vector<DecoratedRange> result;
    result.reserve(runs_.size() + 4);
    auto push = [&result](DecoratedRange run) {
        if (run.end <= run.start) return;
        if (!result.empty() && result.back().end == run.start &&
            result.back().decoration == run.decoration)
            result.back().end = run.end;
        else
            result.push_back(std::move(run));
    };
    // Runs wholly before the edit come first and keep their place.
    auto it = runs_.begin();
    for (; it != runs_.end() && it->end <= at; ++it)
        push(*it);
    std::vector<DecoratedRange> after;
    for (; it != runs_.end(); ++it) {
        if (it->start < at) push({it->start, at, it->decoration});
        if (it->end > end) after.push_back({std::max(it->start, end), it->end, it->decoration});
    }
    text.enumerate(AttributeKey::sorbakDecoration, {0, text.length()},
                   [&](const AttributeValue* value, TextRange run) {
                       const auto* decoration = value ? std::get_if<DecorationPtr>(value) : nullptr;
                       if (decoration && *decoration)
                           push({at + run.location, at + run.end(), *decoration});
                   });
    for (DecoratedRange& run : after)
        push({run.start + delta, run.end + delta, std::move(run.decoration)});
    runs_ = std::move(result);
}

std::vector<DecoratedRange> DecorationRuns::touching(TextRange range) const {
    std::vector<DecoratedRange> result;
    if (range.isEmpty()) return result;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), range.location,
                               [](qsizetype pos, const DecoratedRange& r) { return pos < r.end; });
    for (; it != runs_.end() && it->start < range.end(); ++it)
        result.push_back(*it);
    return result;
}

DocumentObjects::DocumentObjects(QTextDocument* document) : QObject(document) {
    // The handler goes onto the document's layout as soon as there is one, before its first
    // pass: asking for the layout here would make one, and a document that has a layout lays
    // text out as it is inserted, so one filled before a view takes it would be laid out
    // twice.
    const auto registerHandler = [this, document] {
        document->documentLayout()->registerHandler(TextFormats::attachmentObject, this);
    };
    connect(document, &QTextDocument::documentLayoutChanged, this, registerHandler);
    if (document->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly))
        registerHandler();
}

DocumentObjects* DocumentObjects::of(const QTextDocument* document) {
    return document ? document->findChild<DocumentObjects*>(QString(), Qt::FindDirectChildrenOnly)
                    : nullptr;
}

int DocumentObjects::addAttachment(AttachmentPtr attachment) {
    attachments_.push_back(std::move(attachment));
    return int(attachments_.size() - 1);
}

AttachmentPtr DocumentObjects::attachment(int id) const {
    return id >= 0 && size_t(id) < attachments_.size() ? attachments_[size_t(id)] : nullptr;
}

void DocumentObjects::setAttachment(int id, AttachmentPtr attachment) {
    if (id >= 0 && size_t(id) < attachments_.size()) attachments_[size_t(id)] = std::move(attachment);
}

QSizeF DocumentObjects::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const AttachmentPtr a = attachment(format.intProperty(TextFormats::attachmentId));
    if (!a) return {0, 0};
    // Bounds reaching below the baseline (a negative y) are drawn lower in drawObject; the
    // line keeps the height of the part above it, as the descent of the text has room.
    return {a->bounds.width(), std::max<qreal>(a->bounds.height() + a->bounds.y(), 0)};
}

void DocumentObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                 const QTextFormat& format) {
    const AttachmentPtr a = attachment(format.intProperty(TextFormats::attachmentId));
    if (!a || !a->image) return;
    const QRectF target(rect.x(), rect.y(), a->bounds.width(), a->bounds.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    a->image->draw(*painter, target);
    painter->restore();
}
