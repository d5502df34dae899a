#include "DesktopRecentFiles.h"

#include "AppLog.h"
#include "FilePath.h"

#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <glib.h>

#include <memory>

namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
struct BookmarkDeleter {
    void operator()(GBookmarkFile* b) const { g_bookmark_file_free(b); }
};
struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};

} // namespace

namespace DesktopRecentFiles {

QString defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

bool add(const QString& xbelFile, const QByteArray& path) {
    const QByteArray file = QFile::encodeName(xbelFile);
    GError* rawError = nullptr;
    std::unique_ptr<char, GFreeDeleter> uri(
        g_filename_to_uri(path.constData(), nullptr, &rawError));
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (!uri) {
        qCWarning(lcApp, "recent files: %s", error->message);
        return false;
    }

    std::unique_ptr<GBookmarkFile, BookmarkDeleter> bookmarks(g_bookmark_file_new());
    rawError = nullptr;
    if (!g_bookmark_file_load_from_file(bookmarks.get(), file.constData(), &rawError)) {
        error.reset(rawError);
        // No list yet is the usual first run; a damaged one is replaced by a fresh list.
        if (!g_error_matches(rawError, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            qCWarning(lcApp, "recent files: starting a new list: %s", rawError->message);
        bookmarks.reset(g_bookmark_file_new());
    }

    // The type by the name alone: asking the content would read the file a second time.
    const QString mime =
        QMimeDatabase()
            .mimeTypeForFile(FilePath::fileName(path), QMimeDatabase::MatchExtension)
            .name();
    const QByteArray mimeName =
        (mime == u"application/octet-stream" ? QStringLiteral("text/markdown") : mime).toUtf8();
    g_bookmark_file_set_mime_type(bookmarks.get(), uri.get(), mimeName.constData());
    // Counts the visit and sets the time to now; the exec line is how the desktop reopens it.
    g_bookmark_file_add_application(bookmarks.get(), uri.get(), "Sorbak", "sorbak %u");

    rawError = nullptr;
    if (!g_bookmark_file_to_file(bookmarks.get(), file.constData(), &rawError)) {
        error.reset(rawError);
        qCWarning(lcApp, "recent files: %s", rawError->message);
        return false;
    }
    return true;
}

} // namespace DesktopRecentFiles
