#pragma once
// The one error type the platform layer raises. Each handler's trap turns it
// into its message: "> ｴﾗｰｺｰﾄﾞ(" + number + ")" + description.
#include <QString>
#include <exception>

namespace platform {

namespace errnum {
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int FileNotFound = 53;    // also a missing library
constexpr int FileAlreadyOpen = 55;
constexpr int DiskFull = 61;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int EntryPointNotFound = 453;
}  // namespace errnum

class PlatformError : public std::exception {
public:
    PlatformError(int number, QString description);
    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

    // The standard Japanese description of a number, for errors raised without one.
    static QString describe(int number);
    // Maps an errno value to the nearest number above and raises it.
    [[noreturn]] static void raiseErrno(int err, const QString& context = {});

private:
    int number_;
    QString description_;
    QByteArray what_;
};

// The closing line every trapped-error message ends with (after CR LF CR LF).
QString trappedErrorLine(const PlatformError& e);

}  // namespace platform
