#pragma once

#include <QByteArrayList>
#include <QString>

// Unpacks a release archive (zip) into a directory in-process. The archive comes from the
// network, so every entry is checked before anything is written: absolute names, ".." parts,
// links that lead outside the target directory and special files (devices, pipes, sockets)
// refuse the whole archive, and so does an archive that would unpack to more than its limit.
// Existing files are never overwritten.
//
// Modes are never taken from the archive: a bundle's program that arrived without its execute
// bit would install as a bundle that cannot start, and could not even run its own updater to
// repair itself. Inside the archive's top-level directory, files under bin/ get 0755,
// directories 0755 and every other file 0644.
namespace ArchiveExtractor {

struct Limits {
    // The unpacked size may be at most this many times the archive's size…
    qint64 maxRatio = 20;
    // …and never more than this.
    qint64 maxBytes = qint64(2) << 30;
};

// The permission bits of an entry by the rule above; `parts` is its path split at "/".
int modeFor(const QByteArrayList& parts, bool directory);

// Throws UpdateFailure ("unpack refused: …" for an archive that is not acceptable, "unpack
// failed: …" for a damaged archive or a write that failed) on the first problem. The sizes that
// the archive's directory announces are checked against the limits and the target's free space
// before anything is written, and no entry may bring more data than it announced. What was
// written until a failure stays in targetDir for its owner to remove.
void extract(const QString& archivePath, const QString& targetDir, const Limits& limits = {});

} // namespace ArchiveExtractor
