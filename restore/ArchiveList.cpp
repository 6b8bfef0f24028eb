/*
 * Turns the library's archive list into the names to choose from and into the text to display,
 * both after cutting it at the first NUL, and joins the picked names into one pattern.
 */
#include "restore/ArchiveList.h"

namespace restore {

namespace {
// The library's text stops at the first NUL; the rest is the unused buffer.
QString untilNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
}  // namespace

QStringList GetArchiveFileNames(const QString& fileList) {
    const QString text = untilNul(fileList);
    QStringList names;
    int line = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
        if (lf < 0) break;
        ++line;
        if (line % 2 == 1 && line > 8) {
            const QString name = text.mid(start, lf - start);
            if (name.startsWith(QStringLiteral("-----"))) break;
            names << name;
        }
        start = lf + 1;
    }
    return names;
}

QString BuildIshViewText(const QString& fileList) {
    const QString text = untilNul(fileList);
    QString shown(QLatin1Char(' '));
    shown.reserve(text.size() * 2 + 1);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\r\n ");
        else
            shown += c;
    }
    return shown;
}

QString JoinDecodeFilePattern(const QStringList& pickedNames) {
    return pickedNames.join(QLatin1Char(';'));
}

}  // namespace restore
