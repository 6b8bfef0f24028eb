// The platform core: ANSI conversion, error mapping, file tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

using platform::AnsiCodePage;

TEST(AnsiCodePage, CountsBytesOfTheGivenCodePage) {
    struct Row { const char* charset; QString text; int bytes; };
    // 日本語.txt takes 3 × 2 + 4 = 10 bytes in CP932 and 3 × 3 + 4 = 13 in UTF-8. ｸﾘｯﾌﾟ counts five
    // because the mark ﾟ is a character of its own.
    const Row rows[] = {
        {"CP932", QStringLiteral("abc"), 3},
        {"CP932", QStringLiteral("日本語.txt"), 10},
        {"CP932", QStringLiteral("ｸﾘｯﾌﾟ"), 5},  // half-width katakana are single bytes
        {"UTF-8", QStringLiteral("日本語.txt"), 13},
        {"UTF-8", QString(), 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AnsiCodePage(r.charset).byteLength(r.text), r.bytes) << r.charset << " " << r.text.toStdString();
    }
}

TEST(AnsiCodePage, RoundTripsShiftJisAndMarksWhatItCannotHold) {
    const AnsiCodePage sjis("CP932");
    const QString name = QStringLiteral("表示.txt");  // 表 ends in byte 0x5C
    const QByteArray bytes = sjis.fromUnicode(name);
    // 0x5C is also the ASCII backslash, so code that searched these bytes for a separator would
    // cut the name inside 表.
    EXPECT_EQ(bytes, QByteArray("\x95\x5c\x8e\xa6.txt"));
    EXPECT_EQ(sjis.toUnicode(bytes), name);
    // An emoji has no Shift-JIS form; it becomes "?" and the rest survives.
    EXPECT_EQ(sjis.fromUnicode(QString::fromUtf8("a\xF0\x9F\x98\x80z")), QByteArray("a?z"));
    // A stray lead byte does not swallow the text after it.
    EXPECT_EQ(sjis.toUnicode(QByteArray("\x81\x0azz")), QStringLiteral("?\nzz"));
    // A lead byte at the very end has no second byte to pair with and gives one question mark
    // instead of being dropped.
    EXPECT_EQ(sjis.toUnicode(QByteArray("zz\x81")), QStringLiteral("zz?"));
}

TEST(PlatformError, MapsErrnoToNumbersWithJapaneseDescriptions) {
    struct Row { int err; int number; };
    // The mapping is not one to one: EACCES and EROFS both give 70, so the number alone does not
    // tell which errno was raised.
    const Row rows[] = {{ENOENT, 53}, {EACCES, 70}, {ENOSPC, 61}, {EROFS, 70}, {EIO, 75}};
    for (const Row& r : rows) {
        try {
            platform::PlatformError::raiseErrno(r.err, QStringLiteral("/x"));
            FAIL() << "no throw";
        } catch (const platform::PlatformError& e) {
            EXPECT_EQ(e.number(), r.number);
            EXPECT_FALSE(e.description().isEmpty());
            // The expected line takes its description from the exception itself, so the wording
            // may change freely while the frame is fixed: for ENOENT it starts with ">
            // ｴﾗｰｺｰﾄﾞ(53)".
            EXPECT_EQ(platform::trappedErrorLine(e),
                      QStringLiteral("> ｴﾗｰｺｰﾄﾞ(%1)%2").arg(r.number).arg(e.description()));
        }
    }
}

TEST(FileSystem, FileTestMatchesWildcardsInTheLastComponentOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One visible file, one hidden file and a folder with a file-like name let the rows below tell
    // apart the reasons for a false.
    QFile f(dir.filePath("memo.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile h(dir.filePath(".hidden"));
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.txt"));

    auto& fs = platform::fileSystem();
    struct Row { QString path; bool exists; };
    // Both *.txt and * also fit the folder sub.txt; they are true because memo.txt is there, as
    // the folder's own row shows.
    const Row rows[] = {
        {dir.filePath("memo.txt"), true},
        {dir.filePath("*.txt"), true},
        {dir.filePath("m?mo.*"), true},
        {dir.filePath(".h*"), false},       // hidden files never count
        {dir.filePath(".hidden"), false},
        {dir.filePath("*"), true},          // ...but do not hide the others
        {dir.filePath("sub.txt"), false},   // a folder is no file
        {dir.filePath("*.ish"), false},
        {dir.filePath("nothing"), false},
        {QString(), false},
    };
    for (const Row& r : rows) EXPECT_EQ(fs.fileExists(r.path), r.exists) << r.path.toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir(".cache"));
    // Here `exists` means "is found as a folder", so memo.txt and sub.txt swap their answers from
    // the file rows. s* can only match sub.txt and m* only memo.txt, which makes the first true
    // and the second false.
    const Row folders[] = {
        {dir.path(), true},
        {dir.path() + "/", true},
        {dir.filePath("sub.txt"), true},
        {dir.filePath("s*"), true},        // wildcards match folders too
        {dir.filePath("su?.txt"), true},
        {dir.filePath("m*"), false},       // ...but not files
        {dir.filePath(".cache"), true},    // a hidden folder named outright is there
        {dir.filePath(".c*"), false},      // and is not found by a search
        {dir.filePath("memo.txt"), false},
        {dir.filePath("nothing"), false},
        {QString(), false},
    };
    for (const Row& r : folders) EXPECT_EQ(fs.folderExists(r.path), r.exists) << r.path.toStdString();
}

TEST(FileSystem, MakeAndDeleteRaiseOnFailure) {
    QTemporaryDir dir;
    auto& fs = platform::fileSystem();
    fs.makeFolder(dir.filePath("a"));
    EXPECT_TRUE(fs.folderExists(dir.filePath("a")));
    // The parent x does not exist, and makeFolder must raise instead of creating both levels.
    EXPECT_THROW(fs.makeFolder(dir.filePath("x/y")), platform::PlatformError);
    try {
        // Deleting a file that is not there counts as a failure, so a caller that does not mind
        // its absence has to catch this error or test with fileExists first.
        fs.deleteFile(dir.filePath("missing"));
        FAIL() << "no throw";
    } catch (const platform::PlatformError& e) {
        EXPECT_EQ(e.number(), platform::errnum::FileNotFound);
    }
}
