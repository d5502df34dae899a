#include "ImageAttachment.h"

#include "FilePath.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int largestDecodedWidth = 2 * 680;

// The picture's size from its header, turned upright; turned tells whether the orientation
// tag swaps width and height. One image pixel is one point of the document, as for a
// picture without resolution.
QSize uprightSize(QImageReader& reader, bool& turned) {
    QSize size = reader.size();
    turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (turned) size.transpose();
    return size;
}
} // namespace

QSize FileImage::sizeOf(const QString& path) {
    return sizeOf(QFile::encodeName(path));
}

QSize FileImage::sizeOf(const QByteArray& path) {
    QFile file;
    FilePath::ReadError error;
    if (!FilePath::open(path, file, error)) return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    bool turned = false;
    return uprightSize(reader, turned);
}

std::shared_ptr<const FileImage> FileImage::load(const QString& path) {
    return load(QFile::encodeName(path));
}

std::shared_ptr<const FileImage> FileImage::load(const QByteArray& path) {
    // Opened by its bytes: a name that is not UTF-8 would not survive a QString.
    QFile file;
    FilePath::ReadError error;
    if (!FilePath::open(path, file, error)) return nullptr;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    bool turned = false;
    QSize size = uprightSize(reader, turned);
    if (size.width() > largestDecodedWidth && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The scaled size applies before the orientation is corrected.
        QSize scaled(largestDecodedWidth,
                     qMax(1, int(qint64(size.height()) * largestDecodedWidth / size.width())));
        if (turned) scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    if (!size.isValid()) size = image.size();
    return std::make_shared<const FileImage>(std::move(image), QSizeF(size));
}

void FileImage::draw(QPainter& painter, const QRectF& target) const {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
    painter.restore();
}

QSizeF fittedImageSize(QSizeF size, qreal columnWidth) {
    const qreal maximum = std::min<qreal>(columnWidth, 680);
    if (size.width() > 0 && size.width() > maximum)
        return {maximum, size.height() * maximum / size.width()};
    return size;
}
