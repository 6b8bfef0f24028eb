#include "library/testing/ScriptedIshLibrary.h"

namespace library::testing {

ScriptedIshLibrary::ScriptedIshLibrary() { setIshApi(this); }
ScriptedIshLibrary::~ScriptedIshLibrary() { setIshApi(nullptr); }

short ScriptedIshLibrary::Ish(quint32 hwnd, const QString& line) {
    calls << QStringLiteral("Ish:") + line;
    if (raise) throw *raise;
    lines << line;
    handles << hwnd;
    if (onIsh) onIsh(line);
    if (ishResults.empty()) return 0;
    const short r = ishResults.front();
    ishResults.pop_front();
    return r;
}

short ScriptedIshLibrary::IshGetVersion() {
    calls << QStringLiteral("IshGetVersion");
    if (raise) throw *raise;
    return version;
}

short ScriptedIshLibrary::IshGetRunning() {
    calls << QStringLiteral("IshGetRunning");
    if (raise) throw *raise;
    return running;
}

short ScriptedIshLibrary::IshFileList(const QString& path, QString& buffer, qint32 length) {
    calls << QStringLiteral("IshFileList:") + path;
    if (raise) throw *raise;
    listedPaths << path;
    listLengths << length;
    if (onList) onList(path);
    if (listResult != 0) return listResult;
    // Like the library: the text and one NUL over the front of the buffer,
    // the rest as it was, at most `length` characters in all.
    QString written = listText.left(qMax(0, length - 1)) + QChar(u'\0');
    buffer.replace(0, qMin(written.size(), buffer.size()), written);
    return 0;
}

}  // namespace library::testing
