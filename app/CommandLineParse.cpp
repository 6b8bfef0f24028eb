/*
 * Walks the argument text once from left to right, choosing the separator anew for each token by
 * its first character and appending the paths it keeps to one string.
 */
#include "app/CommandLineParse.h"

namespace app {

PassedFileList ParseCommandLine(const QString& argumentText) {
    PassedFileList out;
    // The added blank ends the last token too. For "a b" -x c the result is a count of 2, with the
    // paths a b and c.
    const QString text = argumentText + QLatin1Char(' ');
    const QString quoteSeparator = QStringLiteral("\" ");
    const QString blankSeparator = QStringLiteral(" ");
    qsizetype start = 0;
    while (start < text.size()) {
        const QString& separator =
            text.at(start) == QLatin1Char('"') ? quoteSeparator : blankSeparator;
        const qsizetype found = text.indexOf(separator, start);
        if (found < 0) break;  // a quote never closed: the rest is ignored
        QString token = text.mid(start, found - start);
        if (!token.isEmpty() && token.at(0) != QLatin1Char('-')) {
            if (token.at(0) == QLatin1Char('"')) token.remove(0, 1);
            ++out.count;
            out.text += token;
            out.text += QChar(0);
        }
        start = found + separator.size();
    }
    return out;
}

}  // namespace app
