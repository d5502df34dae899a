#pragma once

#include <QByteArray>
#include <QString>

// The desktop's shared list of recently used files (the freedesktop "recently-used.xbel"),
// which file choosers and launchers show; Qt has no interface for it, GLib's bookmark file
// reads and writes it.
namespace DesktopRecentFiles {

// $XDG_DATA_HOME/recently-used.xbel.
QString defaultFile();

// Records that Sorbak opened path (the system's bytes, absolute) in the list at xbelFile,
// keeping the entries of other programs. False when the list could not be written; an
// unreadable or damaged list is started afresh rather than left without this entry.
bool add(const QString& xbelFile, const QByteArray& path);

} // namespace DesktopRecentFiles
