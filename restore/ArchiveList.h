#pragma once
// The archive list text that the library gives for an ISH text: eight heading
// lines, then per archive file a name line and a detail line, then a line of
// hyphens. Lines end in LF; the text ends at its first NUL.
#include <QString>
#include <QStringList>

namespace restore {

// The names for the selection list: odd lines from line 9 on, unchanged, up to
// the first such line that begins with "-----". Even lines, the heading, and
// text after the last LF never count.
QStringList GetArchiveFileNames(const QString& fileList);

// The text the list dialog shows: every line indented by one blank, LF shown
// as CR LF; a list ending in LF gives a last line holding only the blank.
QString BuildIshViewText(const QString& fileList);

// The pattern text of the picked names, in list order, joined with ";".
QString JoinDecodeFilePattern(const QStringList& pickedNames);

}  // namespace restore
