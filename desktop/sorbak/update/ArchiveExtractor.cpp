#include "ArchiveExtractor.h"

#include "UpdateOutcome.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

QString nameText(const QByteArray& name) {
    return QString::fromUtf8(name);
}

[[noreturn]] void refuse(const QByteArray& name, const QString& reason) {
    throw UpdateFailure{QStringLiteral("unpack refused: %1: %2").arg(nameText(name), reason)};
}

QString errorText(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// The archive itself is at fault (damaged or not a zip).
[[noreturn]] void damaged(archive* reader, const QByteArray& name) {
    const QString where = name.isEmpty() ? QString() : nameText(name) + QStringLiteral(": ");
    throw UpdateFailure{
        QStringLiteral("unpack failed: damaged archive: %1%2").arg(where, errorText(reader))};
}

// Writing to the disk failed. libarchive reports a failed write(2) as a mere warning, with the
// system's reason in its errno; that reason is what the user needs (a full disk, a file-size
// limit), so it leads.
[[noreturn]] void writeFailed(archive* writer, const QByteArray& name) {
    const int error = archive_errno(writer);
    if (error > 0)
        throw UpdateFailure{
            QStringLiteral("unpack failed: cannot write %1: %2 (%3)")
                .arg(nameText(name), QString::fromLocal8Bit(strerror(error)), errorText(writer))};
    throw UpdateFailure{QStringLiteral("unpack failed: cannot write %1: %2")
                            .arg(nameText(name), errorText(writer))};
}

// The name's parts without empty and "." parts; nothing when it is absolute or has "..".
std::optional<QByteArrayList> safeParts(const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('/')) return std::nullopt;
    QByteArrayList parts;
    for (const QByteArray& part : name.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Whether a relative link target, read from the directory holding the link, stays inside the
// extraction root (judged on the names alone, before anything exists on disk).
bool linkStaysInside(const QByteArrayList& linkParts, const QByteArray& target) {
    if (target.isEmpty() || target.startsWith('/')) return false;
    QByteArrayList position = linkParts.mid(0, linkParts.size() - 1);
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (position.empty()) return false;
            position.pop_back();
        } else {
            position.push_back(part);
        }
    }
    return true;
}

QByteArray joined(const QByteArray& root, const QByteArrayList& parts) {
    QByteArray path = root;
    for (const auto& part : parts)
        path += '/' + part;
    return path;
}

Reader openReader(const QByteArray& archivePath) {
    Reader reader(archive_read_new());
    if (!reader) throw UpdateFailure{QStringLiteral("unpack failed: out of memory")};
    // The seekable reader takes each entry's sizes from the central directory, which every zip
    // has, rather than from local headers, which may leave them to a trailing descriptor.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.constData(), 1 << 16) != ARCHIVE_OK)
        damaged(reader.get(), {});
    return reader;
}

// Reads the next header; false at the end of the archive.
bool nextHeader(archive* reader, archive_entry** entry) {
    const int status = archive_read_next_header(reader, entry);
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) damaged(reader, {});
    return true;
}

// Checks an entry's name and kind and points it into root, with the mode of the fixed rule.
// Refuses the whole archive on the first entry that is not acceptable.
void admit(archive_entry* entry, const QByteArray& root) {
    const char* rawName = archive_entry_pathname(entry);
    const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
    const auto parts = safeParts(name);
    if (!parts) refuse(name, QStringLiteral("unsafe path"));

    const mode_t type = archive_entry_filetype(entry);
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        const auto targetParts = safeParts(QByteArray(hardlink));
        if (!targetParts) refuse(name, QStringLiteral("link outside the archive"));
        archive_entry_copy_hardlink(entry, joined(root, *targetParts).constData());
    } else if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (!target || !linkStaysInside(*parts, QByteArray(target)))
            refuse(name, QStringLiteral("link outside the archive"));
    } else if (type == AE_IFREG) {
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)
            refuse(name, QStringLiteral("its size is not announced"));
    } else if (type != AE_IFDIR) {
        refuse(name, QStringLiteral("not a file or directory"));
    }
    archive_entry_copy_pathname(entry, joined(root, *parts).constData());
    archive_entry_set_perm(
        entry, static_cast<mode_t>(ArchiveExtractor::modeFor(*parts, type == AE_IFDIR)));
}

// The size that the archive's directory announces for the entry's data.
qint64 announcedSize(archive_entry* entry) {
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) return 0;
    return archive_entry_size(entry);
}

// Copies one entry's data, stopping before a block that would take it beyond what its header
// announced (the sizes were checked against the limits and the free space before).
void copyData(archive* reader, archive* writer, const QByteArray& name, qint64 announced) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return;
        if (status < ARCHIVE_WARN) damaged(reader, name);
        if (offset < 0 || offset + static_cast<qint64>(size) > announced)
            refuse(
                name,
                QStringLiteral("more data than the %1 bytes its header announces").arg(announced));
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            writeFailed(writer, name);
    }
}

struct Survey {
    qint64 bytes = 0;
    qint64 entries = 0;
};

// Reads the headers alone (the seekable reader skips the data without inflating it).
Survey survey(const QByteArray& archivePath, const QByteArray& root) {
    const Reader reader = openReader(archivePath);
    Survey result;
    archive_entry* entry = nullptr;
    while (nextHeader(reader.get(), &entry)) {
        admit(entry, root);
        result.bytes += announcedSize(entry);
        ++result.entries;
    }
    return result;
}

void checkFreeSpace(const QByteArray& root, const Survey& needed) {
    struct statvfs status {};
    if (::statvfs(root.constData(), &status) != 0) return; // nothing to judge by
    const qint64 blockSize = std::max<qint64>(qint64(status.f_frsize), 1);
    const qint64 available = qint64(status.f_bavail) * blockSize;
    // Every file may waste up to a block in its last one.
    const qint64 wanted = needed.bytes + needed.entries * blockSize;
    if (available < wanted)
        throw UpdateFailure{
            QStringLiteral("unpack failed: not enough space in %1: unpacking needs %2 bytes, "
                           "%3 are free")
                .arg(QFile::decodeName(root))
                .arg(wanted)
                .arg(available)};
}

// Directories that libarchive made on its own for entries without a directory entry get the
// process's umask; the rule says 0755 for every directory.
void fixDirectoryModes(const QByteArray& root) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root.constData(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->symlink_status(error).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms(0755), error);
        if (error) break;
    }
    if (error)
        throw UpdateFailure{QStringLiteral("unpack failed: cannot set the directories' modes: %1")
                                .arg(QString::fromStdString(error.message()))};
}

} // namespace

int ArchiveExtractor::modeFor(const QByteArrayList& parts, bool directory) {
    if (directory) return 0755;
    // parts[0] is the bundle's own directory.
    return parts.size() >= 3 && parts[1] == "bin" ? 0755 : 0644;
}

void ArchiveExtractor::extract(const QString& archivePath, const QString& targetDir,
                               const Limits& limits) {
    // Entry names are prefixed with the real path of the target, so that no link in the
    // target's own path can be mistaken for a link planted by the archive.
    const QString canonical = QFileInfo(targetDir).canonicalFilePath();
    if (canonical.isEmpty())
        throw UpdateFailure{QStringLiteral("unpack failed: no directory %1").arg(targetDir)};
    const QByteArray root = QFile::encodeName(canonical);
    const QByteArray path = QFile::encodeName(archivePath);

    const Survey needed = survey(path, root);
    const qint64 archiveSize = QFileInfo(archivePath).size();
    const qint64 limit = std::min(limits.maxBytes, limits.maxRatio * archiveSize);
    if (needed.bytes > limit)
        throw UpdateFailure{
            QStringLiteral("unpack refused: the archive would unpack to %1 bytes, more than its "
                           "limit of %2 bytes (%3 times its size, at most %4)")
                .arg(needed.bytes)
                .arg(limit)
                .arg(limits.maxRatio)
                .arg(limits.maxBytes)};
    checkFreeSpace(root, needed);

    const Reader reader = openReader(path);
    Writer writer(archive_write_disk_new());
    if (!writer) throw UpdateFailure{QStringLiteral("unpack failed: out of memory")};
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    archive_entry* entry = nullptr;
    while (nextHeader(reader.get(), &entry)) {
        const QByteArray name = archive_entry_pathname(entry);
        admit(entry, root);
        const qint64 announced = announcedSize(entry);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            writeFailed(writer.get(), name);
        copyData(reader.get(), writer.get(), name, announced);
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) writeFailed(writer.get(), name);
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) writeFailed(writer.get(), {});
    fixDirectoryModes(root);
}
