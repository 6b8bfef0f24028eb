/*
 * Answers from a kept entry while the file's stamp is unchanged, else asks the library; entries_
 * and order_ change together so that the oldest path can be dropped.
 */
#include "restore/ListCache.h"

#include "library/IshRun.h"

namespace restore {

namespace {
constexpr short kNotArchiveFile = static_cast<short>(0x8019);
}

short ListCache::Fetch(const QString& path, QString& list, bool keep) {
    const platform::FileStamp before = platform::fileSystem().stamp(path);
    const auto kept = entries_.constFind(path);
    if (before.valid() && kept != entries_.constEnd() && kept->stamp == before) {
        list = kept->list;
        return kept->result;
    }
    const short r = library::GetIshFileList(path, list);
    if (!keep) return r;
    entries_.remove(path);
    order_.removeAll(path);
    // The second stamp keeps out a list read while the file was being changed.
    if ((r == 0 || r == kNotArchiveFile) && before.valid() && platform::fileSystem().stamp(path) == before) {
        if (order_.size() >= kKept) entries_.remove(order_.takeFirst());
        entries_.insert(path, Entry{before, r, list});
        order_ << path;
    }
    return r;
}

}  // namespace restore
