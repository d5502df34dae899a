#include "CoreDocument.h"

#include "FilePath.h"
#include "LargeText.h"

#include <sorbak.h>

#include <QFile>

namespace {

QByteArray bytes(const uint8_t* data, size_t len) {
    if (!data || len == 0) return {};
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(len));
}

// Length-delimited UTF-8; ill-formed sequences become U+FFFD, NUL characters stay.
QString utf8(const char* data, size_t len) {
    if (!data || len == 0) return {};
    return QString::fromUtf8(data, qsizetype(len));
}

QString utf8(const char* nulTerminated) {
    return nulTerminated ? QString::fromUtf8(nulTerminated) : QString();
}

} // namespace

CoreDocument CoreDocument::fromRecord(const SorbakDocument* record) {
    CoreDocument doc;
    if (!record) return doc;
    doc.text = LargeText::fromUtf8(record->text, record->text_len);

    if (record->spans) {
        doc.spans.reserve(qsizetype(record->span_count));
        for (size_t i = 0; i < record->span_count; ++i) {
            const SorbakSpan& s = record->spans[i];
            doc.spans.append({s.start, s.len, s.style, s.arg});
        }
    }
    if (record->paras) {
        doc.paras.reserve(qsizetype(record->para_count));
        for (size_t i = 0; i < record->para_count; ++i) {
            const SorbakPara& p = record->paras[i];
            doc.paras.append({p.start, p.len, p.kind, p.depth, p.arg, p.arg2});
        }
    }
    if (record->tables) {
        doc.tables.reserve(qsizetype(record->table_count));
        for (size_t i = 0; i < record->table_count; ++i)
            doc.tables.append({record->tables[i].columns, record->tables[i].rows});
    }
    if (record->images) {
        doc.images.reserve(qsizetype(record->image_count));
        for (size_t i = 0; i < record->image_count; ++i) {
            const SorbakImage& im = record->images[i];
            CoreImage image;
            if (im.path)
                image.source = CoreImage::File{FilePath::toUrl(QByteArray(im.path))};
            else if (im.code)
                image.source = CoreImage::PendingDiagram{utf8(im.code, im.code_len)};
            else
                image.source =
                    CoreImage::Svg{bytes(im.light, im.light_len), bytes(im.dark, im.dark_len)};
            image.width = im.width;
            image.height = im.height;
            doc.images.append(std::move(image));
        }
    }
    if (record->anchor_count > 0 && record->anchors) {
        doc.anchors.reserve(qsizetype(record->anchor_count));
        // A later anchor with the same name replaces the earlier one.
        for (size_t i = 0; i < record->anchor_count; ++i)
            if (record->anchors[i].name)
                doc.anchors.insert(utf8(record->anchors[i].name), record->anchors[i].offset);
    }
    if (record->links) {
        doc.links.reserve(qsizetype(record->link_count));
        // A missing target stays an empty string, so that link numbers keep their places.
        for (size_t i = 0; i < record->link_count; ++i)
            doc.links.append(utf8(record->links[i]));
    }
    doc.words = qint64(record->words);
    doc.raw = record->raw != 0;
    return doc;
}

std::optional<CoreDiagram> CoreDiagram::fromRecord(const SorbakDiagram* record) {
    if (!record) return std::nullopt;
    return CoreDiagram{bytes(record->light, record->light_len),
                       bytes(record->dark, record->dark_len), record->width, record->height};
}
