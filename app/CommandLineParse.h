#pragma once
// The parse of the argument text into the passed-file list.
#include <QString>

namespace app {

// The passed-file list: a count and a text of paths, each followed by one NUL.
struct PassedFileList {
    int count = 0;
    QString text;  // each path followed by one NUL
};

// Tokens end at a blank, or, for a token that opens with a double quote, at the
// next double quote followed by a blank. Empty tokens and those that begin with
// "-" are skipped ("/" begins every absolute path here); the opening quote of
// a token is dropped.
PassedFileList ParseCommandLine(const QString& argumentText);

}  // namespace app
