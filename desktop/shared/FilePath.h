#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <optional>

// File paths as the system names them: bytes. A name need not be valid UTF-8, and decoding
// one into a QString loses the bytes that are not, so a path travels as bytes from the
// command line to the call that opens it. Where a QUrl must carry it, the path is
// percent-encoded byte for byte, which keeps it exact; where people read it, the bytes that
// are not UTF-8 show as U+FFFD.
namespace FilePath {

// "." and ".." parts resolved and repeated slashes joined, without asking the disk (so
// symbolic links stay as they are); "" stays "".
QByteArray clean(const QByteArray& path);
// path made absolute against workingDir (itself absolute), then cleaned.
QByteArray absolute(const QByteArray& path, const QByteArray& workingDir);
// The process's working directory.
QByteArray currentDirectory();

// A file:// URL that holds the path's bytes exactly, and its way back. fromUrl gives nothing
// for a URL that is not a local file.
QUrl toUrl(const QByteArray& path);
std::optional<QByteArray> fromUrl(const QUrl& url);

// For people: the path, and its last part, with U+FFFD for bytes that are not UTF-8.
QString display(const QByteArray& path);
QString fileName(const QByteArray& path);

// Why a file could not be read.
enum class ReadError { missing, directory, permission, other };

// The reason in Turkish: "dosya yok", "bir klasör", "okuma izni yok", "okunamadı".
QString reason(ReadError error);
// One sentence naming the file, the same on the command line and in dialogs:
// "“a.md” açılamadı: dosya yok", "“a.md” bir klasör", "“a.md” okuma izni yok".
QString message(const QString& shownName, ReadError error);

// Opens the file at path for reading by its bytes; false (and file stays closed) when it
// cannot be opened or is a directory.
bool open(const QByteArray& path, QFile& file, ReadError& error);

// The whole content of the file at path, opened by its bytes; or why it cannot be read.
std::optional<QByteArray> read(const QByteArray& path, ReadError& error);

} // namespace FilePath
