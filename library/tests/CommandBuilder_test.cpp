// The command line from the panel's values: worked examples and edge cases.
#include <gtest/gtest.h>

#include "library/CommandBuilder.h"
#include "platform/testing/QtPrinters.h"
#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"

using library::PanelValues;

namespace {

// A platform with short names for every path, written <path>, so the table
// shows where the builder asks for one.
class MarkedShortNames : public platform::FileSystem {
public:
    // Wraps the path instead of looking anything up, so a pair of angle brackets in a line stands
    // for one request. Nested pairs show the order: a folder shortened first and the whole path
    // after it give <</My Documents/>report-final.doc>.
    QString shortPathName(const QString& path) const override {
        return QLatin1Char('<') + path + QLatin1Char('>');
    }
};

// The panel at its start values in create mode: MS-DOS, 7-bit JIS, ask for each file.
PanelValues Create() {
    // inputText and outputFolder are left at their defaults, so a row has to give its own input.
    // os and code are indices into the switch tables; with the standard tables 0 and 1 come out as
    // /m and /s7.
    PanelValues v;
    v.clipboardLabel = QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]");
    v.tempFile = QStringLiteral("/tmp/~Tsumugi.tmp");
    v.create = true;
    v.os = 0;
    v.code = 1;
    v.sameFile = 2;
    return v;
}

PanelValues Restore() {
    // Built on Create(), so os and code stay selected here as well; that the restore rows show
    // neither /m nor /s7 proves that the builder drops them in this mode. sameFile stays 2, which
    // gives the /q of most restore rows.
    PanelValues v = Create();
    v.create = false;
    return v;
}

template <typename F>
PanelValues With(PanelValues v, F change) {
    // The panel came in by value, so the change touches this row's copy alone and rows can't
    // influence one another.
    change(v);
    return v;
}

// One case of the table: the panel and platform going in, the command line and report folder
// expected out.
struct Row {
    const char* what;
    PanelValues panel;
    bool shortNames;  // the marking platform above instead of the real one
    // The 8.3 test counts bytes in this page, so it can decide whether a name is shortened: 日本語表
    // takes 8 bytes in CP932 and fits, but 12 in UTF-8 and does not.
    const char* codePage;
    QString line;
    // Taken from the append file's folder if one is named, else the output folder, else the folder
    // of the input; empty when the input is the clipboard and no output folder is set.
    QString folder;
};

// Rows differ from the start panel only in what they are about, so a changed switch or bracket
// points to one rule. Switches have a fixed order, and a change of that order breaks nearly every
// row: input, /f=, /e or /n, /t, system, code, /YA when creating; input, /f=, same-file rule, /Y
// patterns when restoring.
TEST(CommandBuilder, BuildsTheLineAndTheFolderToReport) {
    const Row rows[] = {
        // The four worked examples, in this platform's paths.
        {"example 1", With(Create(), [](auto& v) { v.inputText = "/data/MEMO.TXT"; }), false,
         "UTF-8", "/data/MEMO.TXT /n /m /s7", "/data/"},
        {"example 2, platform without short names",
         With(Create(), [](auto& v) {
             // The blank and the long name ask for a short form here too, but the real platform
             // has none to give for this path, so it goes into the line as typed.
             v.inputText = "/My Documents/report-final.doc"; v.outputFolder = "/OUT";
             v.escape = true; v.titleLine = "50"; v.os = 1; v.code = 2; }),
         false, "UTF-8", "/My Documents/report-final.doc /f=/OUT /e /t50 /u /ss", "/OUT"},
        {"example 2, platform with short names",
         With(Create(), [](auto& v) {
             // Two separate reasons to shorten meet here. The folder has a blank, so it is
             // replaced first; the base report-final has 12 bytes, more than 8, so the path with
             // the new folder is shortened again.
             v.inputText = "/My Documents/report-final.doc"; v.outputFolder = "/OUT";
             v.escape = true; v.titleLine = "50"; v.os = 1; v.code = 2; }),
         true, "UTF-8", "<</My Documents/>report-final.doc> /f=/OUT /e /t50 /u /ss", "/OUT"},
        {"example 3",
         With(Create(), [](auto& v) {
             // Both an output folder and an append file are given: /f=/OUT still goes into the
             // line, yet the folder reported is /ISH/, because the text ends up in the append
             // file.
             v.inputText = "/data/A.LZH"; v.outputFolder = "/OUT";
             v.appendFile = true; v.appendText = "/ISH/ALL.ISH"; }),
         true, "UTF-8", "/data/A.LZH /f=/OUT /n /m /s7 /YA /ISH/ALL.ISH", "/ISH/"},
        {"example 4",
         With(Restore(), [](auto& v) {
             // The pattern text is cut at semicolons and each piece gets a /Y of its own. sameFile
             // 1 selects /a.
             v.inputText = "/mail/NEWS.TXT"; v.sameFile = 1;
             v.decodeFile = true; v.decodeText = "*.LZH;README.DOC"; }),
         true, "UTF-8", "/mail/NEWS.TXT /a /Y *.LZH /Y README.DOC", "/mail/"},

        // The clipboard placeholder: the temporary file goes in, no folder comes out.
        {"clipboard", With(Restore(), [](auto& v) { v.inputText = v.clipboardLabel; }), true,
         "UTF-8", "/tmp/~Tsumugi.tmp /q", ""},
        {"clipboard with a folder",
         With(Restore(), [](auto& v) { v.inputText = v.clipboardLabel; v.outputFolder = "/out"; }),
         true, "UTF-8", "/tmp/~Tsumugi.tmp /f=/out /q", "/out"},

        // 8.3 in bytes of the code page; blanks in the folder and in the name.
        {"8.3 exactly", With(Create(), [](auto& v) { v.inputText = "/d/ABCDEFGH.TXT"; }), true,
         "UTF-8", "/d/ABCDEFGH.TXT /n /m /s7", "/d/"},
        {"base of 9", With(Create(), [](auto& v) { v.inputText = "/d/ABCDEFGHI.TXT"; }), true,
         "UTF-8", "</d/ABCDEFGHI.TXT> /n /m /s7", "/d/"},
        {"extension of 4", With(Create(), [](auto& v) { v.inputText = "/d/A.TEXT"; }), true,
         "UTF-8", "</d/A.TEXT> /n /m /s7", "/d/"},
        {"blank in the name", With(Create(), [](auto& v) { v.inputText = "/d/A B.TXT"; }), true,
         "UTF-8", "</d/A B.TXT> /n /m /s7", "/d/"},
        {"blank in the folder only", With(Create(), [](auto& v) { v.inputText = "/a b/A.TXT"; }),
         true, "UTF-8", "</a b/>A.TXT /n /m /s7", "/a b/"},
        {"two dots", With(Create(), [](auto& v) { v.inputText = "/d/archive.tar.gz"; }), true,
         "UTF-8", "</d/archive.tar.gz> /n /m /s7", "/d/"},
        {"four double-byte characters in CP932",
         With(Create(), [](auto& v) { v.inputText = "/d/日本語表.txt"; }), true, "CP932",
         "/d/日本語表.txt /n /m /s7", "/d/"},
        {"five double-byte characters in CP932",
         With(Create(), [](auto& v) { v.inputText = "/d/日本語表示.txt"; }), true, "CP932",
         "</d/日本語表示.txt> /n /m /s7", "/d/"},
        {"four Japanese characters are 12 bytes in UTF-8",
         With(Create(), [](auto& v) { v.inputText = "/d/日本語表.txt"; }), true, "UTF-8",
         "</d/日本語表.txt> /n /m /s7", "/d/"},

        // Output folder: shortened only for a blank, in the line and the folder.
        {"output folder with a blank",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.outputFolder = "/my out/"; }),
         true, "UTF-8", "/d/A.TXT /f=</my out/> /n /m /s7", "</my out/>"},
        {"long output folder",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.outputFolder = "/averylongfoldername"; }),
         true, "UTF-8", "/d/A.TXT /f=/averylongfoldername /n /m /s7", "/averylongfoldername"},

        // Create switches.
        {"title count unchecked",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.titleLine = "x1"; }), true,
         "UTF-8", "/d/A.TXT /n /tx1 /m /s7", "/d/"},
        {"no system, no code selected",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.os = -1; v.code = -1; }), true,
         "UTF-8", "/d/A.TXT /n", "/d/"},
        {"last entries", With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.os = 5; v.code = 3; }),
         true, "UTF-8", "/d/A.TXT /n /* /sn", "/d/"},
        {"append checked but empty",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.outputFolder = "/o"; v.appendFile = true; }),
         true, "UTF-8", "/d/A.TXT /f=/o /n /m /s7", "/o"},
        {"append file with a long name",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.appendFile = true; v.appendText = "/new dir/all of it.ish"; }),
         true, "UTF-8", "/d/A.TXT /n /m /s7 /YA <</new dir/>all of it.ish>", "/new dir/"},
        {"append file missing, real platform",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.appendFile = true; v.appendText = "/nowhere here/all of it.ish"; }),
         false, "UTF-8", "/d/A.TXT /n /m /s7 /YA /nowhere here/all of it.ish", "/nowhere here/"},
        {"create ignores the restore settings",
         With(Create(), [](auto& v) { v.inputText = "/d/A.TXT"; v.decodeFile = true; v.decodeText = "x"; v.sameFile = 0; }),
         true, "UTF-8", "/d/A.TXT /n /m /s7", "/d/"},

        // Restore patterns.
        {"empty pieces skipped",
         With(Restore(), [](auto& v) { v.inputText = "/d/N.TXT"; v.decodeFile = true; v.decodeText = ";a;;b;"; }),
         true, "UTF-8", "/d/N.TXT /q /Y a /Y b", "/d/"},
        {"blanks kept",
         With(Restore(), [](auto& v) { v.inputText = "/d/N.TXT"; v.decodeFile = true; v.decodeText = "a; b"; }),
         true, "UTF-8", "/d/N.TXT /q /Y a /Y  b", "/d/"},
        {"selection checked but empty",
         With(Restore(), [](auto& v) { v.inputText = "/d/N.TXT"; v.decodeFile = true; }), true,
         "UTF-8", "/d/N.TXT /q", "/d/"},
        {"selection text but not checked",
         With(Restore(), [](auto& v) { v.inputText = "/d/N.TXT"; v.decodeText = "a"; }), true,
         "UTF-8", "/d/N.TXT /q", "/d/"},
        {"restore ignores the create settings",
         With(Restore(), [](auto& v) {
             // Index 0 of the same-file rules is a real choice, /r, unlike -1, which adds nothing.
             v.inputText = "/d/N.TXT"; v.sameFile = 0; v.escape = true; v.titleLine = "9";
             // An append file would move the reported folder to /x/ when creating; here it has to
             // stay /d/.
             v.appendFile = true; v.appendText = "/x/y.ish"; }),
         true, "UTF-8", "/d/N.TXT /r", "/d/"},
        {"no same-file rule selected",
         With(Restore(), [](auto& v) { v.inputText = "/d/N.TXT"; v.sameFile = -1; }), true,
         "UTF-8", "/d/N.TXT", "/d/"},
    };
    // Declared outside the loop because the platform keeps a pointer to it, which must stay valid
    // for as long as it is installed.
    MarkedShortNames marked;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Set anew for every row, as the rows mix both platforms; a null pointer brings the real
        // one back.
        platform::setFileSystem(r.shortNames ? &marked : nullptr);
        const library::Command c = library::BuildCommand(r.panel, library::StandardSwitchTables(),
                                                         platform::AnsiCodePage(r.codePage));
        // Expectations that don't abort, so one bad row still lets the others run and the reset
        // after the loop is reached.
        EXPECT_EQ(c.line, r.line);
        EXPECT_EQ(c.folder, r.folder);
    }
    // The marking object dies at the end of this test, and later tests in the same program would
    // otherwise call through a dangling pointer.
    platform::setFileSystem(nullptr);
}

// Made-up entries without a leading blank show that the builder joins them as they are: "a", its
// own " /n", then "o4" and "c2" give "a /no4c2". A table entry therefore has to bring its own
// blank.
TEST(CommandBuilder, TablesReadAtTheirIndices) {
    // The tables come from the window; the builder takes its entries as they are.
    const QString os[6] = {"o0", "o1", "o2", "o3", "o4", "o5"};
    const QString code[4] = {"c0", "c1", "c2", "c3"};
    const QString same[3] = {"s0", "s1", "s2"};
    PanelValues v = Create();
    v.inputText = "a";
    // Neither index is the first or the last, nor the start value, so a fixed or shifted index
    // would pick another entry and show in the line.
    v.os = 4;
    v.code = 2;
    EXPECT_EQ(library::BuildCommand(v, {os, code, same}, platform::AnsiCodePage("UTF-8")).line,
              QStringLiteral("a /no4c2"));
    // The same panel switched to restoring: the system and code entries vanish, /n goes with them,
    // and only entry 1 of the third table follows the input.
    v.create = false;
    v.sameFile = 1;
    EXPECT_EQ(library::BuildCommand(v, {os, code, same}, platform::AnsiCodePage("UTF-8")).line,
              QStringLiteral("as1"));
}

}  // namespace
