#pragma once
// A shared library bound by file name at run time (dlopen through the ordinary
// search: RUNPATH, LD_LIBRARY_PATH, the system's folders).
#include <QString>

namespace platform {

class DynamicLibrary {
public:
    explicit DynamicLibrary(QString fileName);
    ~DynamicLibrary();  // the library stays loaded: callbacks given to it stay valid
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    const QString& fileName() const { return fileName_; }
    bool isLoaded() const { return handle_ != nullptr; }
    // Loads the library unless it is loaded. Raises PlatformError 53 when it is
    // not found, 48 when it is found but cannot be loaded.
    void load();
    // The address of a function; loads first. Raises 453 when it is missing.
    void* symbol(const char* name);
    // The address of a function the library may or may not offer; nullptr when
    // absent. The library must be loaded.
    void* optionalSymbol(const char* name) const;

private:
    QString fileName_;
    void* handle_ = nullptr;
};

}  // namespace platform
