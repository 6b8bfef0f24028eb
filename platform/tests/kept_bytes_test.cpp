// Names the locale cannot hold keep their bytes: decoded with the bytes kept,
// they give the same bytes back, whatever the code page; boxes show them as
// the replacement character; a dropped file's URL keeps them too.
#include <gtest/gtest.h>

#include <QUrl>

#include "platform/AnsiCodec.h"

namespace {

using platform::AnsiCodePage;

TEST(KeptBytes, ANameGivesItsOwnBytesBack) {
    const struct {
        const char* codePage;
        QByteArray name;
    } kCases[] = {
        {"UTF-8", QByteArray("/tmp/\xff\xfe.txt")},
        {"UTF-8", QByteArray("/tmp/\xe6\x97\xa5\xe6\x9c\xac.txt")},  // plain UTF-8
        {"UTF-8", QByteArray("/tmp/a\xe6\x97.txt")},                 // a character cut short
        {"CP932", QByteArray("/tmp/\x93\xfa\x96\x7b.txt")},          // 日本 in Shift-JIS
        {"CP932", QByteArray("/tmp/\x93\xfa\x81")},                  // a lead byte at the end
        {"EUC-JP", QByteArray("/tmp/\xff/x")},
    };
    for (const auto& c : kCases) {
        const AnsiCodePage page(c.codePage);
        const QString name = page.toUnicodeKeepingBytes(c.name);
        EXPECT_EQ(page.fromUnicode(name), c.name) << c.codePage << " " << c.name.toHex().constData();
        EXPECT_TRUE(name.startsWith(QStringLiteral("/tmp/")));
    }
    const QString kept = AnsiCodePage("UTF-8").toUnicodeKeepingBytes(QByteArray("\xff\xfe.txt"));
    EXPECT_EQ(kept.size(), 6);
    EXPECT_TRUE(platform::isKeptByte(kept[0]));
    EXPECT_EQ(platform::showableText(kept), QStringLiteral("\uFFFD\uFFFD.txt"));
    EXPECT_EQ(AnsiCodePage("CP932").toUnicodeKeepingBytes(QByteArray("\x93\xfa\x96\x7b")), QStringLiteral("日本"));
}

TEST(KeptBytes, ADroppedFileKeepsTheBytesOfItsName) {
    const QString path = platform::localFileOfUrl(QUrl(QStringLiteral("file:///home/u/%FF%FE%20a.txt")));
    EXPECT_EQ(AnsiCodePage("UTF-8").fromUnicode(path), QByteArray("/home/u/\xff\xfe a.txt"));
    EXPECT_EQ(platform::localFileOfUrl(QUrl::fromLocalFile(QStringLiteral("/home/u/日本語 1.txt"))),
              QStringLiteral("/home/u/日本語 1.txt"));
}

}  // namespace
