#pragma once
// Path-string helpers. Paths are Unicode text taken one character at a time;
// the platform separator is the only separator, and only a "." after it marks
// an extension. None of them touches a file except GetShortPath.
#include <QString>

namespace paths {
QChar PathSeparator();
}

QString GetShortPath(QString path);
QString GetFolderPart(QString path);
QString GetFileNamePart(QString path);
QString GetPathWithoutExtension(QString path);
QString GetExtensionPart(QString path);
