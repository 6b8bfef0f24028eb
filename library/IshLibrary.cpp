#include "library/IshLibrary.h"

#include <cstdint>

#include "library/LongCall.h"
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
        if (setProgress) setProgress(&Impl::progress, nullptr);
    }

    static int question(const char* text, void* user) {
        const auto* owner = static_cast<DynamicIshApi*>(user);
        return AskLibraryQuestion(owner->codePage().toUnicode(QByteArray(text ? text : "")));
    }

    // On the thread of the call, about once per MiB: a store and a load.
    static int progress(std::uint64_t done, std::uint64_t total, void*) {
        return ReportCallProgress(done, total) ? 1 : 0;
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
    int answer = 0;
    RunOnWindowThread([&] {
        // The question comes in the middle of a call: the box gets the normal pointer.
        platform::cursor().showDefault();
        gMsg = text;
        answer = platform::askYesNo(gMsg, gAppName + QStringLiteral(" 確認"), platform::MsgResult::No) ==
                         platform::MsgResult::Yes
                     ? 1
                     : 0;
        platform::cursor().showWait();
    });
    return answer;
}

}  // namespace library
