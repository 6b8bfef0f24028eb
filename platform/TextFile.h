#pragma once
// Writing a whole text file in a given code page, as the ANSI file calls do.
#include <QString>

#include "platform/AnsiCodec.h"

namespace platform {

// Creates the file or empties an existing one, writes text converted to the
// code page (no line end added) and closes it. Raises PlatformError on any
// failure; a file left half-written is removed, so nobody reads a torn text.
// A symbolic link, a non-regular file or another user's file at the path is
// refused untouched.
void writeTextFile(const QString& path, const QString& text, const AnsiCodePage& codePage);

}  // namespace platform
