#include "PreviewViewController.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <memory>

QString PreviewError::message() const {
    const QString name = FilePath::fileName(path);
    if (readError) return FilePath::message(name, *readError);
    return QStringLiteral("“%1” açılamadı: %2").arg(name, reason);
}

PreviewViewController::PreviewViewController(QObject* parent) : MarkdownViewController(parent) {}

std::optional<QByteArray> PreviewViewController::readFile(const QByteArray& path,
                                                          PreviewError& error) {
    error = PreviewError{path, {}, {}};
    FilePath::ReadError why = FilePath::ReadError::other;
    std::optional<QByteArray> data = FilePath::read(path, why);
    if (!data) {
        error.readError = why;
        error.reason = FilePath::reason(why);
    }
    return data;
}

void PreviewViewController::preparePreviewOfFile(const QString& path, Completion completion) {
    preparePreviewOfFile(QFile::encodeName(path), std::move(completion));
}

void PreviewViewController::preparePreviewOfFile(const QByteArray& path, Completion completion) {
    // The completion must be called exactly once, also when the controller goes away before
    // the queued body runs: then it learns that the preview was cancelled.
    QPointer<PreviewViewController> self(this);
    auto pending = std::make_shared<Completion>(std::move(completion));
    QMetaObject::invokeMethod(
        qApp,
        [self, path, pending] {
            if (!self) {
                (*pending)(PreviewError{path, QStringLiteral("önizleme iptal edildi"), {}});
                return;
            }
            self->prepare(path, *pending);
        },
        Qt::QueuedConnection);
}

void PreviewViewController::prepare(const QByteArray& path, const Completion& completion) {
    PreviewError error;
    const std::optional<QByteArray> data = readFile(path, error);
    if (!data) {
        completion(error);
        return;
    }
    // show() renders and lays out the first chunk before it returns.
    show(*data, FilePath::toUrl(FilePath::absolute(path, FilePath::currentDirectory())));
    completion(std::nullopt);
}
