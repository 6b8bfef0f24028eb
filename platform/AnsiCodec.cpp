#include "platform/AnsiCodec.h"

#include <QList>

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <vector>

namespace platform {

namespace {

// One iconv pass; invalid or unmappable input becomes `replacement` and the
// pass goes on, so a conversion never fails as a whole.
QByteArray convert(const QByteArray& from, const QByteArray& to, const QByteArray& in,
                   const QByteArray& replacement, int inUnit) {
    iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray out;
    std::vector<char> buf(4096);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), static_cast<qsizetype>(buf.size() - outLeft));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ / EINVAL: skip one input unit.
            out.append(replacement);
            size_t skip = std::min(inLeft, static_cast<size_t>(inUnit));
            inPtr += skip;
            inLeft -= skip;
        }
    }
    char* outPtr = buf.data();
    size_t outLeft = buf.size();
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf.data(), static_cast<qsizetype>(buf.size() - outLeft));
    iconv_close(cd);
    return out;
}

}  // namespace

AnsiCodePage AnsiCodePage::system() {
    static const QByteArray name = [] {
        std::setlocale(LC_CTYPE, "");
        QByteArray n(nl_langinfo(CODESET));
        // The POSIX locale says ANSI_X3.4-1968; treat it as UTF-8 like Qt does.
        if (n.isEmpty() || n == "ANSI_X3.4-1968") n = "UTF-8";
        return n;
    }();
    return AnsiCodePage(name);
}

QString showableText(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (isKeptByte(c)) c = QChar::ReplacementCharacter;
    return out;
}

QString localFileOfUrl(const QUrl& url) {
    // the path's bytes as the URL carries them, %-escaped
    return AnsiCodePage::system().toUnicodeKeepingBytes(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QByteArray AnsiCodePage::fromUnicode(const QString& text) const {
    if (text.isEmpty()) return {};
    // Runs of characters are converted; a kept byte goes out as it came in.
    QByteArray out;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end <= start) return;
        const QList<uint> ucs4 = text.mid(start, end - start).toUcs4();
        const QByteArray utf32(reinterpret_cast<const char*>(ucs4.constData()),
                               static_cast<qsizetype>(ucs4.size() * 4));
        out += convert("UTF-32LE", name_, utf32, "?", 4);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByte(text[i])) continue;
        flush(i);
        out += static_cast<char>(text[i].unicode() - 0xDC00);
        start = i + 1;
    }
    flush(text.size());
    return out;
}

QString AnsiCodePage::toUnicode(const QByteArray& bytes) const {
    if (bytes.isEmpty()) return {};
    QByteArray utf8 = convert(name_, "UTF-8", bytes, "?", 1);
    return QString::fromUtf8(utf8);
}

QString AnsiCodePage::toUnicodeKeepingBytes(const QByteArray& bytes) const {
    QString out;
    iconv_t cd = iconv_open("UTF-8", name_.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromUtf8(bytes);
    std::vector<char> buf(4096);
    char* in = const_cast<char*>(bytes.constData());
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        char* o = buf.data();
        size_t room = buf.size();
        const size_t r = iconv(cd, &in, &left, &o, &room);
        out += QString::fromUtf8(buf.data(), static_cast<qsizetype>(buf.size() - room));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // no character of the code page starts here: keep the byte itself
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*in)));
            ++in;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace platform
