#include "library/IshLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdint>

#include "platform/Globals.h"
#include "platform/Cursor.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"

short Ish(quint32 hwnd, const QString& line) { return library::ishApi().Ish(hwnd, line); }
short IshGetVersion() { return library::ishApi().IshGetVersion(); }
short IshGetRunning() { return library::ishApi().IshGetRunning(); }
short IshFileList(const QString& path, QString& buffer, qint32 length) {
    return library::ishApi().IshFileList(path, buffer, length);
}

namespace library {

namespace {

IshApi* gInstalled = nullptr;

// The library's C calls, bound by name; its header is not ours to include.
using IshFn = std::int16_t (*)(std::uint32_t, const char*);
using ShortFn = std::int16_t (*)();
using FileListFn = std::int16_t (*)(const char*, char*, std::int32_t);
using QuestionFn = int (*)(const char*, void*);
using SetQuestionFn = void (*)(QuestionFn, void*);
using ProgressFn = int (*)(std::uint64_t, std::uint64_t, void*);
using SetProgressFn = void (*)(ProgressFn, void*);

}  // namespace

struct DynamicIshApi::Impl {
    explicit Impl(QString fileName) : library(std::move(fileName)) {}

    platform::DynamicLibrary library;
    SetQuestionFn setQuestion = nullptr;
    SetProgressFn setProgress = nullptr;
    QElapsedTimer sinceRepaint;

    // The address of one of the library's calls. The first successful load
    // also registers the callbacks the library offers.
    void* function(const char* name, DynamicIshApi* owner) {
        const bool wasLoaded = library.isLoaded();
        library.load();
        if (!wasLoaded) registerCallbacks(owner);
        return library.symbol(name);
    }

    void registerCallbacks(DynamicIshApi* owner) {
        setQuestion = reinterpret_cast<SetQuestionFn>(library.optionalSymbol("IshSetQuestionCallback"));
        if (setQuestion) setQuestion(&Impl::question, owner);
        setProgress = reinterpret_cast<SetProgressFn>(library.optionalSymbol("IshSetProgressCallback"));
        if (setProgress) setProgress(&Impl::progress, this);
    }

    static int question(const char* text, void* user) {
        const auto* owner = static_cast<DynamicIshApi*>(user);
        return AskLibraryQuestion(owner->codePage().toUnicode(QByteArray(text ? text : "")));
    }

    // Keeps the window painted during a long call; input waits for the end of
    // the call, as the call is synchronous.
    // Answers "go on": the program has no way to stop a call yet.
    static int progress(std::uint64_t, std::uint64_t, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->sinceRepaint.isValid() && self->sinceRepaint.elapsed() < 100) return 1;
        self->sinceRepaint.start();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return 1;
    }
};

DynamicIshApi::DynamicIshApi(QString fileName, platform::AnsiCodePage codePage)
    : impl_(new Impl(std::move(fileName))), codePage_(std::move(codePage)) {}

DynamicIshApi::~DynamicIshApi() {
    // The library stays loaded; it must not call back into a binding that is gone.
    if (impl_->setQuestion) impl_->setQuestion(nullptr, nullptr);
    if (impl_->setProgress) impl_->setProgress(nullptr, nullptr);
    delete impl_;
}

short DynamicIshApi::Ish(quint32 hwnd, const QString& line) {
    auto fn = reinterpret_cast<IshFn>(impl_->function("Ish", this));
    const QByteArray ansi = codePage_.fromUnicode(line);
    return fn(hwnd, ansi.constData());
}

short DynamicIshApi::IshGetVersion() {
    auto fn = reinterpret_cast<ShortFn>(impl_->function("IshGetVersion", this));
    return fn();
}

short DynamicIshApi::IshGetRunning() {
    auto fn = reinterpret_cast<ShortFn>(impl_->function("IshGetRunning", this));
    return fn();
}

short DynamicIshApi::IshFileList(const QString& path, QString& buffer, qint32 length) {
    auto fn = reinterpret_cast<FileListFn>(impl_->function("IshFileList", this));
    const QByteArray ansiPath = codePage_.fromUnicode(path);
    QByteArray ansiBuffer = codePage_.fromUnicode(buffer);
    // The library may fill `length` bytes; never let it write past the buffer.
    if (length > 0 && ansiBuffer.size() < length) ansiBuffer.append(length - ansiBuffer.size(), '\0');
    const short r = fn(ansiPath.constData(), ansiBuffer.data(), length);
    buffer = codePage_.toUnicode(ansiBuffer);
    return r;
}

IshApi& ishApi() {
    static DynamicIshApi real;
    return gInstalled ? *gInstalled : real;
}

void setIshApi(IshApi* api) { gInstalled = api; }

int AskLibraryQuestion(const QString& text) {
    // The question comes in the middle of a call: the box gets the normal pointer.
    platform::cursor().showDefault();
    gMsg = text;
    const platform::MsgResult answer = platform::askYesNo(
        gMsg, gAppName + QStringLiteral(" 確認"), platform::MsgResult::No);
    platform::cursor().showWait();
    return answer == platform::MsgResult::Yes ? 1 : 0;
}

}  // namespace library
