#pragma once
// File-system services the program asks of the platform. Tests install a
// replacement to script failures; the real one is POSIX and Qt.
#include <QString>
#include <QStringList>

namespace platform {

// What tells one state of a file from another without reading it: a file
// written again gets a new modification or change time, one put in its place
// a new inode.
struct FileStamp {
    qint64 size = -1;  // -1: no regular file there
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool valid() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The file test: true for an existing regular file. "*" and "?" in the last
    // component match its folder's entries; hidden (".") files and folders never count.
    virtual bool fileExists(const QString& path) const;
    // True for an existing folder. "*" and "?" in the last component match the
    // folders of its parent, hidden ones left out; a path ending in "/" is the folder itself.
    virtual bool folderExists(const QString& path) const;
    // Makes one folder level; raises PlatformError on failure.
    virtual void makeFolder(const QString& path);
    // True for a regular file (not a link to one) that belongs to this user.
    virtual bool isOwnFile(const QString& path) const;
    // True for an existing FIFO, device or socket, or a link to one: nothing
    // to read a file from, and a read of it may wait for ever. Looked at only,
    // never opened.
    virtual bool isSpecialFile(const QString& path) const;
    // True when anything stands under the name (a link, even a broken one).
    // Names go to the system in the locale's code page, kept bytes as they came.
    virtual bool entryExists(const QString& path) const;
    // Deletes a file; raises PlatformError on failure.
    virtual void deleteFile(const QString& path);
    // The short (8.3) form of a path: there are none here, so the path itself.
    virtual QString shortPathName(const QString& path) const { return path; }
    // The stamp of the regular file at path (links followed); not valid for anything else.
    virtual FileStamp stamp(const QString& path) const;
};

FileSystem& fileSystem();
void setFileSystem(FileSystem* replacement);  // not owned; nullptr = the real one

}  // namespace platform
