// The archive list text: which lines reach the selection list, and how the
// list dialog shows the text.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "restore/ArchiveList.h"

namespace {

// Eight heading lines that look like names, so a slip in the count shows.
QString heading() {
    QString h;
    for (int i = 1; i <= 8; ++i) h += QStringLiteral("h%1.txt\n").arg(i);
    return h;
}

// The what text is printed when a case fails, to tell which one it was.
struct NamesCase {
    const char* what;
    QString list;
    QStringList names;
};

TEST(ArchiveListTest, NamesOfTheSelectionList) {
    // Built from a QChar because a plain C string literal appended to a QString would stop at its
    // first NUL.
    const QString nul(QChar(u'\0'));
    const NamesCase cases[] = {
        {"hyphen line at line 9", heading() + "-----\nx\na.txt\ny\n", {}},
        {"hyphen line at an odd line after names",
         heading() + "a.txt\nx\nb.txt\ny\n-----\nz\nc.txt\nw\n", {"a.txt", "b.txt"}},
        {"hyphen line at an even line does not end the list",
         heading() + "a.txt\n-----\nb.txt\ny\n", {"a.txt", "b.txt"}},
        {"four hyphens are a name", heading() + "----\nx\n", {"----"}},
        {"text after the last LF belongs to no line", heading() + "a.txt\nx\nb.txt", {"a.txt"}},
        {"the text ends at its first NUL",
         heading() + "a.txt\nx\n" + nul + "b.txt\ny\n" + QString(40, QLatin1Char(' ')), {"a.txt"}},
        {"names are taken unchanged, CR and blanks kept",
         heading() + " a b.txt \r\nx\r\n", {QStringLiteral(" a b.txt \r")}},
        {"no more than the heading", heading(), {}},
        {"shorter than the heading", "a.txt\nb.txt\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(restore::GetArchiveFileNames(c.list), c.names) << c.what;
}

TEST(ArchiveListTest, DisplayTextOfTheListDialog) {
    const QString nul(QChar(u'\0'));
    // Each line gains a leading blank and each LF becomes CR LF, while a CR already there stays,
    // giving CR CR LF. The blank also follows a final LF, so even an empty list shows as one
    // blank.
    const struct {
        QString list;
        QString shown;
    } cases[] = {
        {QStringLiteral("a\nb\n") + nul + QStringLiteral("   "), QStringLiteral(" a\r\n b\r\n ")},
        {QStringLiteral("a\nb"), QStringLiteral(" a\r\n b")},
        {QStringLiteral("  x\r\n"), QStringLiteral("   x\r\r\n ")},
        {QString(), QStringLiteral(" ")},
        {nul + QStringLiteral("a\n"), QStringLiteral(" ")},
    };
    for (const auto& c : cases) EXPECT_EQ(restore::BuildIshViewText(c.list), c.shown) << c.list.toStdString();
}

TEST(ArchiveListTest, PatternOfPickedNames) {
    EXPECT_EQ(restore::JoinDecodeFilePattern({"a.txt", "c.txt"}), QStringLiteral("a.txt;c.txt"));
    // A single name gets no separator, and its inner blank is neither quoted nor changed.
    EXPECT_EQ(restore::JoinDecodeFilePattern({"only one"}), QStringLiteral("only one"));
    EXPECT_EQ(restore::JoinDecodeFilePattern({}), QString());
}

}  // namespace
