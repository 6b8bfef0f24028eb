#pragma once
// The "ANSI code page" of this platform: the character set of the user's locale
// (UTF-8 normally, Shift-JIS under a Japanese SJIS locale). Code that counts
// ANSI bytes takes the code page as a parameter so tests can run it as CP932.
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform {

// A kept byte of a name, and what a text shows in its place.
inline bool isKeptByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }
QString showableText(const QString& text);  // kept bytes shown as U+FFFD
// The local file of a file URL (a drop) with the bytes of its name kept.
QString localFileOfUrl(const QUrl& url);

class AnsiCodePage {
public:
    // The locale's code page (nl_langinfo(CODESET) after setlocale).
    static AnsiCodePage system();
    explicit AnsiCodePage(QByteArray charsetName) : name_(std::move(charsetName)) {}

    const QByteArray& name() const { return name_; }
    // Characters the code page cannot hold become "?", as the ANSI calls do;
    // a kept byte (see toUnicodeKeepingBytes) becomes that byte again.
    QByteArray fromUnicode(const QString& text) const;
    QString toUnicode(const QByteArray& bytes) const;
    // For names: a byte that is no character of the code page (FF in UTF-8)
    // is kept as the lone surrogate U+DC00 + byte, so that fromUnicode gives
    // the very bytes back and the file is still found.
    QString toUnicodeKeepingBytes(const QByteArray& bytes) const;
    int byteLength(const QString& text) const { return fromUnicode(text).size(); }

private:
    QByteArray name_;
};

}  // namespace platform
