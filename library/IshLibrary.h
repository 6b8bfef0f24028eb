#pragma once
// The ISH library, bound by file name ("libish32.so.0", its SONAME, through
// the ordinary library search: a run-time install has no bare "libish32.so")
// at the first call of any of its functions. Strings cross in
// the ANSI code page of this platform and come back converted to Unicode.
// A library or function that cannot be found raises platform::PlatformError
// at the call (53 for the library, 453 for a function), so the caller's trap
// gives its message.
#include <QList>
#include <QString>
#include <QtGlobal>

#include "platform/AnsiCodec.h"

// The four calls the program makes. Every result is a 16-bit signed code.
short Ish(quint32 hwnd, const QString& line);
short IshGetVersion();
short IshGetRunning();
// buffer goes in as the caller made it (its ANSI form is the buffer handed to
// the library, length its usable size) and comes back as the library left it,
// NUL and the rest of the buffer included.
short IshFileList(const QString& path, QString& buffer, qint32 length);

namespace library {

// The result of a call stopped through the progress callback (ISH32_CANCELLED):
// the user's own choice, outside the slots of the result table.
constexpr short kIshCancelled = static_cast<short>(0x8100);

// What a restore told of a set of volumes (a file split over several texts)
// whose volumes it keeps in the output folder until the last one comes: the
// file it makes, the set's volumes and those still missing (none: made).
struct VolumeNote {
    QString path;
    unsigned volumes = 0;
    QList<unsigned> missing;
};

// What stands behind the four calls: the real library, or a test's script.
class IshApi {
public:
    virtual ~IshApi() = default;
    virtual short Ish(quint32 hwnd, const QString& line) = 0;
    virtual short IshGetVersion() = 0;
    virtual short IshGetRunning() = 0;
    virtual short IshFileList(const QString& path, QString& buffer, qint32 length) = 0;
    // The notes of sets told since the last take, in order.
    virtual QList<VolumeNote> takeVolumeNotes() { return {}; }
};

// The binding in force: the installed one, else the real library.
IshApi& ishApi();
// Installs a replacement (not owned); nullptr goes back to the real library.
void setIshApi(IshApi* api);

// The real library, loaded with dlopen at the first call that needs it; a
// failed load is tried again at the next call. Where the library offers its
// callbacks, the program's question box is registered with it, and its
// progress goes to the long call that runs it (library/LongCall).
class DynamicIshApi : public IshApi {
public:
    explicit DynamicIshApi(QString fileName = QStringLiteral("libish32.so.0"),
                           platform::AnsiCodePage codePage = platform::AnsiCodePage::system());
    ~DynamicIshApi() override;
    DynamicIshApi(const DynamicIshApi&) = delete;
    DynamicIshApi& operator=(const DynamicIshApi&) = delete;

    short Ish(quint32 hwnd, const QString& line) override;
    short IshGetVersion() override;
    short IshGetRunning() override;
    short IshFileList(const QString& path, QString& buffer, qint32 length) override;
    QList<VolumeNote> takeVolumeNotes() override;

    const platform::AnsiCodePage& codePage() const { return codePage_; }

private:
    struct Impl;
    Impl* impl_;
    platform::AnsiCodePage codePage_;
};

// The library's question (before a file is replaced, and for each file under
// the "ask" rule): a Yes/No box, No the default, titled gAppName + " 確認".
// Answers 1 for Yes, 0 for No. Asked from a call's own thread, the box is
// shown by the window thread.
int AskLibraryQuestion(const QString& text);

}  // namespace library
