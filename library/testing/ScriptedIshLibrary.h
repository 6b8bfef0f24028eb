#pragma once
// A scripted ISH library for tests: fixed version and busy state, results
// given per call, every call recorded. Installs itself for its lifetime.
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>

#include "library/IshLibrary.h"
#include "platform/PlatformError.h"

namespace library::testing {

class ScriptedIshLibrary : public IshApi {
public:
    ScriptedIshLibrary();
    ~ScriptedIshLibrary() override;

    short version = 37;
    short running = 0;
    // Results of the next Ish calls in order; 0 once used up.
    std::deque<short> ishResults;
    // Result and text of IshFileList (the text is followed by one NUL).
    short listResult = 0;
    QString listText;
    // When set, every call raises this error (a library or function missing).
    std::optional<platform::PlatformError> raise;
    // Run inside each Ish call, e.g. to look at the pointer, ask a question or
    // report progress; on the call's own thread when the call runs long.
    std::function<void(const QString& line)> onIsh;
    // Run inside each IshFileList call.
    std::function<void(const QString& path)> onList;

    // From inside onIsh or onList: tells the program how far the call has got,
    // as the library's progress callback does. Once the answer is "stop" the
    // call ends with ISH32_CANCELLED (and writes no list).
    bool report(quint64 done, quint64 total);
    int reports() const { return reports_.load(); }

    // Every call in order: "IshGetVersion", "IshGetRunning", "Ish:" + line,
    // "IshFileList:" + path.
    QStringList calls;
    QStringList lines;          // the lines given to Ish
    QList<quint32> handles;     // the window handles given to Ish
    QStringList listedPaths;    // the paths given to IshFileList
    QList<qint32> listLengths;  // the lengths given to IshFileList

    short Ish(quint32 hwnd, const QString& line) override;
    short IshGetVersion() override;
    short IshGetRunning() override;
    short IshFileList(const QString& path, QString& buffer, qint32 length) override;

private:
    bool stopped_ = false;
    std::atomic<int> reports_{0};
};

}  // namespace library::testing
