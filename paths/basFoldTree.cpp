/*
 * Wraps the platform's folder browser and special-folder lookup in the limits of a fixed ANSI path
 * buffer. On the way in, the start folder is cut to what fits and dropped if it is no folder; on
 * the way out, every path passes the same size and code page test, so callers see either the whole
 * path or an empty string.
 */
#include "paths/basFoldTree.h"

#include <QFileInfo>

#include "platform/Choosers.h"

namespace {
using paths::kMaxPathBytes;
// A path read back through the 260-byte buffer: empty when it (with its NUL)
// does not fit, or when the code page cannot hold it.
QString throughPathBuffer(const QString& path, const platform::AnsiCodePage& codePage) {
    if (path.isEmpty()) return {};
    const QByteArray ansi = codePage.fromUnicode(path);
    // 259 bytes plus the NUL just fit; a path of 260 bytes is refused, not shortened.
    if (ansi.size() + 1 > kMaxPathBytes) return {};
    if (codePage.toUnicode(ansi) != path) return {};
    return path;
}
}  // namespace

namespace paths {

QString StartSelection(const QString& startFolder, const platform::AnsiCodePage& codePage) {
    // Whole characters only: a double-byte character cut in half is dropped.
    QString cut;
    int bytes = 0;
    for (qsizetype i = 0; i < startFolder.size();) {
        // A surrogate pair is measured and copied as one unit, so a cut cannot leave half of it.
        const qsizetype n = startFolder[i].isHighSurrogate() && i + 1 < startFolder.size() ? 2 : 1;
        const QString ch = startFolder.mid(i, n);
        const int b = codePage.byteLength(ch);
        // Stopping here, and not skipping to a shorter character, keeps the result a true
        // beginning of the path.
        if (bytes + b > kStartSelectionBytes) break;
        bytes += b;
        cut += ch;
        i += n;
    }
    // A cut in the middle of a name mostly names nothing, and then no selection is made.
    if (cut.isEmpty() || !QFileInfo(cut).isDir()) return {};
    return cut;
}

}  // namespace paths

using namespace paths;

QString BrowseForFolder(QWidget* owner, QString startFolder, QString title,
                        const platform::AnsiCodePage& codePage) {
    platform::FolderRequest request;
    request.owner = owner;
    request.title = title;
    request.startFolder = StartSelection(startFolder, codePage);
    return throughPathBuffer(platform::choosers().browseFolder(request), codePage);
}

QString BrowseForFolderInRoot(QWidget* owner, int rootFolder, QString title,
                              const platform::AnsiCodePage& codePage) {
    platform::FolderRequest request;
    request.owner = owner;
    request.title = title;
    if (rootFolder != 0) request.rootFolder = platform::specialFolders().path(rootFolder);
    return throughPathBuffer(platform::choosers().browseFolder(request), codePage);
}

QString GetSpecialFolder(QWidget*, int folder, const platform::AnsiCodePage& codePage) {
    return throughPathBuffer(platform::specialFolders().path(folder), codePage);
}
