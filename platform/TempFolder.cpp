/*
 * Finds the temporary folder and hands it out with the buffer-length convention of the Win32 call.
 */
#include "platform/TempFolder.h"

#include <QByteArray>
#include <QFile>

namespace platform {

namespace {
TempFolder* gInstalled = nullptr;
}

QString TempFolder::folder() const {
    const QByteArray env = qgetenv("TMPDIR");
    QString path = env.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(env);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    // Only the root "/" still ends in a slash here, as the loop stops at one character.
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

int TempFolder::getTempPathA(int bufferLength, QString& buffer) const {
    const QString path = folder();
    if (path.isEmpty()) return 0;
    // "/tmp/" has 5 characters and needs a length of 6: given 5, the answer is 6 and the buffer
    // stays unchanged.
    if (path.size() + 1 > bufferLength) return static_cast<int>(path.size()) + 1;
    buffer = path;
    return static_cast<int>(path.size());
}

TempFolder& tempFolder() {
    static TempFolder real;
    return gInstalled ? *gInstalled : real;
}

void setTempFolder(TempFolder* replacement) { gInstalled = replacement; }

}  // namespace platform
