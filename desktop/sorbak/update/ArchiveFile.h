#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The download's file: created new (never adopted) with mode 0600, written as the archive
// arrives, so that it is never held in memory whole. Failures name the file and the system's
// reason ("archive: cannot write PATH: No space left on device").
class ArchiveFile {
public:
    explicit ArchiveFile(const QString& path); // throws UpdateFailure
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // The failure text when the piece could not be written whole.
    std::optional<QString> write(const QByteArray& piece);
    // Some file systems report a full disk only when the file is closed; throws UpdateFailure.
    void close();

private:
    QString failure(int error) const;

    QString path_;
    int fd_ = -1;
};
