#include "CoreBridge.h"

#include "FilePath.h"

#include <sorbak.h>

#include <QFile>
#include <QStandardPaths>

namespace {

constexpr auto applicationIdentifier = "com.wrenfold.sorbak";

// A NUL-terminated path for the core, or no bytes for an absent directory.
std::optional<QByteArray> cachePath(const QUrl& diagramCache) {
    if (diagramCache.isEmpty()) return std::nullopt;
    return FilePath::fromUrl(diagramCache);
}

} // namespace

namespace CoreBridge {

CoreDocument render(const QByteArray& data, const QString& path, const QUrl& diagramCache) {
    return render(data, QFile::encodeName(path), diagramCache);
}

CoreDocument render(const QByteArray& data, const QByteArray& filePath, const QUrl& diagramCache) {
    // Never a null pointer, also for an empty file: the core answers that with its own
    // (empty) document, and reserves NULL for a missing argument.
    static const uint8_t noBytes = 0;
    const auto* bytes =
        data.isEmpty() ? &noBytes : reinterpret_cast<const uint8_t*>(data.constData());
    const std::optional<QByteArray> cache = cachePath(diagramCache);
    SorbakDocument* record = sorbak_render(bytes, size_t(data.size()), filePath.constData(),
                                           cache ? cache->constData() : nullptr);
    CoreDocument doc = CoreDocument::fromRecord(record);
    if (record) sorbak_free(record);
    return doc;
}

std::optional<CoreDiagram> renderDiagram(const QString& code, const QUrl& diagramCache) {
    const QByteArray source = code.toUtf8();
    const std::optional<QByteArray> cache = cachePath(diagramCache);
    SorbakDiagram* record =
        sorbak_render_diagram(reinterpret_cast<const uint8_t*>(source.constData()),
                              size_t(source.size()), cache ? cache->constData() : nullptr);
    std::optional<CoreDiagram> diagram = CoreDiagram::fromRecord(record);
    if (record) sorbak_free_diagram(record);
    return diagram;
}

QUrl diagramCache(const QString& cachesDirectory, bool sandboxed) {
    if (cachesDirectory.isEmpty()) return {};
    const QString base =
        cachesDirectory.endsWith('/') ? cachesDirectory.chopped(1) : cachesDirectory;
    if (sandboxed) return QUrl::fromLocalFile(base + QStringLiteral("/diagrams"));
    return QUrl::fromLocalFile(base + '/' + QLatin1String(applicationIdentifier) +
                               QStringLiteral("/diagrams"));
}

QUrl diagramCache() {
    // Flatpak points the caches location into the application's own directory, as the
    // platform's app sandbox does.
    const bool sandboxed = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID") ||
                           qEnvironmentVariableIsSet("FLATPAK_ID");
    return diagramCache(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                        sandboxed);
}

} // namespace CoreBridge
