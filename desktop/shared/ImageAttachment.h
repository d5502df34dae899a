#pragma once

#include "TextAttachment.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

// A picture file decoded once, drawn scaled into its attachment's bounds.
class FileImage : public AttachmentImage {
public:
    // size is the picture's own size, which the decoded image may undercut.
    FileImage(QImage image, QSizeF size) : image_(std::move(image)), size_(size) {}

    // Decodes a picture file with Qt's image readers (WebP and TIFF through the image
    // format plugins), turning it upright by its orientation tag; none when it cannot be read.
    // Pictures wider than twice the widest column are decoded at that width, which is sharp
    // enough on high-density screens and keeps large photographs from taking hundreds of
    // megabytes (or failing Qt's allocation limit); their size stays their own.
    // The path is the file's bytes, as the system names it.
    static std::shared_ptr<const FileImage> load(const QByteArray& path);
    static std::shared_ptr<const FileImage> load(const QString& path);

    // The size load() gives a picture file, upright, read from the file's header without
    // decoding it, for measuring before the picture is loaded; invalid when the header does
    // not tell (load() then takes the decoded image's size) or the file cannot be read.
    static QSize sizeOf(const QByteArray& path);
    static QSize sizeOf(const QString& path);

    const QImage& image() const { return image_; }
    QSizeF size() const override { return size_; }
    void draw(QPainter& painter, const QRectF& target) const override;
    QString description() const override { return QStringLiteral("resim"); }

private:
    QImage image_;
    QSizeF size_;
};

// The size an image is shown at in a text column: wider than min(width, 680) pixels (and of
// positive width) it is scaled down to that width keeping its proportions; otherwise it
// keeps its own size. Images are never enlarged.
QSizeF fittedImageSize(QSizeF size, qreal columnWidth);
