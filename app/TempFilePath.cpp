#include "app/TempFilePath.h"

#include "platform/TempFolder.h"

namespace app {

QString MakeTempFilePath(const platform::TempFolder& temp) {
    constexpr int kBufferLength = 128;
    QString buffer;
    const int n = temp.getTempPathA(kBufferLength - 1, buffer);
    QString folder;
    if (n > kBufferLength - 1) {
        // The folder does not fit the buffer: take it as it is, rather than
        // falling back to the current folder.
        folder = temp.folder();
    } else if (n > 0) {
        folder = buffer.left(n);
    }
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + QStringLiteral("~Tsumugi.tmp");
}

}  // namespace app
