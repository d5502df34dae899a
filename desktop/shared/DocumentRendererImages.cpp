#include "DocumentRenderer.h"

#include "CoreBridge.h"
#include "DiagramImage.h"
#include "DocumentRendererImages.h"
#include "FilePath.h"
#include "Fonts.h"
#include "ImageAttachment.h"
#include "Palette.h"
#include "RenderSession.h"

namespace DocumentRenderer {

namespace {

AttachmentPtr makeAttachment(std::shared_ptr<const AttachmentImage> image, qreal width) {
    auto attachment = std::make_shared<TextAttachment>();
    const QSizeF shown = fittedImageSize(image->size(), width);
    attachment->image = std::move(image);
    attachment->bounds = QRectF(QPointF(0, 0), shown);
    return attachment;
}

} // namespace

AttachmentPtr attachment(const CoreImage& image, qreal width) {
    if (const auto* file = std::get_if<CoreImage::File>(&image.source)) {
        // Only files on disk are shown; the record's size is not used, the file says how
        // large it is.
        const std::optional<QByteArray> path = FilePath::fromUrl(file->url);
        if (!path) return nullptr;
        auto picture = FileImage::load(*path);
        if (!picture) return nullptr;
        return makeAttachment(std::move(picture), width);
    }
    if (const auto* svg = std::get_if<CoreImage::Svg>(&image.source))
        return makeAttachment(
            DiagramImage::make(svg->light, svg->dark, QSizeF(image.width, image.height)), width);
    return nullptr;
}

AttachmentPtr diagramAttachment(const CoreDiagram& diagram, qreal width) {
    return makeAttachment(
        DiagramImage::make(diagram.light, diagram.dark, QSizeF(diagram.width, diagram.height)),
        width);
}

void attachSpan(const CoreDocument& document, AttributedString& text, TextRange r,
                const CoreSpan& span, qreal width, QList<PendingDiagram>& pending) {
    if (span.arg < 0 || span.arg >= document.images.size()) return;
    const CoreImage& image = document.images[span.arg];
    if (const auto* diagram = std::get_if<CoreImage::PendingDiagram>(&image.source)) {
        text.add(
            AttributeKey::attachment, r,
            makeAttachment(DiagramImage::placeholder(QStringLiteral("şema hazırlanıyor…")), width));
        pending.append({span.start, diagram->code});
        return;
    }
    if (AttachmentPtr made = attachment(image, width))
        text.add(AttributeKey::attachment, r, std::move(made));
}

AttributedString failedDiagram(const QString& code, const QString& path, qreal width) {
    // A fence longer than any backtick run of the source, so that nothing inside closes it.
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar c : code) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(longest + 1, 3), u'`');
    const QString note = QStringLiteral("şema çizilemedi");
    const QString source =
        fence + u'\n' + code + u'\n' + fence + QStringLiteral("\n\n") + note + u'\n';

    const CoreDocument document = CoreBridge::render(source.toUtf8(), path, QUrl());
    RenderSession session(document, width);
    AttributedString text = session.next(RenderSession::wholeDocument);
    if (const qsizetype at = text.string().lastIndexOf(note); at >= 0) {
        const TextRange range{at, note.size()};
        text.add(AttributeKey::foreground, range, Palette::muted);
        text.add(AttributeKey::font, range, Fonts::system(12));
    }
    return text;
}

} // namespace DocumentRenderer
