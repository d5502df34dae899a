#pragma once

#include "PreviewViewController.h"

#include <QImage>
#include <QString>

#include <optional>

// The picture of a document for a file manager: the top of the document as the preview shows
// it in a 720-wide column, in the light appearance, drawn into a square of the requested
// size. Diagrams near the top are drawn when they are ready within a second, otherwise their
// placeholders show.
namespace ThumbnailRenderer {

// The square of the view that the thumbnail shows: the 720 column and its 40 margins.
constexpr int viewSide = 800;
// How long diagrams may take before the picture is taken without them.
constexpr int diagramWaitMilliseconds = 1000;

// The diagram cache a thumbnailer may use: the usual one, but only when the caches directory
// exists and is writable and does not lie in the temporary directory. A file manager's
// sandbox points TMPDIR at the thumbnail's output folder and may give no cache directory at
// all; the thumbnailer must leave nothing there but its picture.
QUrl diagramCache(const QString& cachesDirectory, const QString& temporaryDirectory,
                  bool sandboxed);

// Renders the file into a size × size picture, or reports why it cannot be read.
// The path is the file's bytes as the system names it.
std::optional<QImage> render(const QByteArray& path, int size, PreviewError& error);

} // namespace ThumbnailRenderer
