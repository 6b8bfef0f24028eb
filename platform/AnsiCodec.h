#pragma once
// The "ANSI code page" of this platform: the character set of the user's locale
// (UTF-8 normally, Shift-JIS under a Japanese SJIS locale). Code that counts
// ANSI bytes takes the code page as a parameter so tests can run it as CP932.
#include <QByteArray>
#include <QString>

namespace platform {

class AnsiCodePage {
public:
    // The locale's code page (nl_langinfo(CODESET) after setlocale).
    static AnsiCodePage system();
    explicit AnsiCodePage(QByteArray charsetName) : name_(std::move(charsetName)) {}

    const QByteArray& name() const { return name_; }
    // Characters the code page cannot hold become "?", as the ANSI calls do.
    QByteArray fromUnicode(const QString& text) const;
    QString toUnicode(const QByteArray& bytes) const;
    int byteLength(const QString& text) const { return fromUnicode(text).size(); }

private:
    QByteArray name_;
};

}  // namespace platform
