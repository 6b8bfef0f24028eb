#include "paths/basTsumugi.h"

#include "platform/FileSystem.h"

namespace paths {
QChar PathSeparator() { return QLatin1Char('/'); }
}  // namespace paths

QString GetShortPath(QString path) {
    // The system's short form, or the argument when it gives none.
    const QString shortForm = platform::fileSystem().shortPathName(path);
    return shortForm.isEmpty() ? path : shortForm;
}

namespace {
using paths::PathSeparator;
// Position of the last separator (and, if wanted, the last dot behind it), or -1.
qsizetype lastMark(const QString& path, bool dots, bool* isDot) {
    *isDot = false;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == PathSeparator()) return i;
        if (dots && path[i] == QLatin1Char('.')) {
            *isDot = true;
            return i;
        }
    }
    return -1;
}
}  // namespace

QString GetFolderPart(QString path) {
    bool dot;
    const qsizetype i = lastMark(path, false, &dot);
    return i < 0 ? QString() : path.left(i + 1);
}

QString GetFileNamePart(QString path) {
    bool dot;
    const qsizetype i = lastMark(path, false, &dot);
    return i < 0 ? path : path.mid(i + 1);
}

QString GetPathWithoutExtension(QString path) {
    bool dot;
    const qsizetype i = lastMark(path, true, &dot);
    return dot ? path.left(i) : path;
}

QString GetExtensionPart(QString path) {
    bool dot;
    const qsizetype i = lastMark(path, true, &dot);
    return dot ? path.mid(i + 1) : QString();
}
