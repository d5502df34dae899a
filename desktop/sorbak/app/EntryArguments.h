#pragma once

#include <QStringList>

// What the command line asks for: `sorbak [FILE…]` or `sorbak --update-check`.
struct EntryArguments {
    bool updateCheck = false; // run the updater once, without any window, and exit
    bool help = false;
    // Started by the session bus for the desktop's Activate or Open call, which follows.
    bool dbusActivated = false;
    QStringList files; // absolute paths, in the given order

    // `arguments` without the program name. "--update-check" counts anywhere; "--" ends the
    // options, so a file may start with a dash; file: URLs become paths; relative paths are
    // made absolute against `workingDir` before they can be handed to a running copy.
    static EntryArguments parse(const QStringList& arguments, const QString& workingDir);
};
