#include "platform/DynamicLibrary.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

#include "platform/PlatformError.h"

namespace platform {

namespace {
constexpr int kDllLoadError = 48;
}

DynamicLibrary::DynamicLibrary(QString fileName) : fileName_(std::move(fileName)) {}

DynamicLibrary::~DynamicLibrary() = default;

void DynamicLibrary::load() {
    if (handle_) return;
    const QByteArray name = QFile::encodeName(fileName_);
    dlerror();
    handle_ = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* why = dlerror();
    const QString reason = why ? QString::fromLocal8Bit(why) : QString();
    // A file that is there but cannot be loaded (wrong format, a missing
    // dependency of its own) is told apart from one that is not there at all.
    // dlerror words it like strerror, in the same language.
    const QString notFound = QString::fromLocal8Bit(std::strerror(ENOENT));
    if (reason.isEmpty() || reason.contains(notFound)) {
        throw PlatformError(errnum::FileNotFound,
                            QStringLiteral("ファイルが見つかりません。: ") + fileName_);
    }
    throw PlatformError(kDllLoadError,
                        QStringLiteral("DLL 読み込みエラーです。: ") + fileName_);
}

void* DynamicLibrary::symbol(const char* name) {
    load();
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        throw PlatformError(errnum::EntryPointNotFound,
                            QStringLiteral("DLL エントリ ポイント ") + QString::fromLatin1(name) +
                                QStringLiteral(" が ") + fileName_ +
                                QStringLiteral(" に見つかりません。"));
    }
    return address;
}

void* DynamicLibrary::optionalSymbol(const char* name) const {
    if (!handle_) return nullptr;
    dlerror();
    return dlsym(handle_, name);
}

}  // namespace platform
