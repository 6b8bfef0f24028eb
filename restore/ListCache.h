#pragma once
// Archive lists kept by the state of their file (path, size, modification and
// change time, inode), so that the batch reads a text once for its plan and
// the selection panel, listing the same unchanged file again, reads it no more.
// A file changed since is listed afresh.
#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/FileSystem.h"

namespace restore {

class ListCache {
public:
    // The list of path as library::GetIshFileList gives it: the kept one when
    // the file is as it was then, else the library's. keep: the library's
    // answer is kept, when the file did not change during the call and the
    // answer is a list or "no ISH data".
    short Fetch(const QString& path, QString& list, bool keep);

private:
    struct Entry {
        platform::FileStamp stamp;
        short result = 0;
        QString list;
    };
    static constexpr int kKept = 128;
    QHash<QString, Entry> entries_;
    QStringList order_;  // oldest first
};

}  // namespace restore
