#pragma once

#include <QImage>
#include <QString>

#include <chrono>

// The time limit of a process that a file manager runs unattended, and the one file it may
// write. When the limit passes before the output is in place, the process ends at once with
// a failure status and removes its half-written temporary file, so that OUTPUT either holds a
// whole picture or does not exist.
namespace HardLimit {

// An empty directory of this run that must not outlive it: removed by removeNow(), or when
// the time limit ends the run before that.
void removeOnExpiry(const QByteArray& directory);
void removeNow(const QByteArray& directory);

// Exit status of a run that ran out of time.
constexpr int timedOutStatus = 3;

// Starts the clock; call once, as early as possible.
void arm(std::chrono::milliseconds limit);

// Writes image as a PNG to a temporary file beside output and renames it onto output.
// Returns false (and leaves nothing behind) when the file cannot be written.
// output is the file's bytes as the system names it. The file gets the mode a new file of the
// user gets (0644 under the usual umask), not the private mode of a temporary file.
bool writePng(const QImage& image, const QByteArray& output);

} // namespace HardLimit
