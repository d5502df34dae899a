#pragma once

#include <QString>

// Copies a bundle between file systems (the temporary directory often lives on another one
// than the home directory), saying which file failed and why when it cannot.
namespace TreeCopy {

// Copies the directory `from` to `to`, which must not exist yet: directories and regular files
// with their permission bits; anything else is refused. First checks that the target's file
// system has room for it. Throws UpdateFailure; what was copied until then stays for the
// caller to remove.
void copy(const QString& from, const QString& to);

} // namespace TreeCopy
