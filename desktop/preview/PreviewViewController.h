#pragma once

// The view controller holds the text view through a pointer that needs its full type.
#include "FilePath.h"
#include "MarkdownTextView.h"
#include "MarkdownViewController.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Why a file could not be previewed: the file (its bytes) and the reason in Turkish.
struct PreviewError {
    QByteArray path;
    QString reason;
    // Why reading failed; none when the preview was cancelled before reading.
    std::optional<FilePath::ReadError> readError;

    // One line for people, the same as the application's: "“a.md” açılamadı: dosya yok".
    QString message() const;
};

// The document view as a file preview: reads the file it is asked for and shows it with the
// same rendering as the application's windows. It has no state of its own; everything it
// shows belongs to the document view controller it extends.
class PreviewViewController : public MarkdownViewController {
    Q_OBJECT

public:
    using Completion = std::function<void(const std::optional<PreviewError>& error)>;

    explicit PreviewViewController(QObject* parent = nullptr);

    // Reads the whole file and shows it. Runs on the next turn of the main event loop, so
    // the caller always returns first; completion is called exactly once: with the reading
    // error (nothing is shown), or without an error once the document's first chunk is shown
    // and laid out. Later chunks and diagrams keep arriving afterwards.
    // The path is the file's bytes as the system names it; a QString is taken as UTF-8.
    void preparePreviewOfFile(const QByteArray& path, Completion completion);
    void preparePreviewOfFile(const QString& path, Completion completion);

    // The whole content of a file, or why it cannot be read.
    static std::optional<QByteArray> readFile(const QByteArray& path, PreviewError& error);

private:
    void prepare(const QByteArray& path, const Completion& completion);
};
