#include "library/IshLibrary.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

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
// The library's notice, as its C form lays it out (fields are only ever added at the end).
struct Notice {
    std::uint32_t struct_size;
    std::int16_t code;
    const char* path;
    std::int32_t error;
    std::int32_t folder;
    std::uint32_t volumes;
    const std::uint32_t* missing;
    std::uint32_t missing_count;
};
using NoticeFn = void (*)(const Notice*, void*);
using SetNoticeFn = void (*)(NoticeFn, void*);
constexpr std::int16_t kVolumesKept = static_cast<std::int16_t>(0x8004);

}  // namespace

struct DynamicIshApi::Impl {
    explicit Impl(QString fileName) : library(std::move(fileName)) {}

    platform::DynamicLibrary library;
    SetQuestionFn setQuestion = nullptr;
    SetProgressFn setProgress = nullptr;
    SetNoticeFn setNotice = nullptr;
    std::mutex notesLock;  // told on the call's thread, taken on the window's
    QList<VolumeNote> notes;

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
        setNotice = reinterpret_cast<SetNoticeFn>(library.optionalSymbol("IshSetNoticeCallback"));
        if (setNotice) setNotice(&Impl::notice, owner);
    }

    static void notice(const Notice* n, void* user) {
        if (!n || n->code != kVolumesKept || !n->path ||
            n->struct_size < offsetof(Notice, missing_count) + sizeof n->missing_count)
            return;
        auto* owner = static_cast<DynamicIshApi*>(user);
        VolumeNote note;
        note.path = owner->codePage().toUnicode(QByteArray(n->path));
        note.volumes = n->volumes;
        for (std::uint32_t i = 0; i < n->missing_count; ++i) note.missing.append(n->missing[i]);
        const std::lock_guard<std::mutex> hold(owner->impl_->notesLock);
        owner->impl_->notes.append(std::move(note));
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
    if (impl_->setNotice) impl_->setNotice(nullptr, nullptr);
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

QList<VolumeNote> DynamicIshApi::takeVolumeNotes() {
    const std::lock_guard<std::mutex> hold(impl_->notesLock);
    QList<VolumeNote> out;
    out.swap(impl_->notes);
    return out;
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
