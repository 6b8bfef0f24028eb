// The clipboard layer over QClipboard, and writing a text file in a code page.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Clipboard.h"
#include "platform/PlatformError.h"
#include "platform/TextFile.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is reported
    // here and the test goes on with an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(ClipboardTest, SystemClipboardRoundTrip) {
    platform::Clipboard& cb = platform::clipboard();
    cb.setText(QStringLiteral("ISH \r\n本文"));
    EXPECT_TRUE(cb.hasText());
    EXPECT_EQ(cb.text(), QStringLiteral("ISH \r\n本文"));
    cb.clear();
    EXPECT_FALSE(cb.hasText());
}

TEST(TextFileTest, WritesInTheCodePageAndReplacesEarlierContent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("~Tsumugi.tmp"));
    platform::writeTextFile(path, QStringLiteral("a long earlier text\r\n"), platform::AnsiCodePage("UTF-8"));
    platform::writeTextFile(path, QStringLiteral("ｱ漢\r\n"), platform::AnsiCodePage("CP932"));
    // ｱ is the single byte B1 and 漢 the pair 8A BF, so five bytes with the line end. The earlier
    // text had 21, and any tail left of it would show here.
    EXPECT_EQ(readAll(path), QByteArray("\xB1\x8A\xBF\r\n"));
    // With no bytes to write the write loop never runs; the truncation alone empties the file.
    platform::writeTextFile(path, QString(), platform::AnsiCodePage("UTF-8"));
    EXPECT_EQ(readAll(path), QByteArray());
}

TEST(TextFileTest, FailureRaisesTheMappedError) {
    QTemporaryDir dir;
    try {
        // O_CREAT makes the file but not its folder, so the open fails with ENOENT.
        platform::writeTextFile(dir.filePath(QStringLiteral("missing/x.tmp")), QStringLiteral("x"),
                                platform::AnsiCodePage("UTF-8"));
        FAIL() << "no error raised";
    } catch (const platform::PlatformError& e) {
        EXPECT_EQ(e.number(), platform::errnum::FileNotFound);
    }
}

}  // namespace
