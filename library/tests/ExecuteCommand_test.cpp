// The execute command on its own: an error raised once every check has passed
// (here by the short form of a path the line needs) has no step to name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "library/ExecuteCommand.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/QtPrinters.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "platform/testing/ScriptedMessageBoxes.h"

using platform::MsgIcon;
using platform::PlatformError;

namespace {

// Installs itself on construction and puts the real platform back on destruction, so a failed
// assertion that leaves the test early can't leak it into other tests.
class ShortNamesFail : public platform::FileSystem {
public:
    ShortNamesFail() { platform::setFileSystem(this); }
    ~ShortNamesFail() override { platform::setFileSystem(nullptr); }
    // Raised without a description of its own; the box is still expected to show the standard
    // words for 75.
    QString shortPathName(const QString&) const override { throw PlatformError(75, QString()); }
};

// Stands in for the window and counts the focus moves, the way a failed check would point at a
// box.
class RecordingWindow : public library::ExecuteWindow {
public:
    quint32 handle() const override { return 1; }
    bool createMode() const override { return true; }
    void runSucceeded() override {}
    void focusBox(Box) override { ++focusMoves; }
    int focusMoves = 0;
};

TEST(ExecuteCommand, AnErrorAfterTheChecksIsReportedAsUnexpected) {
    QTemporaryDir dir;
    // The blank in this folder name is what makes the line need a short path, and so what triggers
    // the error.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a b")));
    const QString input = dir.filePath(QStringLiteral("a b/in.txt"));
    QFile file(input);
    // A real, empty input file, so a check for its existence can't end the command before the line
    // is built.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    library::testing::ScriptedIshLibrary ish;
    platform::testing::ScriptedMessageBoxes boxes;
    ShortNamesFail fs;
    RecordingWindow window;
    library::PanelValues panel;
    panel.inputText = input;
    panel.inputCaption = QStringLiteral("ISHを作成するファイル");
    library::ExecuteCommand(window, panel, library::StandardSwitchTables());

    // Asserted, since last() below needs a box to return.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("予測していないトラップ可能なエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(75)") +
                                     PlatformError::describe(75));
    EXPECT_EQ(boxes.last().title, QStringLiteral("実行時エラー"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
    EXPECT_EQ(window.focusMoves, 0);
    // The version and busy queries are recorded as well, so an empty list means that the library
    // was not even asked whether it is free.
    EXPECT_TRUE(ish.calls.isEmpty());
}

}  // namespace
