#pragma once

#include "CoreDocument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The one place that calls the core library. Every result is copied into plain values and
// the core's allocation is released before returning. Callable from any thread.
namespace CoreBridge {

// The document model of a Markdown file's bytes. path is the document's file path, against
// which relative links and images resolve; diagramCache is a directory URL or empty.
// The path's bytes are the file's name as the system has it (it need not be UTF-8).
CoreDocument render(const QByteArray& data, const QByteArray& path, const QUrl& diagramCache);
CoreDocument render(const QByteArray& data, const QString& path, const QUrl& diagramCache);

// One Mermaid diagram, or none when it cannot be parsed or drawn.
std::optional<CoreDiagram> renderDiagram(const QString& code, const QUrl& diagramCache);

// The diagram cache directory, computed afresh on each call; empty when the user has no
// cache directory. Creates nothing.
QUrl diagramCache();

// The rule behind diagramCache(): inside a sandbox the cache directory already belongs to
// this program alone, elsewhere the program takes a folder of its own in it.
QUrl diagramCache(const QString& cachesDirectory, bool sandboxed);

} // namespace CoreBridge
