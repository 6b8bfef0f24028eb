#pragma once
// File copy, replacing.
#include <QString>

namespace platform {

// Copies `from` to `to`, replacing a file of that name; the copy keeps the
// source's permission bits. It is written under a temporary name beside `to`
// and renamed into place, so a failed copy leaves neither a half-written file
// nor a lost old one. Raises PlatformError.
void copyFile(const QString& from, const QString& to);

// True when an entry of exactly this name exists, a dangling link included.
// The name is taken literally: "*" and "?" are ordinary characters.
bool entryExists(const QString& path);
// True when that entry is a folder (a link to one included).
bool entryIsFolder(const QString& path);

}  // namespace platform
