#pragma once

#include <QString>

#include <sys/types.h>

// The controller acts as root on what it finds at its socket and journal paths, so it only
// trusts files and folders that belong to its own user and that no one else can change.

// Creates `directory` (and missing parents, those with mode 0755) with `mode` whatever the
// umask, or checks the one that exists: a real folder (not a link), owned by this process's
// user, writable by no one else; one more open than `mode` is closed down to it. Error text,
// empty when it can be used.
QString ensureOwnDirectory(const QString& directory, mode_t mode = 0755);

// Whether the open file is a regular file of this process's user that no one else can write.
bool isOwnFile(int fd);
