#pragma once

#include <QList>
#include <QString>

// The bundle's desktop entry, thumbnailer entry and update service name their programs
// without a directory, so that a release can be built and installed anywhere, and they stay
// exactly as signed: a bundle that was installed still verifies. A per-user bundle is not on
// PATH, so the desktop is given copies of them that name the bundle's own bin/ by its absolute
// path; the copies live in the user's XDG directories, outside the bundle. The installer and
// the updater write them; a launch from the installed location replaces the links that older
// installs made instead.
namespace BundleFiles {

struct MachineCopy {
    QString bundlePath; // relative to the bundle
    QString target;     // the copy in the user's XDG directories
    bool systemd;       // quoted as a systemd unit rather than a desktop entry
};

// The three files and where their copies go.
QList<MachineCopy> machineCopies(const QString& dataHome, const QString& configHome);

enum class Replace {
    Always,              // after an install or an update
    OnlyLinksIntoBundle, // at a launch: only what an older install linked into the bundle
};

// Writes the copies for the files the bundle has, each whole by one rename. Returns false when
// one could not be written.
bool writeCopies(const QString& bundleDir, const QString& dataHome, const QString& configHome,
                 Replace replace);

// A file's text with `bundleDir`'s programs made absolute.
QString localizedText(const QString& text, const QString& bundleDir, bool systemd);

// One line of such a file with `bundleDir`'s programs made absolute; other lines unchanged.
// `systemd` selects the quoting of unit files instead of that of desktop entries.
QString localizeLine(const QString& line, const QString& bundleDir, bool systemd);

// An argument of a desktop entry's Exec key, quoted.
QString quoteExecArgument(const QString& argument);

} // namespace BundleFiles
