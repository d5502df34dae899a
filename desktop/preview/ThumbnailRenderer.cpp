#include "ThumbnailRenderer.h"

#include "Appearance.h"
#include "MarkdownTextView.h"

#include "CoreBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

namespace ThumbnailRenderer {

QUrl diagramCache(const QString& cachesDirectory, const QString& temporaryDirectory,
                  bool sandboxed) {
    if (cachesDirectory.isEmpty()) return {};
    const QFileInfo caches(cachesDirectory);
    if (!caches.isDir() || ::access(QFile::encodeName(cachesDirectory).constData(), W_OK) != 0)
        return {};
    if (!temporaryDirectory.isEmpty()) {
        const QString inside = caches.canonicalFilePath();
        const QString temporary = QFileInfo(temporaryDirectory).canonicalFilePath();
        if (!temporary.isEmpty() && (inside + u'/').startsWith(temporary + u'/')) return {};
    }
    return CoreBridge::diagramCache(cachesDirectory, sandboxed);
}

std::optional<QImage> render(const QByteArray& path, int size, PreviewError& error) {
    // File managers show thumbnails on light and dark backgrounds alike; a page in its light
    // colours reads as a document on both.
    Appearance::setOverride(false);

    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    PreviewViewController controller;
    controller.diagramCacheLocation = [] {
        return diagramCache(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                            qEnvironmentVariable("TMPDIR"),
                            qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID") ||
                                qEnvironmentVariableIsSet("FLATPAK_ID"));
    };
    layout->addWidget(controller.view());
    // The picture is the top of the page; a scroll bar would only take width from the column.
    controller.preview().textView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controller.preview().textView()->setFrameShape(QFrame::NoFrame);
    window.resize(viewSide, viewSide);
    window.show();

    bool done = false;
    std::optional<PreviewError> failure;
    controller.preparePreviewOfFile(path, [&](const std::optional<PreviewError>& result) {
        failure = result;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure) {
        error = *failure;
        return std::nullopt;
    }

    // Diagrams render in background tasks and come back through the event loop.
    QElapsedTimer clock;
    clock.start();
    while (controller.diagramsInFlight() > 0 && clock.elapsed() < diagramWaitMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (controller.diagramsInFlight() > 0) QThread::msleep(2);
    }

    // Drawn at the thumbnail's own resolution, so that text stays sharp at every size.
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(qreal(size) / viewSide, qreal(size) / viewSide);
    window.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

} // namespace ThumbnailRenderer
