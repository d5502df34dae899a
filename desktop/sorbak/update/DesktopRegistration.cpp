#include "DesktopRegistration.h"

#include "BundleFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace {

// Replaces whatever file or link is at `link` by a link to `target`, atomically: the new link
// is made under a temporary name and renamed over the old one.
bool placeLink(const QString& target, const QString& link) {
    const QFileInfo existing(link);
    if (existing.isDir() && !existing.isSymLink()) return false; // not ours to replace
    if (!QDir().mkpath(existing.absolutePath())) return false;
    const QString temporary = existing.absolutePath() + QStringLiteral("/.sorbak-link-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QFile::link(target, temporary)) return false;
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(link).constData()) !=
        0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

int DesktopRegistration::relink(const QString& bundleDir, const QString& dataHome,
                                const QString& configHome) {
    const QDir bundle(bundleDir);
    // The files that name programs are copies for this machine (see BundleFiles); the others
    // are the bundle's own, linked.
    QList<std::pair<QString, QString>> links = {
        {QStringLiteral("share/mime/packages/sorbak.xml"),
         dataHome + QStringLiteral("/mime/packages/sorbak.xml")},
        {QStringLiteral("share/systemd/user/sorbak-update.timer"),
         configHome + QStringLiteral("/systemd/user/sorbak-update.timer")},
    };
    // Icons come in several sizes and formats; each file keeps its place in the theme tree.
    const QString icons = bundle.filePath(QStringLiteral("share/icons"));
    QDirIterator it(icons, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(icons).relativeFilePath(it.next());
        links.append({QStringLiteral("share/icons/") + relative,
                      dataHome + QStringLiteral("/icons/") + relative});
    }

    int failures =
        BundleFiles::writeCopies(bundleDir, dataHome, configHome, BundleFiles::Replace::Always) ? 0
                                                                                                : 1;
    for (const auto& [source, link] : links) {
        const QString target = bundle.filePath(source);
        if (!QFileInfo(target).isFile()) continue;
        if (!placeLink(target, link)) ++failures;
    }

    // Bundles before the reverse-DNS id shipped "sorbak.desktop"; its link would now dangle
    // and show a broken second menu entry.
    const QString oldEntry = dataHome + QStringLiteral("/applications/sorbak.desktop");
    const QFileInfo old(oldEntry);
    if (old.isSymLink() && old.symLinkTarget().startsWith(bundle.absolutePath() + u'/'))
        QFile::remove(oldEntry);
    return failures;
}
