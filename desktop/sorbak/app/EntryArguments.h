#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the command line asks for: `sorbak [FILE…]`, `sorbak --update-check`, `--version` or
// `--help`. Arguments are bytes, as the system hands them over: a file name need not be UTF-8.
struct EntryArguments {
    bool updateCheck = false; // run the updater once, without any window, and exit
    bool help = false;
    bool version = false;
    // Started by the session bus for the desktop's Activate or Open call, which follows.
    bool dbusActivated = false;
    QByteArray unknownOption; // the first option this program does not know; empty when none
    QList<QByteArray> files;  // absolute paths, in the given order

    // `arguments` without the program name. "--update-check" counts anywhere; anything else
    // that starts with "-" is an option until "--", after which a file may start with a dash;
    // file: URLs become paths; relative paths are made absolute against `workingDir` before
    // they can be handed to a running copy.
    static EntryArguments parse(const QList<QByteArray>& arguments, const QByteArray& workingDir);

    // The Turkish usage text that --help prints (and the README repeats).
    static QString helpText();
    // "Sorbak VERSION".
    static QString versionText();
    // The error for an unknown option, ending with a pointer to --help.
    static QString unknownOptionText(const QByteArray& option);
};
