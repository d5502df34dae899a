#pragma once

#include <QString>

// The per-user desktop integration of an installed bundle: its MIME package, icons and update
// timer are symbolic links from the user's XDG directories into the bundle, so they follow the
// bundle when it is replaced; its desktop entry, thumbnailer entry and update service are
// copies written there for this machine (BundleFiles), since they name the bundle's path.
namespace DesktopRegistration {

// Creates or replaces those links and copies for the files the bundle has; one that cannot be
// made is skipped. Returns how many could not be made.
int relink(const QString& bundleDir, const QString& dataHome, const QString& configHome);

} // namespace DesktopRegistration
