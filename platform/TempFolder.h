#pragma once
// The user's temporary folder, asked for the way GetTempPathA is: into a buffer
// of a given length, answering the number of characters written.
#include <QString>

namespace platform {

class TempFolder {
public:
    virtual ~TempFolder() = default;
    // The folder as this platform knows it ($TMPDIR if set and not empty, else
    // "/tmp"), ending in exactly one "/".
    virtual QString folder() const;
    // Writes folder() into `buffer` when it fits in bufferLength − 1 characters
    // and answers its length; when it does not fit, leaves `buffer` alone and
    // answers the length it would need (terminator included), as the Win32 call
    // does; 0 when no folder is known.
    int getTempPathA(int bufferLength, QString& buffer) const;
};

TempFolder& tempFolder();
void setTempFolder(TempFolder* replacement);  // not owned; nullptr = the real one

}  // namespace platform
