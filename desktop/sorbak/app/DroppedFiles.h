#pragma once

#include <QByteArray>
#include <QList>

class QMimeData;

// Which of the things dropped on a window Sorbak opens: local files of a text type (Markdown
// among them), by name or, for a name that tells nothing, by their first bytes. Pictures,
// programs, folders and web addresses are left out.
namespace DroppedFiles {

// Whether the drag carries any local file, to show that a drop is welcome.
bool hasLocalFiles(const QMimeData* data);
// The paths (the system's bytes) to open, in the order dropped.
QList<QByteArray> toOpen(const QMimeData* data);

} // namespace DroppedFiles
